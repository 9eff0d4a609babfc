#include "widgets/messageboxes.h"

#include "core/globals.h"
#include "core/ttranslator.h"
#include "widgets/tmessagebox.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QWidget>

namespace messagebox {

namespace {

// How often a waiting box looks whether its screen is in front, and an
// open one whether its question still holds.
constexpr int kLookMs = 50;

bool within(const QObject* inner, const QObject* outer)
{
    for (const QObject* o = inner; o; o = o->parent()) {
        if (o == outer)
            return true;
    }
    return false;
}

// The boxes run by ask while they wait for their answer: a question in
// front, which only boxes opened from inside it may cover. A wait box,
// shown modally for the keypad, asks nothing.
QSet<const QWidget*>& asking()
{
    static QSet<const QWidget*> boxes;
    return boxes;
}

// The dialogs waiting in their own exec (a list, the editor's prompt, a
// view of values), each with how many waits it is in: in front, they keep
// out the boxes of the other screens.
QHash<const QWidget*, int>& dialogsOpen()
{
    static QHash<const QWidget*, int> dialogs;
    return dialogs;
}

struct ShellQuery
{
    QPointer<QObject> shell;
    std::function<bool(const QObject*)> query;
};

ShellQuery& shellQuery()
{
    static ShellQuery registered;
    return registered;
}

// The shell has the screen's form in front (or keeps no account of it).
bool formInFront(const QObject* screen)
{
    const ShellQuery& registered = shellQuery();
    return !registered.shell || !registered.query || registered.query(screen);
}

// The screen may open its box: no question is in front but one the screen
// sits in (a box opening another of its own, the screen itself a box); no
// dialog is in front but one of the screen's own or one it sits in (the
// link lost over a view of the screen's values); and the screen's form is
// not hidden or covered by another. A question of the same screen in front
// is not its own to cover: the mechanic answers it first.
bool inFront(const QObject* screen)
{
    const QWidget* front = QApplication::activeModalWidget();
    if (front && front->isVisible()) {
        if (asking().contains(front))
            return within(screen, front);
        if (dialogsOpen().contains(front) && !within(screen, front) && !within(front, screen))
            return false;
    }
    return formInFront(screen);
}

// Until the screen is in front (or it, or the box, went). The box is not
// shown meanwhile and the program goes on: the wait is the box's own, as
// its exec would be.
void waitForFront(const QPointer<QDialog>& box, const QPointer<QObject>& screen)
{
    if (!screen || inFront(screen))
        return;
    QEventLoop loop;
    QTimer look;
    look.setInterval(kLookMs);
    QObject::connect(&look, &QTimer::timeout, &loop, [&loop, &box, &screen] {
        if (!box || !screen || inFront(screen))
            loop.quit();
    });
    QObject::connect(screen.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    look.start();
    loop.exec();
}

// A box shown by showFor, held unseen while its screen is not in front.
class FrontHold : public QObject
{
public:
    FrontHold(QDialog* box, QObject* screen)
        : QObject(box)
        , m_box(box)
        , m_screen(screen)
        , m_watched(screen != nullptr)
    {
        holds().insert(this);
        box->installEventFilter(this);
        QObject::connect(box, &QDialog::finished, this, [this] { end(); });
        m_look.setInterval(kLookMs);
        QObject::connect(&m_look, &QTimer::timeout, this, [this] { look(); });
        m_look.start();
        look();
    }

    ~FrontHold() override { holds().remove(this); }

    static QSet<FrontHold*>& holds()
    {
        static QSet<FrontHold*> all;
        return all;
    }

    static FrontHold* of(const QDialog* box)
    {
        // Only a hold still running: an ended one waits for its deletion.
        for (FrontHold* hold : holds())
            if (hold->parent() == box)
                return hold;
        return nullptr;
    }

    // A question or a dialog opens in front (not yet shown): the box is
    // not its screen's to show over it unless the screen sits in it, as
    // inFront will say once it shows.
    void coverFor(const QWidget* front, bool question)
    {
        if (m_ended || !m_box || !m_screen)
            return;
        const bool over = question ? !within(m_screen, front) : !within(m_screen, front) && !within(front, m_screen);
        if (over)
            setShown(false);
    }

    // The hold ends; the box stays as it is.
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_look.stop();
        holds().remove(this);
        if (m_box)
            m_box->removeEventFilter(this);
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Taken down by its screen (or answered) while it showed.
        if (watched == m_box && event->type() == QEvent::Hide && !m_mine)
            end();
        return false;
    }

private:
    void look()
    {
        if (m_ended || !m_box)
            return;
        if (m_watched && !m_screen) {
            setShown(false);
            end();
            return;
        }
        setShown(!m_watched || inFront(m_screen));
    }

    void setShown(bool on)
    {
        if (!m_box || m_box->isVisible() == on)
            return;
        m_mine = true;
        m_box->setVisible(on);
        m_mine = false;
    }

    QPointer<QDialog> m_box;
    QPointer<QObject> m_screen;
    bool m_watched;
    bool m_mine = false;
    bool m_ended = false;
    QTimer m_look;
};

// What opens in front now takes down the held boxes it covers.
void coverHeld(const QWidget* front, bool question)
{
    const QSet<FrontHold*> holds = FrontHold::holds();
    for (FrontHold* hold : holds)
        if (FrontHold::holds().contains(hold))
            hold->coverFor(front, question);
}

} // namespace

namespace detail {

std::optional<int> runFor(QDialog* made, QObject* screen, const std::function<bool()>& stillHolds)
{
    const QPointer<QDialog> box(made);
    const QPointer<QObject> owner(screen);
    const bool watched = screen != nullptr;
    const auto alive = [&box, &owner, watched] { return box && (!watched || owner); };
    if (!alive())
        return std::nullopt;
    // A box shown without waiting is run here from now on.
    if (FrontHold* hold = FrontHold::of(made))
        hold->end();
    waitForFront(box, owner);
    if (!alive())
        return std::nullopt;
    if (stillHolds && !stillHolds())
        return kWithdrawn;
    QPointer<QTimer> look;
    if (stillHolds) {
        look = new QTimer(box);
        look->setInterval(kLookMs);
        QObject::connect(look, &QTimer::timeout, box, [box, owner, watched, stillHolds] {
            if (box && (!watched || owner) && box->isVisible() && !stillHolds())
                box->done(kWithdrawn);
        });
        look->start();
    }
    asking().insert(made);
    coverHeld(made, true);
    const int code = box->exec();
    asking().remove(made);
    delete look.data();
    if (!alive())
        return std::nullopt;
    return code;
}

} // namespace detail

void setScreensInFront(QObject* shell, std::function<bool(const QObject* screen)> query)
{
    shellQuery() = ShellQuery{shell, std::move(query)};
}

DialogWaiting::DialogWaiting(const QWidget* dialog)
    : m_dialog(dialog)
{
    ++dialogsOpen()[m_dialog];
    coverHeld(m_dialog, false);
}

DialogWaiting::~DialogWaiting()
{
    const auto it = dialogsOpen().find(m_dialog);
    if (it != dialogsOpen().end() && --it.value() <= 0)
        dialogsOpen().erase(it);
}

void showFor(QDialog* box, QObject* screen)
{
    if (!box)
        return;
    if (FrontHold* hold = FrontHold::of(box))
        hold->end();
    new FrontHold(box, screen ? screen : box->parent());
}

bool waitUntilInFront(QObject* screen, const std::function<bool()>& stillHolds)
{
    const QPointer<QObject> owner(screen);
    const auto holds = [&stillHolds] { return !stillHolds || stillHolds(); };
    if (!owner)
        return false;
    if (!inFront(owner) && holds()) {
        QEventLoop loop;
        QTimer look;
        look.setInterval(kLookMs);
        QObject::connect(&look, &QTimer::timeout, &loop, [&loop, &owner, &holds] {
            if (!owner || inFront(owner) || !holds())
                loop.quit();
        });
        QObject::connect(owner.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        look.start();
        loop.exec();
    }
    return owner && holds();
}

void hideShown(QDialog* box)
{
    if (!box)
        return;
    if (FrontHold* hold = FrontHold::of(box))
        hold->end();
    box->hide();
}

std::unique_ptr<TMessageBox> make(QWidget* parent, int height, int buttonCode, const QString& caption,
                                  const QString& text, int width)
{
    auto box = std::make_unique<TMessageBox>(parent, strImagesPath, width, height, scalefactory, buttonCode, 0, true);
    box->init(true, true, true, true);
    box->setCaption(caption);
    box->setText(text, false);
    box->moveCenterParentWidget(false);
    return box;
}

std::optional<int> warn(QWidget* parent, int height, const QString& text, int buttonCode, int width)
{
    return ask(make(parent, height, buttonCode, translated("Attenzione"), text, width));
}

std::unique_ptr<TMessageBox> showWait(QWidget* parent, int height, int buttonCode)
{
    auto box = make(parent, height, buttonCode, translated("Attendere prego"), translated("Caricamento dati\nin corso..."));
    box->setWaitCursorOnShow(true);
    box->show();
    return box;
}

} // namespace messagebox
