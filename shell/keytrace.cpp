#include "shell/keytrace.h"

#include "shell/genericpluginform.h"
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

// The box on top, else the form at the middle of the main window.
QWidget* frontForm(QWidget* screen)
{
    QWidget* window = QApplication::activeModalWidget();
    if (!window) {
        QWidget* active = QApplication::activeWindow();
        window = active && active != screen && active->isVisible() ? active : screen;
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
    QWidget* form = frontForm(screen);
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
    return line + QStringLiteral(" | ") + texts.join(QStringLiteral(" / "));
}

class TKeyTrace : public QObject
{
public:
    TKeyTrace(QWidget* screen, bool after, std::FILE* out)
        : QObject(qApp), m_screen(screen), m_after(after), m_out(out)
    {
        m_clock.start();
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
        // A window system's window hands the key to its widget next.
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        if (m_after) {
            if (event == s_waiting)
                s_waiting = nullptr;
            return false;
        }
        // The previous key, seen on its way in, never got past the router.
        if (s_waiting)
            write(QStringLiteral("taken"));
        const auto* key = static_cast<const QKeyEvent*>(event);
        const QString to = TTourPlayer::widgetPath(static_cast<QWidget*>(watched));
        write(QStringLiteral("key %1 %2 repeat=%3 stamp=%4 to %5")
                  .arg(type == QEvent::KeyPress ? QStringLiteral("press") : QStringLiteral("release"),
                       keyName(key->key()))
                  .arg(key->isAutoRepeat() ? 1 : 0)
                  .arg(key->timestamp())
                  .arg(to));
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
    void lookAtFront()
    {
        if (!m_screen)
            return;
        const QString line = frontLine(m_screen);
        if (line == m_front)
            return;
        m_front = line;
        write(QStringLiteral("front ") + line);
    }

    void write(const QString& what)
    {
        const QByteArray line = QStringLiteral("keytrace %1 %2\n").arg(m_clock.elapsed()).arg(what).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), m_out);
        std::fflush(m_out);
    }

    QPointer<QWidget> m_screen;
    const bool m_after;
    std::FILE* m_out;
    QElapsedTimer m_clock;
    QString m_front;
};

const QEvent* TKeyTrace::s_waiting = nullptr;
quint64 TKeyTrace::s_number = 0;

} // namespace

bool installFromEnvironment(QWidget* screen, std::FILE* out)
{
    const QByteArray asked = qgetenv("TESTERUI_KEY_TRACE");
    if (asked.isEmpty() || asked == "0" || !qApp || !out)
        return false;
    // Application filters run newest first. The key router filters the
    // application from its start: the trace's second half goes in before
    // it (the router taken out and put back) and its first half after, so
    // that a key is seen on its way in and again once past the router.
    QObject* router = qApp->findChild<QObject*>(QStringLiteral("keyRouter"), Qt::FindDirectChildrenOnly);
    auto* after = new TKeyTrace(screen, true, out);
    if (router)
        qApp->removeEventFilter(router);
    qApp->installEventFilter(after);
    if (router)
        qApp->installEventFilter(router);
    auto* before = new TKeyTrace(screen, false, out);
    qApp->installEventFilter(before);
    before->startFrontWatch();
    return true;
}

} // namespace keytrace
