#pragma once
// The one place the keypad's keys (and the touch of the screen) pass before
// any window sees them. Whoever must see or take every key registers a stage
// here rather than filtering the application itself, so that the order in
// which they see a key is the one written below, whatever the order in which
// they came:
//
//   1. Idle      the screen saver. While the screen is dark a key (or a
//                touch) only wakes it and goes no further, its repeats and
//                release included; any other key restarts the idle time,
//                also one that a later stage takes.
//   2. HeldKey   a key's first press acts once, on the window in front when
//                it was made (built in, always on). Its repeats and release
//                stay with that window: a box that closes on the press does
//                not hand the rest of a held key to the screen under it, nor
//                does a press that opens a box hand the rest to the box. The
//                keys that act (Return, Enter, Escape, the function keys)
//                never repeat; the others (arrows, an editor's value
//                keys) repeat where they were first pressed. What the window
//                system sends when it is short of time counts as it was
//                meant: a plain release and press of a held key with one
//                timestamp are a repeat, and a press made before the window
//                in front was shown goes nowhere. Qt drops the keys sent to
//                a window a box blocks: a release whose press was not seen
//                is the stroke's, late; a key that seems still down is
//                pressed anew once a box has come since its press (its
//                release may have been dropped).
//   3. Holders   whoever takes keys meanwhile: work being prepared that takes
//                every key (a fault analysis or a documentation page
//                loading, a copy to the USB key; the release of Escape gives
//                the work up), the wheels' codes being written, and the main
//                window's forms (a key's repeats and release go only to the
//                form that had its press; a press made before the form in
//                front was shown goes nowhere, as for windows, by now() and
//                madeBefore()). The newest holder first.
//
// A stage that takes an event ends its way: the later stages and the window
// do not see it. Stages see KeyPress, KeyRelease, ShortcutOverride and
// MouseButtonPress. A stage may see one key several times: on the widget it
// was sent to, then on each parent that did not accept it, and on a widget
// it is handed on to (handingOn() tells).
//
// Watchers only look at windows shown, hidden or restacked and never take an
// event; their order does not matter.
//
// GUI thread only. A stage goes with its owner, or when removed.

#include <QEvent>
#include <QInputEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class TKeyRouter : public QObject
{
    Q_OBJECT
public:
    enum Stage { Idle, HeldKey, Holders, StageCount };

    // True when the event is taken.
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;
    using Watcher = std::function<void(QObject* watched, QEvent* event)>;

    // The router of the application, made at its start; null without one.
    static TKeyRouter* instance();

    // Registers owner's handler at its stage until owner goes or remove(owner).
    // One handler per owner and stage: a second replaces the first.
    void add(Stage stage, QObject* owner, Handler handler);
    // Registers a watcher of Show, Hide and ZOrderChange events.
    void watch(QObject* owner, Watcher watcher);
    // Drops every stage and watcher of owner.
    void remove(QObject* owner);

    // True while a stage sees a key again: on the parent of a widget that
    // left it, or on a widget it was handed on to by one that had it. A
    // stage that keeps a state of the keys changes it once.
    bool handingOn() const;

    // The router's clock (ms), for madeBefore(): a stage that shows
    // something of its own (a form inside a window) notes when it did.
    qint64 now() const;
    // True when the event (a key, by its timestamp) was certainly made
    // before `at` on the router's clock: a key the window system queued
    // before something was shown, taken late. False without a timestamp.
    bool madeBefore(const QInputEvent* event, qint64 at) const;

    // The stages registered now, in the order they see a key (tests).
    QList<Stage> stagesInOrder() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TKeyRouter(QObject* parent);
    struct Entry
    {
        Stage stage;
        QPointer<QObject> owner;
        Handler handler;
        Watcher watcher;
        bool removed = false;
    };
    void track(QObject* owner);
    bool route(QObject* watched, QEvent* event);

    std::vector<std::shared_ptr<Entry>> m_entries;   // stage order, newest first in a stage
    std::vector<std::shared_ptr<Entry>> m_watchers;
    std::function<void(QWidget*)> m_windowShown;   // tells the held-key stage
    std::function<qint64()> m_now;                  // the held-key stage's clock
    std::function<bool(const QInputEvent*, qint64)> m_madeBefore;
    struct Passing
    {
        const QEvent* event = nullptr;
        QEvent::Type type = QEvent::None;
        int key = 0;
        quint64 stamp = 0;
        bool repeat = false;
        QPointer<QWidget> at;
    };
    Passing m_passing;   // the key last let through, and to which widget
    bool m_handingOn = false;
};
