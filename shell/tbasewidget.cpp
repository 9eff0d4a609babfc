#include "shell/tbasewidget.h"
#include "shell/scriptsuspension.h"
#include "shell/shelllog.h"

#include "core/boardcommand.h"
#include "core/guithread.h"
#include "core/globals.h"
#include "core/ttavixlogger.h"
#include "core/util.h"
#include "shell/commonarea.h"
#include "shell/tmessageboxlist.h"
#include "widgets/tbuttongroup.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"

#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QtDebug>

#include <memory>

using verbargs::field;

TBaseWidget::TBaseWidget(QWidget* parent, const char* name, Qt::WindowFlags flags,
                         const QString& dataDirectory)
    : QWidget(parent, flags)
    , messageBoxList(new TMessageBoxList)
{
    if (name)
        setObjectName(QString::fromLatin1(name));

    // The first screen (the main window) makes the shared record and the
    // usage logger; the main window's destructor frees both.
    if (!CommonArea) {
        CommonArea = new TCommonAreaA();
        CommonArea->pLogger = new TTavixLogger();
        CommonArea->blCustomerSelected = 0;
        CommonArea->blCustomerCarInUse = 0;
        CommonArea->carDatabase.iCarSelected = 0;
        CommonArea->carDatabase.iSystemSelected = 0;
    }

    QPalette p = palette();
    p.setColor(QPalette::WindowText, CommonArea->styleSettings.colorText);
    setPalette(p);

    strDataDirectory = dataDirectory;
}

TBaseWidget::~TBaseWidget()
{
    // No wait for a running click: it runs in this thread, so waiting could
    // never end. The click notices that the screen is gone and stops.
    delete messageBoxList;
    messageBoxList = nullptr;
    enviromentList.clear();
}

bool TBaseWidget::event(QEvent* e)
{
    // A deferred delete delivered by the event processing of one of this
    // screen's own clicks waits until the click has ended.
    if (e->type() == QEvent::DeferredDelete && m_clickRunning) {
        m_deleteAfterClick = true;
        return true;
    }
    return QWidget::event(e);
}

bool TBaseWidget::readUiDescription(const QString& fileName, TEnviromentList* environments,
                                    QStringList* characteristics, TLayoutList* layouts,
                                    TFrameList* frames)
{
    TXmlConfigHandler handler(environments, &eventList, &functionList, characteristics, layouts, frames);
    const QString path = strConfigurationDirectory + fileName;
    if (!handler.parseScrambledFile(path)) {
        // A missing description is an empty screen; a damaged one keeps what
        // was read before the damage.
        qCWarning(lcShell, "UI description: %s", qPrintable(handler.errorString()));
        return false;
    }
    return true;
}

void TBaseWidget::enviroment_button_clicked(TLabel* item, bool* done)
{
    if (done)
        *done = false;
    // A click delivered while another click of this screen runs (from a
    // modal box or an event loop of its actions) is dropped.
    if (m_clickRunning)
        return;
    m_clickRunning = true;

    const QPointer<TBaseWidget> self(this);
    const QPointer<TLabel> clicked(item);
    const QStringList actions = item ? item->getActionList() : QStringList();
    // The click's end: a failed action puts its button up again.
    const auto endClick = [this, clicked](bool failed) {
        if (failed && clicked) {
            const QString type = clicked->type();
            if (type != QLatin1String("MOVIE") && type != QLatin1String("IMAGE")) {
                if (auto* button = qobject_cast<TButtonImage*>(clicked.data()))
                    button->SetStatus(QStringLiteral("UP"));
            }
        }
        m_clickRunning = false;
        if (m_deleteAfterClick) {
            m_deleteAfterClick = false;
            deleteLater();
        }
    };
    // The actions from the first of rest on. One that waits for an answer
    // (a program's end) leaves the others and the click's end to it, and
    // further clicks stay out until then.
    auto runFrom = std::make_shared<std::function<void(QStringList)>>();
    *runFrom = [self, endClick, weak = std::weak_ptr<std::function<void(QStringList)>>(runFrom)](QStringList rest) {
        const scriptsuspension::Level level;
        while (!rest.isEmpty()) {
            const bool ok = self->processInstructions(rest.takeFirst(), QString());
            if (!self)
                return;   // the screen went during its own click
            if (scriptsuspension::suspended()) {
                const auto next = weak.lock();
                scriptsuspension::leaveForAnswer([self, endClick, next, rest](bool answer) {
                    if (!self)
                        return false;
                    if (answer && next)
                        (*next)(rest);
                    else
                        endClick(true);
                    return answer;
                });
                return;
            }
            if (!ok) {
                endClick(true);
                return;
            }
        }
        endClick(false);
    };
    (*runFrom)(actions);
    if (done && self)
        *done = true;
}

void TBaseWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && !m_languageChangePending) {
        m_languageChangePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_languageChangePending = false;
                languageChange();
            },
            Qt::QueuedConnection);
    }
    QWidget::changeEvent(event);
}

void TBaseWidget::languageChange()
{
    for (TButtonGroup* bar : std::as_const(enviromentList)) {
        if (!bar)
            continue;
        for (int i = 0;; ++i) {
            TButtonGroupItem* record = bar->getGroupItem(i);
            if (!record)
                break;
            if (record->widget)
                record->widget->SetTooltip(elaborateText(record->text, true));
        }
    }
}

bool TBaseWidget::reparentObject(QWidget* widget, QWidget* newParent)
{
    if (!widget || widget->parentWidget() == newParent)
        return false;
    const bool hidden = widget->isHidden();
    if (widget->parentWidget()) {
        const QPoint at = widget->pos();
        widget->setParent(newParent, Qt::WindowFlags());
        widget->move(at);
        widget->show();
    }
    widget->setHidden(hidden);
    return true;
}

// The board's end: nothing on the screen is to answer any more, and the
// program is ended by the system meanwhile. Waited for only so that a
// refusal is known (the screen goes on then).
int TBaseWidget::shutdownSystem()
{
    guithread::TWaitAllowed ending;
    return TBoardCommand::run(QStringLiteral("poweroff"), QStringList());
}

void TBaseWidget::rebootSystem()
{
    guithread::TWaitAllowed ending;
    TBoardCommand::run(QStringLiteral("reboot"), { QStringLiteral("-d"), QStringLiteral("0") });
}

// The message verbs are read with or without parentheses; every other verb
// goes to the generic table, which wants them.
const TVerbTable<TBaseWidget>& TBaseWidget::messageVerbs()
{
    using W = TBaseWidget;
    static const TVerbTable<TBaseWidget> table = {
        {"displaymessage", &W::verbDisplayMessage},
        {"displaynonblockingmessage", &W::verbDisplayNonBlockingMessage},
        {"hidenonblockingmessage", &W::verbHideNonBlockingMessage},
    };
    return table;
}

bool TBaseWidget::executeAction(QString line)
{
    QString verb;
    QString arguments;
    splitInstruction(line, &verb, &arguments);
    if (const std::optional<bool> answer = messageVerbs().run(*this, verb, arguments))
        return *answer;
    return executeGenericAction(line);
}

bool TBaseWidget::verbDisplayMessage(const QString& arguments)
{
    return TMessageVerbs::displayMessage(this, field(arguments, 0), field(arguments, 1),
                                         field(arguments, 2).toInt(), field(arguments, 3).toInt(),
                                         [this](const QString& text) { return elaborateText(text, true); });
}

bool TBaseWidget::verbDisplayNonBlockingMessage(const QString& arguments)
{
    return TMessageVerbs::displayNonBlockingMessage(
        this, messageBoxList, field(arguments, 0), field(arguments, 1), field(arguments, 2),
        field(arguments, 3).toInt(), field(arguments, 4).toInt(),
        [this](const QString& text) { return elaborateText(text, true); });
}

bool TBaseWidget::verbHideNonBlockingMessage(const QString& arguments)
{
    return TMessageVerbs::hideNonBlockingMessage(messageBoxList, field(arguments, 0),
                                                 stringToBool(field(arguments, 1), true));
}
