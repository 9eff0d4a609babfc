#include "dialogs/tsnapform.h"

#include "core/globals.h"
#include "dialogs/dialoglist.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"
#include "widgets/tparameterlist.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QTimer>

namespace {

const char* const WAIT_TEXT = "Attendere prego...";

TParameterList* makeList(QWidget* parent, const char* name, QRect constructed, QRect placed, float scale,
                         const QColor& selectedFill)
{
    auto S = [scale](int v) { return CalculateScale(static_cast<float>(v), scale); };
    auto* list = new TParameterList(parent, name, S(constructed.x()), S(constructed.y()), S(constructed.width()),
                                    S(constructed.height()), 2);
    list->setGeometry(S(placed.x()), S(placed.y()), S(placed.width()), S(placed.height()));
    styleDialogList(list, selectedFill);
    list->setSelectable(1);
    list->hide();
    return list;
}

} // namespace

TSnapForm::TSnapForm(QWidget* parent, QApplication*, const QString& dataDir, const QString& imagesPath, float scale,
                     const QString& title)
    : TMessageBox(parent, imagesPath, 650, 480, scale, 1, 0, true), m_dataDir(dataDir)
{
    setObjectName(QStringLiteral("TSnapForm"));

    applyFormBackgrounds(CommonArea && CommonArea->styleSettings.type != 0, imagesPath);
    setCaption(title);

    prlistSnaps = makeList(this, "prlistSnaps", QRect(0, 0, 0, 0), QRect(5, 40, 640, 170), scale,
                           QColor(0, 0, 235));
    prlistParameters = makeList(this, "prlistParameters", QRect(5, 240, 290, 200), QRect(5, 212, 640, 185), scale,
                                QColor(150, 150, 150));
    QPalette pal = prlistParameters->palette();
    pal.setColor(QPalette::WindowText, QColor(155, 25, 25));
    prlistParameters->setPalette(pal);

    timerStartup = new QTimer(this);
    timerStartup->setObjectName(QStringLiteral("timerStartup"));
    timerBack = new QTimer(this);
    timerBack->setObjectName(QStringLiteral("timerBack"));
    timerCambioSnap = new QTimer(this);
    timerCambioSnap->setObjectName(QStringLiteral("timerCambioSnap"));
    connect(timerStartup, &QTimer::timeout, this, &TSnapForm::timerStartup_timeout);
    connect(timerBack, &QTimer::timeout, this, &TSnapForm::timerBack_timeout);
    connect(timerCambioSnap, &QTimer::timeout, this, &TSnapForm::timerCambioSnap_timeout);
    connect(prlistSnaps, &TParameterList::itemSelected, this, &TSnapForm::prlistSnaps_itemSelected);
}

TSnapForm::~TSnapForm()
{
    timerStartup->stop();
    timerBack->stop();
    timerCambioSnap->stop();
}

QString TSnapForm::translated(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

void TSnapForm::setParsers(TParseParStates* parameters, TParseParStates* states, TParseParStates* activations)
{
    m_parameters = parameters;
    m_states = states;
    m_activations = activations;
}

void TSnapForm::setLastSnapSelected(int group)
{
    m_lastGroup = group - 1;
}

void TSnapForm::setKvomComm(kvomThread* thread)
{
    m_thread = thread;
}

void TSnapForm::setSnapCode(int code)
{
    m_snapCode = code;
}

bool TSnapForm::SnapSelected(int row) const
{
    return prlistSnaps->isSelected(row);
}

void TSnapForm::InsertSnap(const QString& text)
{
    prlistSnaps->InsertSmartItem(text, QString(), 1);
}

bool TSnapForm::okEnabled() const
{
    return Button1 && Button1->isEnabled();
}

int TSnapForm::groupDigit(int group, int n, int j)
{
    int divisor = 1;
    for (int k = 0; k < n - 1 - j; ++k)
        divisor *= 10;
    return (group / divisor) % 10;
}

void TSnapForm::resetExchange()
{
    m_lastDigitIndex = -1;
    m_lastMessageCode = -1;
    m_digitValue = 0;
}

int TSnapForm::exec(unsigned char direct)
{
    if (!m_thread)
        return -1;
    resetExchange();
    DisableButton(0);
    setText(translated(QString::fromUtf8(WAIT_TEXT)), false);
    m_thread->setActivationCode(m_snapCode);
    // The choice asks the module nothing until a row is picked: a box left
    // as it opened leaves the module's group and lists as they were.
    m_requestedGroup = -1;
    m_questionPending = false;
    m_switched = false;
    m_countPolls = 0;
    m_thread->startAttivazione();
    if (direct)
        timerBack->start(BACK_POLL_MS);
    else
        timerStartup->start(STARTUP_POLL_MS);
    return QGenericFormModal::exec();
}

bool TSnapForm::linkAlive()
{
    TinfoA infos[TKvomCapacity::INFOS];
    int n = 0;
    return m_thread->elencoInfo(infos, n) >= 0;
}

bool TSnapForm::readMessage()
{
    TMessage m;
    if (m_thread->valoreNewMessage(m) == 0)
        return false;
    m_message = m;
    return true;
}

int TSnapForm::handleMessage(int group)
{
    const int code = m_message.textCode[0];
    // The record's entryLength is the number of digits asked for, its
    // entryCount the index of the digit asked now.
    const int n = m_message.entryLength;
    const int j = m_message.entryCount;
    if (code == m_lastMessageCode && j == m_lastDigitIndex)
        return -1;
    m_lastMessageCode = code;
    if (code == MSG_GROUP_DIGIT && j < n) {
        m_digitValue = groupDigit(group, n, j);
        // The thread counts the digit as asked before it takes the next
        // answer (it pauses after sending one); a refused digit stays
        // unanswered and goes again at the next poll, or the module would
        // wait for it for ever.
        if (m_thread->pulsanteAttivazione(static_cast<unsigned int>(m_digitValue)) != 0)
            m_lastDigitIndex = j;
    }
    return code;
}

void TSnapForm::fillItemList()
{
    TparametriA parameters[TKvomCapacity::PARAMETERS];
    TstatiA states[TKvomCapacity::STATES];
    int nPar = 0;
    int nStati = 0;
    if (m_thread->elencoParametri(parameters, nPar) < 0)
        nPar = 0;
    if (m_thread->elencoStati(states, nStati) < 0)
        nStati = 0;
    nPar = qBound(0, nPar, static_cast<int>(TKvomCapacity::PARAMETERS));
    nStati = qBound(0, nStati, static_cast<int>(TKvomCapacity::STATES));
    prlistParameters->Clear();
    auto addRow = [this](TParseParStates* catalogue, int code) {
        const QString shortText = catalogue ? catalogue->getShortDescription(code) : QString();
        const QString longText = catalogue ? catalogue->getLongDescription(code) : QString();
        prlistParameters->InsertSmartItem(shortText, longText, 1);
    };
    for (int i = 0; i < nPar; ++i)
        addRow(m_parameters, parameters[i].code);
    for (int i = 0; i < nStati; ++i)
        addRow(m_states, states[i].code);
    prlistParameters->updateBufferData(true);
}

void TSnapForm::closeWith(QTimer* timer, int result)
{
    timer->stop();
    done(result);
}

void TSnapForm::showChoice(int groups)
{
    prlistSnaps->show();
    prlistSnaps->Clear();
    for (int k = 0; k < groups && k < TParameterList::kMaxRows; ++k)
        InsertSnap(m_activations ? m_activations->getShortDescription(GROUP_NAME_BASE + k) : QString());
    prlistSnaps->setSelected(m_lastGroup);
    prlistSnaps->updateBufferData(true);
    prlistParameters->show();
    fillItemList();
    EnableButton(0);
    timerStartup->stop();
}

void TSnapForm::timerStartup_timeout()
{
    if (!linkAlive()) {
        closeWith(timerStartup, 0);
        return;
    }
    if (readMessage()) {
        // The module's first question tells how many groups there are; it
        // stays unanswered until the user picks a row, and the lists shown
        // are those the module polls now.
        if (m_message.textCode[0] == MSG_GROUP_DIGIT) {
            // The count comes with the question's values, read by the
            // worker just after the question itself.
            if (m_message.value2 <= 0 && ++m_countPolls < COUNT_POLLS)
                return;
            m_questionPending = true;
            showChoice(static_cast<int>(m_message.value2));
        } else if (handleMessage(m_lastGroup + 1) == MSG_GROUP_UNAVAILABLE) {
            m_thread->stopAttivazione();   // the lists still come when the end is reported
        }
        return;
    }
    // A module that ends the activation without asking: its last message
    // counts the groups.
    showChoice(static_cast<int>(m_message.value2));
}

void TSnapForm::timerCambioSnap_timeout()
{
    if (!linkAlive()) {
        closeWith(timerCambioSnap, 0);
        return;
    }
    if (!readMessage()) {
        // The module polls the group asked for, with its lists.
        m_switched = true;
        fillItemList();
        EnableButton(0);
        prlistSnaps->setSelectable(1);
        timerCambioSnap->stop();
        prlistParameters->setSelectable(1);
        return;
    }
    if (handleMessage(m_requestedGroup + 1) == MSG_GROUP_UNAVAILABLE) {
        m_thread->stopAttivazione();
        timerCambioSnap->stop();
        prlistParameters->Clear();
        prlistParameters->InsertSmartItem(translated(QString::fromUtf8(UNAVAILABLE_TEXT)), QString(), 1);
        prlistParameters->InsertSmartItem(translated(QString::fromUtf8(CHOOSE_OTHER_TEXT)), QString(), 1);
        prlistParameters->updateBufferData(true);
        prlistSnaps->setSelectable(1);
    }
}

void TSnapForm::timerBack_timeout()
{
    if (!linkAlive() || !readMessage()) {
        closeWith(timerBack, 0);
        return;
    }
    if (handleMessage(m_lastGroup + 1) == MSG_GROUP_UNAVAILABLE) {
        m_thread->stopAttivazione();
        closeWith(timerBack, 0);
    }
}

void TSnapForm::prlistSnaps_itemSelected(int row)
{
    if (row == m_requestedGroup)
        return;
    // Moving onto the row the box opened on asks nothing while the module
    // still waits for its first answer.
    if (m_requestedGroup < 0 && row == m_lastGroup)
        return;
    resetExchange();
    timerCambioSnap->stop();
    DisableButton(0);
    prlistSnaps->setSelectable(0);
    prlistParameters->Clear();
    prlistParameters->InsertSmartItem(translated(QString::fromUtf8(WAIT_TEXT)), QString(), 1);
    prlistParameters->updateBufferData(true);
    m_requestedGroup = row;
    // The module's open question takes the first choice; a later one runs
    // the group choice anew.
    if (!m_questionPending) {
        m_thread->setActivationCode(m_snapCode);
        m_thread->startAttivazione();
    }
    m_questionPending = false;
    timerCambioSnap->start(CHANGE_POLL_MS);
}

void TSnapForm::Button1_clicked(QString)
{
    // Keys click the button through the message box also while it is
    // disabled; a group the module has not switched to is no answer.
    if (!okEnabled())
        return;
    if (prlistSnaps->Selectable() != 1) {
        done(0);
        return;
    }
    // Confirmed as it opened: the module keeps the group it polls, and its
    // question is withdrawn.
    if (m_requestedGroup < 0) {
        timerStartup->stop();
        m_thread->stopAttivazione();
        m_questionPending = false;
    }
    done(prlistSnaps->Selected() + 1);
}

void TSnapForm::Button2_clicked(QString)
{
    // The module never switched (nothing asked, or only groups it
    // refused), or polls the group it had again: the choice ends without a
    // change.
    if (!m_switched || m_requestedGroup == m_lastGroup) {
        timerStartup->stop();
        timerCambioSnap->stop();
        m_thread->stopAttivazione();
        m_questionPending = false;
        done(0);
        return;
    }
    m_lastMessageCode = -1;
    m_digitValue = 0;
    timerCambioSnap->stop();
    m_thread->stopAttivazione();
    prlistSnaps->hide();
    prlistParameters->hide();
    m_thread->setActivationCode(m_snapCode);
    m_thread->startAttivazione();
    timerBack->start(BACK_POLL_MS);
}

void TSnapForm::keyPressEvent(QKeyEvent* event)
{
    // Return, Enter and Esc act once, on their release (below); the message
    // box would click its buttons on the press as well.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        TMessageBox::keyPressEvent(event);
    }
}

void TSnapForm::pageMove(bool up)
{
    const int lineHeight = QFontMetrics(prlistSnaps->listFont()).height() + 2;
    const int page = lineHeight > 0 ? prlistSnaps->height() / lineHeight : 1;
    const int selected = prlistSnaps->Selected();
    const int count = prlistSnaps->Count();
    if (up)
        prlistSnaps->setSelected(selected - page > 0 ? selected - page + 1 : 0);
    else
        prlistSnaps->setSelected(selected + page < count ? selected + page - 1 : count - 1);
}

void TSnapForm::keyReleaseEvent(QKeyEvent* event)
{
    TMessageBox::keyReleaseEvent(event);
    // The group list takes keys only while it is shown and selectable: a key
    // during the start must not begin a second exchange beside the first.
    const bool groupKeys = prlistSnaps->isVisible() && prlistSnaps->Selectable() != 0 && prlistSnaps->Count() > 0;
    const bool itemKeys = prlistParameters->isVisible() && prlistParameters->Selectable() != 0;
    switch (event->key()) {
    case Qt::Key_Escape:
        if (Button2)
            Button2->Click();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (okEnabled())
            Button1->Click();
        break;
    case Qt::Key_Home:
        if (groupKeys)
            prlistSnaps->setSelected(0);
        break;
    case Qt::Key_End:
        if (groupKeys)
            prlistSnaps->setSelected(prlistSnaps->Count() - 1);
        break;
    case Qt::Key_Up:
        if (groupKeys && prlistSnaps->Selected() > 0)
            prlistSnaps->setSelected(prlistSnaps->Selected() - 1);
        break;
    case Qt::Key_Down:
        if (groupKeys && prlistSnaps->Selected() < prlistSnaps->Count() - 1)
            prlistSnaps->setSelected(prlistSnaps->Selected() + 1);
        break;
    case Qt::Key_PageUp:
        if (groupKeys)
            pageMove(true);
        break;
    case Qt::Key_PageDown:
        if (groupKeys)
            pageMove(false);
        break;
    case Qt::Key_Left:
        if (itemKeys && prlistParameters->Selected() > 0)
            prlistParameters->setSelected(prlistParameters->Selected() - 1);
        break;
    case Qt::Key_Right:
        if (itemKeys && prlistParameters->Selected() < prlistParameters->Count() - 1)
            prlistParameters->setSelected(prlistParameters->Selected() + 1);
        break;
    default:
        break;
    }
}
