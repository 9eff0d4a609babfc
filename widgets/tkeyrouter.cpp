#include "widgets/tkeyrouter.h"

#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace {

// Only the first press of a key counts. A box that closes on the press of
// a held key would otherwise hand its repeats and its release to the screen
// under it, whose keys act on them (a repeated Escape leaving the diagnosis,
// the release of Return on an errors page starting the erase), and a press
// that opens a box would hand the rest of the key to the box, which would
// act on a key given to the screen before it. So the repeats and the release
// of a key go only to the window that had its first press.
class THeldKeyGuard
{
public:
    bool take(QObject* watched, QEvent* event)
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (type == QEvent::KeyPress && !key->isAutoRepeat()) {
            m_firstPressIn.insert(key->key(), window);
            return false;
        }
        const auto it = m_firstPressIn.find(key->key());
        // A key whose first press was not seen (held since before the
        // program ran) is the window's to judge.
        if (it == m_firstPressIn.end())
            return false;
        // A window gone since the press (the box it closed) is not this one.
        const bool sameWindow = it.value() == window;
        if (type == QEvent::KeyRelease && !key->isAutoRepeat())
            m_firstPressIn.erase(it);
        return !sameWindow;
    }

private:
    QHash<int, QPointer<QWidget>> m_firstPressIn;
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
    add(HeldKey, this, [guard](QObject* watched, QEvent* event) { return guard->take(watched, event); });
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

bool TKeyRouter::route(QObject* watched, QEvent* event)
{
    const std::vector<std::shared_ptr<Entry>> entries = m_entries;
    for (const auto& e : entries) {
        if (e->removed || !e->owner)
            continue;
        if (e->handler(watched, event)) {
            // Taken: it goes no further, not to a parent either.
            event->accept();
            return true;
        }
    }
    return false;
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
