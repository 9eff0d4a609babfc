#pragma once
// The message boxes most screens open, built one way: the screen's pictures
// and scale (strImagesPath, scalefactory), modal, keys acting on the release
// with Right as Return, centred on the parent.

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QWidget;
class TMessageBox;

namespace messagebox {

// A box (a message, a prompt, a list) the caller made on the heap and runs
// with the screen it asks for watched. The screen (the box's parent unless
// named) may be destroyed while the box waits: Inizio, the switch-off, a
// language change rebuilding it, a module lost, the end of the program. A
// box that is its child goes with it (one over another window is answered
// first), and neither may be touched after: run() then answers nothing and
// the caller returns at once, writing nothing of the screen's.
// Otherwise the box stays for its answers to be read (and may be run again)
// and is deleted with this guard, unless it went already.
template <class Box>
class Guarded
{
public:
    explicit Guarded(Box* box, QObject* screen = nullptr)
        : m_box(box)
        , m_screen(screen ? screen : (box ? box->parent() : nullptr))
        , m_watched(!m_screen.isNull())
    {
    }
    explicit Guarded(std::unique_ptr<Box> box, QObject* screen = nullptr)
        : Guarded(box.release(), screen)
    {
    }
    ~Guarded() { delete m_box.data(); }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // exec(); the box's answer, or nothing when the box or the screen went
    // while it waited (or before).
    std::optional<int> run()
    {
        if (!alive())
            return std::nullopt;
        const int answer = m_box->exec();
        if (!alive())
            return std::nullopt;
        return answer;
    }

    // Both the box and its screen still there.
    bool alive() const { return m_box && (!m_watched || m_screen); }

    Box* get() const { return m_box.data(); }
    Box* operator->() const { return m_box.data(); }
    Box& operator*() const { return *m_box; }

private:
    QPointer<Box> m_box;
    QPointer<QObject> m_screen;
    bool m_watched;
};

constexpr int kWidth = 750;

// A box with the caption and the text as given (translated by the caller);
// buttonCode as TMessageBox takes it.
std::unique_ptr<TMessageBox> make(QWidget* parent, int height, int buttonCode, const QString& caption,
                                  const QString& text, int width = kWidth);

// Runs the box (exec) and deletes it; the box's answer. A box whose parent
// went while it ran (a screen destroyed meanwhile) went with it and is not
// deleted again; the caller sees it by its own QPointer.
int run(std::unique_ptr<TMessageBox> box);

// The same, the answer empty when the box's parent went while it ran (see
// Guarded): the caller then touches nothing of it.
std::optional<int> ask(std::unique_ptr<TMessageBox> box);

// The warning: "Attenzione" in the language shown over the text (as given),
// run at once; the box's answer. The box is gone when this returns.
int warn(QWidget* parent, int height, const QString& text, int buttonCode = 0, int width = kWidth);

// "Attendere prego" over "Caricamento dati in corso...", in the language
// shown, up with the wait cursor until the box goes.
std::unique_ptr<TMessageBox> showWait(QWidget* parent, int height, int buttonCode = 4);

} // namespace messagebox
