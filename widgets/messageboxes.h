#pragma once
// The message boxes most screens open, built one way: the screen's pictures
// and scale (strImagesPath, scalefactory), modal, keys acting on the release
// with Right as Return, centred on the parent; and the one way a screen runs
// a box and reads its answer.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QDialog;
class QWidget;
class TMessageBox;

namespace messagebox {

// The code a box ends with when what it asks no longer holds (see ask's
// stillHolds): neither a yes nor a no of the mechanic.
constexpr int kWithdrawn = -1000;

// The program's shell says which screens are in front: `query(screen)` is
// false while the form the screen sits in is hidden or covered by another
// form. It holds while `shell` lives; a later call replaces it. With none,
// every screen counts as in front.
void setScreensInFront(QObject* shell, std::function<bool(const QObject* screen)> query);

// A dialog waiting in its own exec, not run by ask (a list, the editor's
// prompt, a view of values): while this lives and the dialog is in front,
// a box of another screen waits for it to go; boxes of the dialog's own
// screen, or of the dialog, may come over it.
class DialogWaiting
{
public:
    explicit DialogWaiting(const QWidget* dialog);
    ~DialogWaiting();
    DialogWaiting(const DialogWaiting&) = delete;
    DialogWaiting& operator=(const DialogWaiting&) = delete;

private:
    const QWidget* m_dialog;
};

// A box a screen shows without waiting in it, its buttons read by the
// screen's timer (the module link's re-link wait): shown at once while the
// screen (the box's parent unless named) is in front as ask takes it, held
// unseen while it is not (a question or another form in front, the form
// hidden) and shown again once it is, while the screen's work goes on. The
// hold ends when the box is answered, taken down (hideShown, or hide() while
// it shows), run by ask, or deleted; a screen destroyed takes it down. The
// box stays the caller's.
void showFor(QDialog* box, QObject* screen = nullptr);

// Takes down a box shown by showFor, shown or held unseen: it stays hidden.
void hideShown(QDialog* box);

// Before a screen opens a dialog of its own exec (one ask does not run,
// such as a module's activation): waits, the program going on, until the
// screen is in front as ask takes it. False when the screen went first,
// or what the dialog was for stopped holding (stillHolds, looked at while
// it waits): then nothing is to be shown.
[[nodiscard]] bool waitUntilInFront(QObject* screen, const std::function<bool()>& stillHolds = {});

namespace detail {
// Runs the box for its screen: waits (not shown) while the screen is not in
// front, then exec(); the code, or nothing when the screen or the box went
// meanwhile. The box is neither deleted nor touched after it went.
std::optional<int> runFor(QDialog* box, QObject* screen, const std::function<bool()>& stillHolds);
} // namespace detail

// A box (a message, a prompt, a list) a screen made on the heap, run for
// that screen (the box's parent unless named) and deleted; the answer is
// what `read` takes of the box (called with the box and its code while both
// are there), or nothing when the screen was destroyed while the box waited
// (Inizio, the switch-off, a language change rebuilding it, a module lost,
// the end of the program): the caller then returns at once, touching
// nothing of the screen's. The box is never handed back.
//
// A screen not in front does not open its box: while a question (a box run
// here) is in front, and the screen is not that box or inside it; while a
// dialog of another screen waits in its exec in front (DialogWaiting); or
// while the screen's form is hidden or covered by another form
// (setScreensInFront): the new box waits unseen and opens once
// the screen is in front again; it is dropped (nothing answered) if the
// screen ends first. A question that stops holding (stillHolds, looked at
// before it opens and while it is open) is not asked, or closes, with
// kWithdrawn.
template <class Box, class Read>
[[nodiscard]] auto ask(std::unique_ptr<Box> box, Read read, QObject* screen = nullptr,
                       const std::function<bool()>& stillHolds = {})
    -> std::optional<std::invoke_result_t<Read&, Box&, int>>
{
    if (!box)
        return std::nullopt;
    QObject* const owner = screen ? screen : box->parent();
    const QPointer<Box> held(box.release());
    const std::optional<int> code = detail::runFor(held.data(), owner, stillHolds);
    if (!code) {
        // The box outlived its screen (made over another window): it goes now.
        delete held.data();
        return std::nullopt;
    }
    auto value = read(*held, *code);
    delete held.data();
    return std::optional<std::invoke_result_t<Read&, Box&, int>>(std::move(value));
}

// The box's code alone.
template <class Box>
[[nodiscard]] std::optional<int> ask(std::unique_ptr<Box> box, QObject* screen = nullptr,
                                     const std::function<bool()>& stillHolds = {})
{
    return ask(std::move(box), [](Box&, int code) { return code; }, screen, stillHolds);
}

constexpr int kWidth = 750;

// A box with the caption and the text as given (translated by the caller);
// buttonCode as TMessageBox takes it.
std::unique_ptr<TMessageBox> make(QWidget* parent, int height, int buttonCode, const QString& caption,
                                  const QString& text, int width = kWidth);

// The warning: "Attenzione" in the language shown over the text (as given),
// asked for the parent; its code, nothing when the parent went meanwhile.
[[nodiscard]] std::optional<int> warn(QWidget* parent, int height, const QString& text, int buttonCode = 0,
                                      int width = kWidth);

// "Attendere prego" over "Caricamento dati in corso...", in the language
// shown, up with the wait cursor until the box goes.
std::unique_ptr<TMessageBox> showWait(QWidget* parent, int height, int buttonCode = 4);

} // namespace messagebox
