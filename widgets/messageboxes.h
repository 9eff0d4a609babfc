#pragma once
// The message boxes most screens open, built one way: the screen's pictures
// and scale (strImagesPath, scalefactory), modal, keys acting on the release
// with Right as Return, centred on the parent.

#include <QString>

#include <memory>

class QWidget;
class TMessageBox;

namespace messagebox {

constexpr int kWidth = 750;

// A box with the caption and the text as given (translated by the caller);
// buttonCode as TMessageBox takes it.
std::unique_ptr<TMessageBox> make(QWidget* parent, int height, int buttonCode, const QString& caption,
                                  const QString& text, int width = kWidth);

// Runs the box (exec) and deletes it; the box's answer. A box whose parent
// went while it ran (a screen destroyed meanwhile) went with it and is not
// deleted again; the caller sees it by its own QPointer.
int run(std::unique_ptr<TMessageBox> box);

// The warning: "Attenzione" in the language shown over the text (as given),
// run at once; the box's answer. The box is gone when this returns.
int warn(QWidget* parent, int height, const QString& text, int buttonCode = 0, int width = kWidth);

// "Attendere prego" over "Caricamento dati in corso...", in the language
// shown, up with the wait cursor until the box goes.
std::unique_ptr<TMessageBox> showWait(QWidget* parent, int height, int buttonCode = 4);

} // namespace messagebox
