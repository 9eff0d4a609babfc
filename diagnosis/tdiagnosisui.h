#pragma once
// What every part of the diagnosis form draws alike: the font family of
// the language and its boxes.

#include <QString>

class QWidget;
class TMessageBox;

// "Arial" as the font collector of the language translates it.
QString diagnosisFontFamily();
// A box of the form (caption and text translated; a null text stays null),
// centred on parent; the caller owns it.
TMessageBox* diagnosisBox(QWidget* parent, int buttons, const QString& caption, const QString& text, int width = 750,
                          int height = 450);
