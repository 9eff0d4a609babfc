#include "shell/keytrace.h"

#include "shell/genericpluginform.h"
#include "shell/startup.h"
#include "shell/tourplayer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace keytrace {
namespace {

// How often the screen in front is looked at; a change is written once.
constexpr int kFrontPollMs = 50;
// The texts of the form in front written, and how long each may be.
constexpr int kFrontTexts = 4;
constexpr int kTextChars = 40;

bool isForm(const QWidget* w)
{
    return w->isWindow() || qobject_cast<const QGenericForm*>(w) || qobject_cast<const QDialog*>(w);
}

QString keyName(int key)
{
    const QString name = QKeySequence(key).toString(QKeySequence::PortableText);
    return name.isEmpty() ? QStringLiteral("0x%1").arg(key, 0, 16) : name;
}

// The black cover of the dark screen while it is shown.
QWidget* darkCover()
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->isVisible() && w->objectName() == QLatin1String(startup::kScreenSaverCoverName))
            return w;
    }
    return nullptr;
}

// The widget of a window the window system hands keys to.
QWidget* widgetOfWindow(const QObject* window)
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->windowHandle() == window)
            return w;
    }
    return nullptr;
}

// The box on top, else the form at the middle of the main window. The
// cover of the dark screen is none: what it hides is what the next keys
// come back to once it has woken.
QWidget* frontForm(QWidget* screen, const QWidget* cover)
{
    QWidget* window = QApplication::activeModalWidget();
    if (!window) {
        QWidget* active = QApplication::activeWindow();
        window = active && active != screen && active != cover && active->isVisible() ? active : screen;
    }
    if (!window)
        return nullptr;
    QWidget* w = window->childAt(window->rect().center());
    if (!w)
        w = window;
    while (!isForm(w) && w->parentWidget())
        w = w->parentWidget();
    return w;
}

QString frontLine(QWidget* screen)
{
    const QWidget* cover = darkCover();
    QWidget* form = frontForm(screen, cover);
    if (!form)
        return QStringLiteral("(none)");
    QStringList texts;
    const QList<QWidget*> inside = form->findChildren<QWidget*>();
    for (QWidget* w : inside) {
        if (texts.size() >= kFrontTexts)
            break;
        if (!w->isVisible())
            continue;
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(w))
            text = label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            text = button->text();
        // Rich text's tags and line breaks out, so that a line says it.
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        text = text.simplified().left(kTextChars);
        if (!text.isEmpty())
            texts << text;
    }
    QString title = form->windowTitle().simplified();
    QString line = TTourPlayer::widgetPath(form);
    if (!title.isEmpty())
        line += QStringLiteral(" [%1]").arg(title);
    if (cover)
        line += QStringLiteral(" (dark)");
    return line + QStringLiteral(" | ") + texts.join(QStringLiteral(" / "));
}

QString keyLine(const QKeyEvent* key, const QString& to)
{
    return QStringLiteral("key %1 %2 repeat=%3 stamp=%4 to %5")
        .arg(key->type() == QEvent::KeyPress ? QStringLiteral("press") : QStringLiteral("release"),
             keyName(key->key()))
        .arg(key->isAutoRepeat() ? 1 : 0)
        .arg(key->timestamp())
        .arg(to);
}

class TKeyTrace : public QObject
{
public:
    // The two halves share one clock: a copy counts from the same start.
    TKeyTrace(QObject* parent, QWidget* screen, bool after, std::FILE* out, QElapsedTimer clock)
        : QObject(parent), m_screen(screen), m_after(after), m_out(out), m_clock(clock)
    {
    }

    ~TKeyTrace() override
    {
        if (!m_after)
            s_waiting = nullptr;
    }

    void startFrontWatch()
    {
        auto* timer = new QTimer(this);
        timer->setInterval(kFrontPollMs);
        connect(timer, &QTimer::timeout, this, [this] { lookAtFront(); });
        timer->start();
    }

    // The event the trace wrote last on its way in, until something after
    // the router sees it.
    static const QEvent* s_waiting;
    static quint64 s_number;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (!watched->isWidgetType()) {
            // A window system's window hands the key to its widget next;
            // one kept at the window (the key that wakes the dark screen,
            // its repeats and release) never reaches a widget, and is
            // written once that is known.
            if (!m_after && watched->isWindowType())
                atWindow(watched, key);
            return false;
        }
        if (m_after) {
            if (event == s_waiting)
                s_waiting = nullptr;
            return false;
        }
        if (m_window.event) {
            if (m_window.is(key))
                m_window = {};   // handed on to its widget: written there
            else
                writeWindowKey();
        }
        // The previous key, seen on its way in, never got past the router.
        if (s_waiting)
            write(QStringLiteral("taken"));
        write(keyLine(key, TTourPlayer::widgetPath(static_cast<QWidget*>(watched))));
        s_waiting = event;
        // Written when the router took it, at the next turn of the event
        // loop at the latest (events are often made at one address in turn:
        // a number tells them apart).
        const quint64 number = ++s_number;
        QTimer::singleShot(0, this, [this, number] {
            if (s_waiting && s_number == number) {
                s_waiting = nullptr;
                write(QStringLiteral("taken"));
            }
        });
        return false;
    }

private:
    // A key seen at a window, until it reaches a widget or is known to
    // have stopped at the window.
    struct WindowKey
    {
        const QEvent* event = nullptr;
        QEvent::Type type = QEvent::None;
        int key = 0;
        quint64 stamp = 0;
        bool repeat = false;
        QString line;
        qint64 at = 0;
        quint64 number = 0;

        bool is(const QKeyEvent* k) const
        {
            return k == event && k->type() == type && k->key() == key && k->timestamp() == stamp
                   && k->isAutoRepeat() == repeat;
        }
    };

    void atWindow(QObject* window, const QKeyEvent* key)
    {
        if (m_window.event)
            writeWindowKey();
        const QWidget* widget = widgetOfWindow(window);
        const QString to = widget ? TTourPlayer::widgetPath(widget) : window->objectName();
        const quint64 number = ++s_number;
        m_window = {key, key->type(), key->key(), key->timestamp(), key->isAutoRepeat(), keyLine(key, to),
                    m_clock.elapsed(), number};
        // Handed on, it reaches its widget before control comes back; not
        // there by the next turn of the event loop, it stopped at the window.
        QTimer::singleShot(0, this, [this, number] {
            if (m_window.event && m_window.number == number)
                writeWindowKey();
        });
    }

    // The key kept at its window: its line, when it came, and "taken".
    void writeWindowKey()
    {
        if (s_waiting) {
            s_waiting = nullptr;
            write(QStringLiteral("taken"));
        }
        const WindowKey kept = m_window;
        m_window = {};
        write(kept.line, kept.at);
        write(QStringLiteral("taken"));
    }

    void lookAtFront()
    {
        if (!m_screen)
            return;
        const QString line = frontLine(m_screen);
        if (line == m_front)
            return;
        // A key kept at the window before the change comes first.
        if (m_window.event)
            writeWindowKey();
        m_front = line;
        write(QStringLiteral("front ") + line);
    }

    void write(const QString& what, qint64 at = -1)
    {
        const QByteArray line =
            QStringLiteral("keytrace %1 %2\n").arg(at < 0 ? m_clock.elapsed() : at).arg(what).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), m_out);
        std::fflush(m_out);
    }

    QPointer<QWidget> m_screen;
    const bool m_after;
    std::FILE* m_out;
    const QElapsedTimer m_clock;
    QString m_front;
    WindowKey m_window;
};

const QEvent* TKeyTrace::s_waiting = nullptr;
quint64 TKeyTrace::s_number = 0;

} // namespace

QObject* installFromEnvironment(QWidget* screen, std::FILE* out)
{
    const QByteArray asked = qgetenv("TESTERUI_KEY_TRACE");
    if (asked.isEmpty() || asked == "0" || !qApp || !out)
        return nullptr;
    // Application filters run newest first. The key router filters the
    // application from its start: the trace's second half goes in before
    // it (the router taken out and put back) and its first half after, so
    // that a key is seen on its way in and again once past the router.
    QObject* router = qApp->findChild<QObject*>(QStringLiteral("keyRouter"), Qt::FindDirectChildrenOnly);
    // The trace's two halves; deleted, the trace ends.
    auto* owner = new QObject(qApp);
    owner->setObjectName(QStringLiteral("keyTrace"));
    QElapsedTimer clock;
    clock.start();
    auto* after = new TKeyTrace(owner, screen, true, out, clock);
    if (router)
        qApp->removeEventFilter(router);
    qApp->installEventFilter(after);
    if (router)
        qApp->installEventFilter(router);
    auto* before = new TKeyTrace(owner, screen, false, out, clock);
    qApp->installEventFilter(before);
    before->startFrontWatch();
    return owner;
}

} // namespace keytrace
