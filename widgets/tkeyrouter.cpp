#include "widgets/tkeyrouter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace {

// The keys that do something once: they confirm, cancel, press a button or
// open a menu. Held down, only their first press counts. Every other key
// (the arrows that move a list or a page, the value keys of an editor)
// repeats where it was first pressed.
bool actsOnce(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return true;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Select:
    case Qt::Key_Back:
    case Qt::Key_Menu:
    case Qt::Key_Cancel:
    case Qt::Key_Yes:
    case Qt::Key_No:
    case Qt::Key_Execute:
        return true;
    default:
        return false;
    }
}

// Only the first press of a key counts, on the window in front when it was
// made. A box that closes on the press of a held key would otherwise hand
// its repeats and its release to the screen under it, whose keys act on
// them (a repeated Escape leaving the diagnosis, the release of Return on an
// errors page starting the erase), and a press that opens a box would hand
// the rest of the key to the box, which would act on a key given to the
// screen before it.
//
// The repeat marks cannot be trusted alone. When the window system is short
// of time, a pair of repeats of a held key comes as a plain release and a
// plain press carrying the same timestamp; and without a release between
// them a press of a key still down is a repeat too. A program that is late
// takes events that were queued before the window in front was shown: such
// a press was aimed at the screen before it and goes nowhere.
class THeldKeyGuard
{
public:
    THeldKeyGuard() { m_clock.start(); }

    bool take(QObject* watched, QEvent* event, bool handingOn)
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        // A repeat handed on as such by this guard, or a key passed on to the
        // parent of a widget that left it: judged already.
        if (event == m_resent || handingOn)
            return false;
        return judge(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
    }

    void shown(QWidget* window)
    {
        for (auto it = m_shownAt.begin(); it != m_shownAt.end();) {
            if (!it->window)
                it = m_shownAt.erase(it);
            else
                ++it;
        }
        m_shownAt.insert(window, {window, m_clock.elapsed()});
    }

private:
    // How late a key can plausibly be taken; a later one means another clock
    // (or one that wrapped), and the clocks are matched anew.
    static constexpr qint64 kLatestKeyMs = 10000;
    // The longest gap between two events of a held key (the keypad's and
    // the window system's first delay is well under a second).
    static constexpr quint64 kHeldGapMs = 1500;

    struct Held
    {
        QPointer<QWidget> window;   // null: the window went, or the key goes nowhere
        qint64 pressedAt = 0;       // on this guard's clock, when the press was judged
        quint64 lastStamp = 0;
        bool released = false;
        quint64 releasedAt = 0;
        bool releaseGiven = false;  // the window had a release of this stroke
    };

    bool judge(QWidget* widget, QKeyEvent* key)
    {
        const quint64 stamp = key->timestamp();
        noteClocks(stamp);
        QWidget* window = widget->window();
        const auto it = m_keys.find(key->key());
        Held* held = it == m_keys.end() ? nullptr : &it.value();
        if (key->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
            bool repeat = false;
            if (held && stamp != 0) {
                repeat = held->released ? held->releasedAt == stamp
                                        : stamp >= held->lastStamp && stamp - held->lastStamp <= kHeldGapMs;
            }
            if (!repeat)
                return firstPress(window, key);
            return repeated(*held, widget, window, key, true);
        }
        if (key->type() == QEvent::KeyPress || key->isAutoRepeat()) {
            // A repeat of a key whose press was not seen (held since before
            // the program ran) is the window's to judge, unless it would act.
            if (!held)
                return actsOnce(key->key());
            return repeated(*held, widget, window, key, false);
        }
        // The release. A second release without a press between (the
        // press was not seen) is the window's to judge, as is a release
        // of a key never pressed; unless it is the rest of a held stroke
        // whose press went astray (strayRelease).
        if (held && held->released && strayRelease(*held, window, stamp)) {
            held->releasedAt = stamp;
            return true;
        }
        if (!held || held->released) {
            if (held)
                held->releasedAt = stamp;
            return false;
        }
        held->released = true;
        held->releasedAt = stamp;
        held->lastStamp = stamp;
        if (!inFront(*held, window))
            return true;
        if (actsOnce(key->key()) && held->releaseGiven)
            return true;
        held->releaseGiven = true;
        return false;
    }

    // A release after a release of the same key, with no press between,
    // soon after the first and on a window other than the one that had the
    // key's press: the window system sends an auto-repeat pair of a held
    // key as a plain release and press; the release closes a box, and the
    // press, aimed at the box's window now gone, is lost. The next pair's
    // release (or the key's real release) then comes to the screen under
    // the box without a press of its own: it is part of the held stroke.
    // A real new press of the key comes with a press event and starts
    // afresh.
    bool strayRelease(const Held& held, QWidget* window, quint64 stamp) const
    {
        if (stamp == 0 || held.releasedAt == 0 || stamp < held.releasedAt || stamp - held.releasedAt > kHeldGapMs)
            return false;
        return !inFront(held, window);
    }

    bool firstPress(QWidget* window, QKeyEvent* key)
    {
        Held held;
        held.window = window;
        held.pressedAt = m_clock.elapsed();
        held.lastStamp = key->timestamp();
        const bool aimedElsewhere = madeBeforeShown(key->timestamp(), window);
        if (aimedElsewhere)
            held.window = nullptr;
        m_keys.insert(key->key(), held);
        return aimedElsewhere;
    }

    bool repeated(Held& held, QWidget* widget, QWidget* window, QKeyEvent* key, bool unmarked)
    {
        if (key->timestamp() != 0)
            held.lastStamp = key->timestamp();
        // A repeat's press: the key is down again.
        if (key->type() == QEvent::KeyPress)
            held.released = false;
        if (!inFront(held, window) || actsOnce(key->key()))
            return true;
        if (!unmarked)
            return false;
        // Handed on marked as the repeat it is, so that the window (and the
        // later stages) need not tell it apart from a new press.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                       key->nativeModifiers(), key->text(), true, key->count(), key->device());
        copy.setTimestamp(key->timestamp());
        m_resent = &copy;
        QCoreApplication::sendEvent(widget, &copy);
        m_resent = nullptr;
        return true;
    }

    // The window that had the press, still in front and not shown anew
    // since (a box hidden and shown again is another box).
    bool inFront(const Held& held, QWidget* window) const
    {
        if (!held.window || held.window != window)
            return false;
        const auto shown = m_shownAt.constFind(window);
        return shown == m_shownAt.cend() || shown->window != window || shown->at <= held.pressedAt;
    }

    // Key timestamps run on the window system's clock. The smallest gap seen
    // between an event's timestamp and the moment it was taken matches that
    // clock to this guard's (an event is never taken before it was made), so
    // an event whose matched time is before a window was shown certainly
    // was made before it.
    void noteClocks(quint64 stamp)
    {
        if (stamp == 0)
            return;
        const qint64 gap = m_clock.elapsed() - qint64(stamp);
        if (!m_clocksMatched || gap < m_clockGap || gap - m_clockGap > kLatestKeyMs) {
            m_clockGap = gap;
            m_clocksMatched = true;
        }
    }

    bool madeBeforeShown(quint64 stamp, QWidget* window) const
    {
        if (stamp == 0 || !m_clocksMatched)
            return false;
        const auto shown = m_shownAt.constFind(window);
        if (shown == m_shownAt.cend() || shown->window != window)
            return false;
        // A millisecond either way for the clocks' rounding.
        return qint64(stamp) + m_clockGap + 2 < shown->at;
    }

    struct Shown
    {
        QPointer<QWidget> window;
        qint64 at = 0;
    };
    QHash<int, Held> m_keys;
    QHash<const QWidget*, Shown> m_shownAt;
    const QKeyEvent* m_resent = nullptr;
    QElapsedTimer m_clock;
    qint64 m_clockGap = 0;
    bool m_clocksMatched = false;
};

void makeRouter()
{
    TKeyRouter::instance();
}
// From the application's start on: the press of the key that opens the
// first box counts as well.
Q_COREAPP_STARTUP_FUNCTION(makeRouter)

} // namespace

TKeyRouter::TKeyRouter(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("keyRouter"));
    auto guard = std::make_shared<THeldKeyGuard>();
    add(HeldKey, this,
        [this, guard](QObject* watched, QEvent* event) { return guard->take(watched, event, m_handingOn); });
    m_windowShown = [guard](QWidget* window) { guard->shown(window); };
}

TKeyRouter* TKeyRouter::instance()
{
    static QPointer<TKeyRouter> router;
    QCoreApplication* app = QCoreApplication::instance();
    if (!router && app) {
        router = new TKeyRouter(app);
        app->installEventFilter(router);
    }
    return router;
}

void TKeyRouter::track(QObject* owner)
{
    if (owner != this)
        connect(owner, &QObject::destroyed, this, [this, owner] { remove(owner); }, Qt::DirectConnection);
}

void TKeyRouter::add(Stage stage, QObject* owner, Handler handler)
{
    if (!owner || !handler || stage < 0 || stage >= StageCount)
        return;
    const auto same = [owner, stage](const std::shared_ptr<Entry>& e) { return e->owner == owner && e->stage == stage; };
    for (const auto& e : m_entries)
        if (same(e))
            e->removed = true;
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), same), m_entries.end());
    auto entry = std::make_shared<Entry>();
    entry->stage = stage;
    entry->owner = owner;
    entry->handler = std::move(handler);
    // Before the first of its stage (the newest first), after every earlier stage.
    const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                 [stage](const std::shared_ptr<Entry>& e) { return e->stage >= stage; });
    m_entries.insert(at, std::move(entry));
    track(owner);
}

void TKeyRouter::watch(QObject* owner, Watcher watcher)
{
    if (!owner || !watcher)
        return;
    auto entry = std::make_shared<Entry>();
    entry->stage = StageCount;
    entry->owner = owner;
    entry->watcher = std::move(watcher);
    m_watchers.push_back(std::move(entry));
    track(owner);
}

void TKeyRouter::remove(QObject* owner)
{
    // Also while a key is on its way: the entries left go on seeing it.
    for (auto* list : {&m_entries, &m_watchers}) {
        const auto gone = [owner](const std::shared_ptr<Entry>& e) { return e->owner == owner || !e->owner; };
        for (const auto& e : *list)
            if (gone(e))
                e->removed = true;
        list->erase(std::remove_if(list->begin(), list->end(), gone), list->end());
    }
}

QList<TKeyRouter::Stage> TKeyRouter::stagesInOrder() const
{
    QList<Stage> stages;
    for (const auto& e : m_entries)
        stages << e->stage;
    return stages;
}

bool TKeyRouter::handingOn() const
{
    return m_handingOn;
}

bool TKeyRouter::route(QObject* watched, QEvent* event)
{
    // A key a widget left goes on to its parent as the same event, and a
    // widget that hands a key to one of its own (a box to its list, the main
    // window to its form) sends the same event on: the same key, seen again
    // on a widget related to the one that saw it last. (The shortcut check
    // Qt sends before a press is no key of its own.)
    const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    const auto* keyEvent = isKey ? static_cast<QKeyEvent*>(event) : nullptr;
    const quint64 stamp = keyEvent ? keyEvent->timestamp() : 0;
    const int key = keyEvent ? keyEvent->key() : 0;
    const bool repeat = keyEvent && keyEvent->isAutoRepeat();
    QWidget* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
    QWidget* last = m_passing.at.data();
    const bool again = isKey && widget && last && widget != last && m_passing.event == event
                       && m_passing.type == event->type() && m_passing.key == key && m_passing.stamp == stamp
                       && m_passing.repeat == repeat && (widget->isAncestorOf(last) || last->isAncestorOf(widget));
    const bool wasHandingOn = m_handingOn;
    m_handingOn = again;
    bool taken = false;
    const std::vector<std::shared_ptr<Entry>> entries = m_entries;
    for (const auto& e : entries) {
        if (e->removed || !e->owner)
            continue;
        if (e->handler(watched, event)) {
            // Taken: it goes no further, not to a parent either.
            event->accept();
            taken = true;
            break;
        }
    }
    m_handingOn = wasHandingOn;
    if (isKey && !taken && widget)
        m_passing = {event, event->type(), key, stamp, repeat, widget};
    else if (isKey)
        m_passing = {};
    return taken;
}

bool TKeyRouter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
        return route(watched, event);
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange: {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            m_windowShown(static_cast<QWidget*>(watched));
        if (m_watchers.empty())
            return false;
        const std::vector<std::shared_ptr<Entry>> watchers = m_watchers;
        for (const auto& e : watchers)
            if (!e->removed && e->owner)
                e->watcher(watched, event);
        return false;
    }
    default:
        return false;
    }
}
