// The activation dialog: preparation, the poll of the module thread, the
// message display, the buttons and keys that answer the module.

#include "dialogs/tactivationform.h"

#include "core/installedfile.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tlineedit.h"
#include "widgets/widgetlook.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace {

const QColor kButtonText(250, 253, 254);
const QColor kEntryIdle(192, 192, 192);
const QColor kEntryAsked(255, 255, 255);
constexpr double kUnsetValue = -10000000.0;
constexpr double kRedrawValue = -1000000.0;
constexpr ushort kStringPad = 0x00FE;

void setBackground(TLineEdit* field, const QColor& colour)
{
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, colour);
    pal.setColor(QPalette::Window, colour);
    field->setPalette(pal);
}

// Shown unless hidden on purpose (a dialog not yet on screen still counts).
bool notHidden(const QWidget* w)
{
    return w && !w->isHidden();
}

} // namespace

TActivationForm::TActivationForm(QWidget* parent, const QString& dataDir, const QString& imagesDir, float scale,
                                 const QString& title)
    : TMessageBox(parent, imagesDir, kDesignWidth, kDesignHeight, scale, -1, 0, true)
    , m_dataDir(dataDir)
    , m_title(title)
{
    setObjectName(QStringLiteral("TActivationForm"));
    const int W = width();
    const int H = height();

    lblMarca->setGeometry(0, 0, W, S(40));
    lblMarca->setAlignment(Qt::AlignCenter);
    lblMarca->setText(title);

    lblIcons = new TLabel(this, "lblIcons");
    lblIcons->setGeometry(0, S(40), W, H - S(120));
    lblText->setParent(lblIcons);
    lblText->setGeometry(0, S(43), W, lblIcons->height() - S(43));
    lblText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    widgetlook::applyFont(lblText, QStringLiteral("Arial"), S(14), 63, false);
    lblText->show();
    lblPulsante->setGeometry(0, H - S(80), W, S(80));
    lblPulsante->raise();

    auto makeButton = [&](const char* file, const char* name) {
        auto* b = new TButtonImage(lblPulsante, imagesDir + QLatin1String(file), 4, name);
        widgetlook::applyFont(b, QStringLiteral("Arial"), S(10), 75, false);
        QPalette pal = b->palette();
        pal.setColor(QPalette::WindowText, kButtonText);
        b->setPalette(pal);
        // The key's name goes in a corner: centred, the button's symbol
        // would cover it. How far in depends on the name (placeKeyName).
        b->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        b->setMargin(1);
        return b;
    };
    ButtonConfirm = makeButton("/f_at-ok.png", "Button1");
    ButtonCancel = makeButton("/f_at-pa.png", "Button2");
    ButtonSave = makeButton("/f_at-sav.png", "ButtonSave");
    ButtonInc = makeButton("/f_at-inc.png", "ButtonInc");
    ButtonDec = makeButton("/f_at-dec.png", "ButtonDec");
    ButtonInc->setMultiClick(true);
    ButtonDec->setMultiClick(true);
    const int area = S(80);
    auto centreY = [area](TButtonImage* b) { return (area - b->height()) / 2; };
    ButtonConfirm->move((W - ButtonConfirm->width()) / 2, centreY(ButtonConfirm));
    ButtonCancel->move(W - S(10) - ButtonCancel->width(), centreY(ButtonCancel));
    ButtonSave->move(S(10), centreY(ButtonSave));
    ButtonInc->move(W / 4 - ButtonInc->width() / 2, centreY(ButtonInc));
    ButtonDec->move(3 * W / 4 - ButtonDec->width() / 2, centreY(ButtonDec));

    // Value, unit and entry fields share one height: a line of Arial 12
    // bold, as the font collector gives it to the fields (a font made here
    // may differ from it), inside the border the line edit draws over its
    // outer pixels. Less, and the digits lose their tops and feet.
    auto makeField = [&](const QString& name, int w) {
        auto* f = new TLineEdit(lblText, name.toLatin1().constData());
        widgetlook::applyFont(f, QStringLiteral("Arial"), S(12), 75, false);
        f->setReadOnly(true);
        f->setFocusPolicy(Qt::NoFocus);
        // No frame of the style's: its margins would take the room the
        // text needs (the line edit draws its border itself).
        f->setFrame(false);
        f->setTextMargins(0, 0, 0, 0);
        f->setAlignment(Qt::AlignCenter);
        const QFontMetrics fm(f->font());
        f->resize(w, qMax(fm.height(), fm.height() + fm.leading()) + 2 * f->lineWidth());
        f->hide();
        return f;
    };
    // A value reads with its unit: the number stands at the right of its
    // field, the unit at the left of the field beside it.
    for (int i = 0; i < kValueFields; ++i) {
        lnReturn[i] = makeField(QStringLiteral("lnReturn%1").arg(i + 1), S(95));
        lnReturn[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    lblUmis = makeField(QStringLiteral("lblUmis"), S(80));
    lblUmis->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int i = 0; i < kEntryFields; ++i) {
        lnPar[i] = makeField(QStringLiteral("lnPar%1").arg(i + 1), S(35));
        lnPar[i]->setFixedWidth(S(35));
        lnPar[i]->setAlignment(Qt::AlignCenter);
        lnPar[i]->move(S(50 + 100 * i), i == 0 ? S(303) : S(302));
        lnPar[i]->setText(QStringLiteral("0"));
    }

    lnInputString = new TLineEdit(lblText, "lnInputString");
    widgetlook::applyFont(lnInputString, QStringLiteral("Arial"), S(18), 75, false);
    const QFontMetrics inputMetrics(lnInputString->font());
    const int inputHeight = inputMetrics.height() + inputMetrics.leading() + 6;
    lnInputString->setGeometry(0, lblText->height() - inputHeight, lblText->width(), inputHeight);
    lnInputString->hide();
    // The line edit keeps the releases of its keys; the dialog's keys act on
    // releases, so they are handed on while the string field has the focus.
    lnInputString->installEventFilter(this);

    TimerUpdate = new QTimer(this);
    TimerUpdate->setObjectName(QStringLiteral("TimerUpdate"));
    TimerUpdateRx = new QTimer(this);
    TimerUpdateRx->setObjectName(QStringLiteral("TimerUpdate"));
    TimerUpdateRx->setSingleShot(true);
    m_startWait = new TClockTimer(this);
    m_startWait->setSingleShot(true);
    m_cancelWait = new TClockTimer(this);
    m_cancelWait->setSingleShot(true);

    ButtonConfirm->hide();
    ButtonSave->hide();
    ButtonInc->hide();
    ButtonDec->hide();

    connect(ButtonConfirm, &TButtonImage::btnPressedX, this, &TActivationForm::Button1_clicked);
    connect(ButtonCancel, &TButtonImage::btnPressedX, this, &TActivationForm::Button2_clicked);
    connect(ButtonSave, &TButtonImage::btnPressedX, this, &TActivationForm::ButtonSave_clicked);
    connect(ButtonInc, &TButtonImage::btnPressedX, this, &TActivationForm::ButtonInc_clicked);
    connect(ButtonDec, &TButtonImage::btnPressedX, this, &TActivationForm::ButtonDec_clicked);
    connect(TimerUpdate, &QTimer::timeout, this, &TActivationForm::TimerUpdate_timeout);
    connect(TimerUpdateRx, &QTimer::timeout, this, &TActivationForm::TimerUpdateRxVal_timeout);
    connect(m_startWait, &TClockTimer::timeout, this, &TActivationForm::startWaitDone);
    connect(m_cancelWait, &TClockTimer::timeout, this, &TActivationForm::cancelNotTaken);

    clearActivationFlag();
}

TActivationForm::~TActivationForm()
{
    m_startWait->stop();
    m_cancelWait->stop();
    TimerUpdate->stop();
    TimerUpdateRx->stop();
}

int TActivationForm::S(int v) const
{
    return CalculateScale(static_cast<float>(v), m_scale);
}

void TActivationForm::clearActivationFlag()
{
    if (CommonArea && CommonArea->pKvomThread)
        CommonArea->pKvomThread->setActivationDialogOpen(false);
}

void TActivationForm::init()
{
    struct Area
    {
        const char* name;
        TLabel* label;
        const char* file;
        int which;
    };
    const Area areas[] = {
        {"actTitle", lblMarca, "/f_at-t.png", 0},
        {"actText", lblIcons, "/f_at-s.png", 1},
        {"actButtons", lblPulsante, "/f_at-bp1.png", 2},
    };
    for (const Area& a : areas) {
        const QString name = QLatin1String(a.name);
        // The labels hold their pictures while the dialog lives; a full cache
        // only means the next dialog makes its own again.
        QPixmap pixmap = getPixmap(name, a.label);
        if (pixmap.isNull()) {
            if (widgetlook::style().type != 0) {
                pixmap = QPixmap(a.label->size().expandedTo(QSize(1, 1)));
                pixmap.fill(widgetlook::style().colorBackground);
                if (a.which == 0)
                    initLblTitle(&pixmap);
                else if (a.which == 1)
                    initLblText(&pixmap);
                else
                    initLblButtons(&pixmap);
            } else {
                pixmap = QPixmap::fromImage(installedfile::picture(m_imageDir + QLatin1String(a.file)));
            }
            addPixmap(name, pixmap);
        }
        a.label->setPaletteBackgroundPixmap(pixmap);
        // The text label lies inside "lblIcons": it shows the part of the
        // picture under it, so the frame is drawn once and not again across
        // the first line of text.
        if (a.which == 1) {
            const QRect under = lblText->geometry();
            lblText->setPaletteBackgroundPixmap(QRect(QPoint(0, 0), pixmap.size()).contains(under) ? pixmap.copy(under)
                                                                                                : pixmap);
        }
    }
}

void TActivationForm::setCommKvom(kvomThread* thread)
{
    m_kvom = thread;
    if (m_kvom)
        m_kvom->setEcuDataState(0);
}

void TActivationForm::setActivationCode(int code)
{
    m_activationCode = code;
    clearActivationFlag();
}

void TActivationForm::setvirtualkeyboardText(const QString& text)
{
    lnInputString->setText(text);
    m_keyboardTextPending = true;
}

TButtonImage* TActivationForm::button(KeyButton which) const
{
    switch (which) {
    case KeyIncrement: return ButtonInc;
    case KeyDecrement: return ButtonDec;
    case KeySave: return ButtonSave;
    case KeyConfirm: return ButtonConfirm;
    case KeyCancel: return ButtonCancel;
    }
    return nullptr;
}

int TActivationForm::keyCode(KeyButton which) const
{
    return m_keyCodes[which - 1];
}

TLineEdit* TActivationForm::valueField(int index) const
{
    return index >= 0 && index < kValueFields ? lnReturn[index] : nullptr;
}

TLineEdit* TActivationForm::entryField(int index) const
{
    return index >= 0 && index < kEntryFields ? lnPar[index] : nullptr;
}

void TActivationForm::setDesignSize()
{
    const int w = S(kDesignWidth);
    const int h = S(kDesignHeight);
    setMaximumSize(w, h);
    setMinimumSize(w, h);
    resize(w, h);
}

// ---------------------------------------------------------------------------
// Texts and buttons

void TActivationForm::enableButtons(const QString& keyMap)
{
    const QList<TButtonBinding> bindings = buttonBindings(keyMap);
    for (int i = 0; i < kKeyButtons; ++i) {
        const TButtonBinding& b = bindings.at(i);
        TButtonImage* w = button(static_cast<KeyButton>(i + 1));
        w->setText(b.named ? b.label : QString());
        placeKeyName(w);
        m_keyCodes[i] = b.named ? b.keyCode : 1;
        if (i + 1 == KeyCancel)
            continue;  // the cancel button keeps its visibility
        w->setVisible(b.named);
    }
}

// The button is cut to its picture's shape; a name in the very corner
// loses what a rounded corner cuts off. The name moves in, diagonally, until
// its box and a pixel round it lie on the picture.
void TActivationForm::placeKeyName(TButtonImage* b)
{
    int margin = 1;
    const QRegion face = b->mask();
    if (!face.isEmpty() && !b->text().isEmpty()) {
        const QFontMetrics fm(b->font());
        const QSize box(fm.horizontalAdvance(b->text()), fm.height());
        const int most = qMin(b->width() - box.width(), b->height() - box.height()) / 2;
        for (int m = 1; m <= most; ++m) {
            const QRect name(b->width() - m - box.width(), b->height() - m - box.height(), box.width(), box.height());
            if ((QRegion(name.adjusted(-1, -1, 1, 1)) - face).isEmpty()) {
                margin = m;
                break;
            }
        }
    }
    b->setMargin(margin);
}

// ---------------------------------------------------------------------------
// Preparation

int TActivationForm::exec()
{
    const int prepared = prepare(false);
    if (prepared != 1)
        return prepared;
    // The modal run clears the result as it starts; while the activation
    // runs it reads 10 again, which a close event leaves as the answer.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && result() == 0)
            setResult(kResultClosed);
    });
    return TMessageBox::exec();
}

int TActivationForm::start()
{
    const int prepared = prepare(true);
    return prepared == 1 ? -1 : prepared;
}

// -1 no thread, 0 attached to the caller's activation, 1 started.
int TActivationForm::prepare(bool modeless)
{
    if (!m_kvom)
        return -1;
    setDesignSize();

    hideInput();
    if (modeless)
        lnInputString->clear();
    m_stringAnswer.clear();
    m_stringAnswerSent = false;
    m_stringAnswerFollowed = false;
    m_endedByModule = false;
    for (double& v : m_lastValues)
        v = kUnsetValue;
    m_entryBase = 10;
    for (int& c : m_keyCodes)
        c = 1;

    for (TLineEdit* f : lnReturn) {
        f->hide();
        f->clear();
    }
    lblUmis->hide();
    for (TLineEdit* f : lnPar) {
        f->hide();
        f->setText(QStringLiteral("0"));
    }
    for (int i = 1; i <= kKeyButtons; ++i)
        button(static_cast<KeyButton>(i))->setText(QString());
    ButtonInc->hide();
    ButtonDec->hide();
    ButtonConfirm->hide();
    ButtonCancel->hide();

    m_message.valueType = 0;
    m_message.entryCount = 0;
    for (int i = 0; i < 4; ++i) {
        m_message.textCode[i] = 0;
        m_lastTextCodes[i] = 0;
    }
    m_storedEntryIndex = kUnsetEntryIndex;
    m_lookup.valid = false;
    m_silent = false;
    m_answered = false;
    m_endUnconfirmed = false;
    m_openingSeen = false;
    m_openingAwaitsKey = false;
    m_movedOn = false;
    m_cancelled = false;
    m_otherKeySent = false;
    m_cancelPending = false;
    m_cancelWait->stop();

    showWaiting();
    setResult(kResultClosed);

    // The module wants a moment before the activation starts (or, for the
    // caller's own, before its first message is polled). The wait is a step
    // on the program's clock, so the dialog stays live meanwhile and a test
    // can cross it. The service-function thread waits on the mark for the
    // end of an activation it handed over, or notices one the user started;
    // it goes up at once, since that thread reads the answer given now, and
    // every end of the dialog clears it again.
    show();
    if (m_activationCode != -1)
        m_kvom->setActivationDialogOpen(true);
    m_startWait->start(kStartWaitMs);
    return m_activationCode == -1 ? 0 : 1;
}

// The end of the start wait: the activation starts and its poll with it.
void TActivationForm::startWaitDone()
{
    if (!m_kvom || isHidden())
        return;
    ButtonCancel->show();
    TimerUpdate->start(kPollMs);
    if (m_activationCode == -1) {
        emit startWaitEnded();
        return;
    }
    m_kvom->setActivationCode(m_activationCode);
    m_kvom->startAttivazione();
    emit startWaitEnded();
}

void TActivationForm::showWaiting()
{
    lblText->setText(QStringLiteral("\n\n") + translated(QStringLiteral("Attendere Prego...")));
}

void TActivationForm::showModuleSilent()
{
    m_silent = true;
    lblText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblText->setText(QStringLiteral("\n\n")
                     + translated(QStringLiteral("Il modulo autodiagnosi non risponde:\n"
                                                 "lo stato dell'attivazione non è confermato.")));
    for (TLineEdit* f : lnReturn)
        f->hide();
    lblUmis->hide();
}

// ---------------------------------------------------------------------------
// Poll

void TActivationForm::TimerUpdate_timeout()
{
    if (!m_kvom || m_inPoll)
        return;
    if (m_kvom->iErrorCode.load() < 0) {
        // The link is gone: an activation the module ran may run on.
        m_endUnconfirmed = m_answered;
        TimerUpdate->stop();
        m_kvom->stopAttivazione();
        if (notHidden(lnInputString))
            hideInput();
        clearActivationFlag();
        done(-1);
        return;
    }
    // A module that stops answering leaves its last message standing: what
    // it showed (a pump running, its voltage) is not known any more. The
    // control-unit data it moves may take it longer.
    const bool dataTransfer = m_message.kind == 80 || m_message.kind == 81;
    if (!dataTransfer && m_kvom->answerOverdue(kSilentMs)) {
        if (!m_silent)
            showModuleSilent();
        return;
    }
    if (m_silent) {
        // It answers again: its message is drawn anew.
        m_silent = false;
        for (int& c : m_lastTextCodes)
            c = -1;
    }
    TMessage message;
    if (m_kvom->valoreNewMessage(message) == 0) {
        activationEnded();
        return;
    }
    TimerUpdate->stop();
    if (m_cancelPending && cancelTakenBy(message)) {
        m_cancelPending = false;
        m_cancelWait->stop();
    }
    m_message = message;
    for (int i = 0; i < 4 && !m_answered; ++i)
        m_answered = message.textCode[i] != 0;
    // A message of the module after the string answer that asks for no
    // string: it took the answer and went on.
    if (m_stringAnswerSent && !(message.kind == 2 && message.base == kStringAnswerBase))
        for (int i = 0; i < 4 && !m_stringAnswerFollowed; ++i)
            m_stringAnswerFollowed = message.textCode[i] != 0;
    noteMessage(message);

    m_inPoll = true;
    const QPointer<TActivationForm> self(this);
    if (m_message.kind == 80)
        saveEcuData();
    else if (m_message.kind == 81)
        loadEcuData();
    if (!self)
        return;
    m_inPoll = false;
    // A box of the data transfer may have seen the dialog closed.
    if (isHidden())
        return;

    if (messageChanged())
        updateMessage();
    TimerUpdate->start(kPollMs);
}

void TActivationForm::noteMessage(const TMessage& message)
{
    bool texts = false;
    for (int i = 0; i < 4; ++i)
        texts = texts || message.textCode[i] != 0;
    // The empty message of an ending activation is none of its steps.
    if (!texts)
        return;
    if (!m_openingSeen) {
        m_openingSeen = true;
        m_openingAwaitsKey = message.kind == 1;
        for (int i = 0; i < 4; ++i)
            m_openingCodes[i] = message.textCode[i];
        return;
    }
    for (int i = 0; i < 4; ++i)
        m_movedOn = m_movedOn || message.textCode[i] != m_openingCodes[i];
}

void TActivationForm::activationEnded()
{
    m_endedByModule = true;
    m_cancelPending = false;
    m_cancelWait->stop();
    TimerUpdate->stop();
    clearActivationFlag();
    done(0);
}

void TActivationForm::fieldValues(const TMessage& message, float out[kValueFields])
{
    // The record keeps the values in the order the module sends them: the
    // second field's value first (the only one of display type 2), then the
    // first field's, then the third field's.
    out[0] = message.value3;
    out[1] = message.value1;
    out[2] = message.value2;
}

bool TActivationForm::messageChanged() const
{
    for (int i = 0; i < 4; ++i) {
        if (m_message.textCode[i] != m_lastTextCodes[i])
            return true;
    }
    float shown[kValueFields];
    fieldValues(m_message, shown);
    const double values[kValueFields] = {shown[0], shown[1], shown[2]};
    const int type = m_message.valueType;
    if (type >= 1 && type <= 5) {
        for (int i = 0; i < kValueFields; ++i) {
            if (showsValue(type, i) && values[i] != m_lastValues[i])
                return true;
        }
    }
    return (m_message.kind == 2 || m_message.kind == 3) && m_message.entryCount != m_storedEntryIndex;
}

void TActivationForm::wordWrap(QString& line, int& breaks) const
{
    const QFontMetrics fm(lblText->font());
    const int available = S(kDesignWidth) - S(75);
    breaks = 0;
    if (available <= 0)
        return;
    int start = 0;
    while (start < line.size()) {
        // The smallest length from start whose text reaches the available
        // width (measured whole: the advances of single characters are
        // rounded and add up to less).
        const int rest = line.size() - start;
        if (fm.horizontalAdvance(line.mid(start)) < available)
            break;  // the rest fits
        int low = 1;
        int high = rest;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (fm.horizontalAdvance(line.mid(start, mid)) >= available)
                high = mid;
            else
                low = mid + 1;
        }
        const int end = start + low;
        const int space = line.lastIndexOf(QLatin1Char(' '), end);
        int cut;
        if (space >= start) {
            line[space] = QLatin1Char('\n');
            cut = space + 1;
        } else {
            // No blank to break at: the line is broken at the width.
            const int at = qMax(start + 1, end - 1);
            line.insert(at, QLatin1Char('\n'));
            cut = at + 1;
        }
        ++breaks;
        start = cut;
    }
}

void TActivationForm::updateMessage()
{
    TimerUpdateRx->stop();
    for (int i = 0; i < 4; ++i)
        m_lastTextCodes[i] = m_message.textCode[i];

    if (m_message.kind != 2 && size() != QSize(S(kDesignWidth), S(kDesignHeight))) {
        setDesignSize();
        init();
        hideInput();
    }

    // The texts of an unchanged reference are not looked up again: entry
    // messages are drawn anew at every poll.
    bool same = m_lookup.valid;
    for (int i = 0; i < 4 && same; ++i) {
        same = m_lookup.code[i] == m_message.textCode[i] && m_lookup.table[i] == m_message.textKind[i]
               && m_lookup.slot[i] == m_message.textTable[i];
    }
    if (!same) {
        QString lines[4];
        QString keys;
        for (int i = 0; i < 4; ++i) {
            GetStringMessage(m_message.textCode[i], m_message.textKind[i], m_message.textTable[i], lines[0], lines[1],
                             lines[2], lines[3], keys);
            m_lookup.code[i] = m_message.textCode[i];
            m_lookup.table[i] = m_message.textKind[i];
            m_lookup.slot[i] = m_message.textTable[i];
        }
        m_lookup.keys = keys;
        // Wrapped once per text: entry messages are drawn at every poll.
        for (int i = 0; i < 4; ++i) {
            int breaks = 0;
            wordWrap(lines[i], breaks);
            m_lookup.lines[i] = lines[i];
            m_lookup.breaks[i] = breaks;
        }
        m_lookup.valid = true;
    }
    QString lines[4] = {m_lookup.lines[0], m_lookup.lines[1], m_lookup.lines[2], m_lookup.lines[3]};

    if (!m_lookup.keys.isEmpty()) {
        enableButtons(m_lookup.keys);
    } else {
        for (int i = 1; i <= kKeyButtons; ++i) {
            m_keyCodes[i - 1] = 1;
            button(static_cast<KeyButton>(i))->setText(QString());
        }
        ButtonInc->hide();
        ButtonDec->hide();
        ButtonSave->hide();
        ButtonConfirm->hide();
    }

    const QFontMetrics fm(lblText->font());
    const int lineHeight = fm.height() + fm.leading();
    int blockHeights[4];
    for (int i = 0; i < 4; ++i)
        blockHeights[i] = (m_lookup.breaks[i] + 1) * lineHeight;

    const int type = m_message.valueType;
    const int xs[4] = {S(200), S(335), S(470), S(605)};
    int valueRowY = -1;
    if (type == 0) {
        lblText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        for (int i = 0; i < kValueFields; ++i)
            lnReturn[i]->move(xs[i], S(210));
        lblUmis->move(xs[3], S(210));
    } else if (type == 1) {
        lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Each value beside the line that names it, on the middle of it.
        const int centring = (lineHeight - lnReturn[0]->height()) / 2;
        for (int i = 0; i < kValueFields; ++i)
            lnReturn[i]->move(S(5), blockHeights[0] + i * lineHeight + centring);
        const QString indent(30, QLatin1Char(' '));
        for (int i = 1; i < 4; ++i)
            lines[i].prepend(indent);
    } else {
        lblText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        valueRowY = blockHeights[0] + blockHeights[1] + blockHeights[2] + blockHeights[3];
    }

    if (m_title.isEmpty()) {
        for (const QString& line : m_lookup.lines) {
            if (!line.simplified().isEmpty()) {
                lblMarca->setText(line.simplified());
                break;
            }
        }
    }

    const QString text = lines[0] + QLatin1Char('\n') + lines[1] + QLatin1Char('\n') + lines[2] + QLatin1Char('\n')
                         + lines[3] + QLatin1Char('\n');
    if (lblText->text() != text)
        lblText->setText(text);

    if (type <= 5) {
        float values[kValueFields];
        fieldValues(m_message, values);
        const int digits = type == 1 ? m_message.unitCode : m_message.decimals;
        for (int i = 0; i < kValueFields; ++i) {
            if (showsValue(type, i)) {
                lnReturn[i]->setText(formatValue(type, values[i], digits));
                lnReturn[i]->show();
                m_lastValues[i] = values[i];
            } else {
                lnReturn[i]->setText(QStringLiteral("----"));
                lnReturn[i]->hide();
            }
        }
        if (showsUnit(type)) {
            lblUmis->setText(cachedUnitText(m_message.unitCode));
            lblUmis->show();
        } else {
            lblUmis->hide();
        }
    }
    if (valueRowY >= 0)
        layOutValueRow(valueRowY);

    showEntry();
}

// The row under the text: the values shown, left to right, and the unit
// beside the last of them, the whole row centred. Fields at fixed places
// left the unit far from a lone value, and a row with one value off centre.
void TActivationForm::layOutValueRow(int y)
{
    QList<TLineEdit*> row;
    for (TLineEdit* f : lnReturn) {
        if (!f->isHidden())
            row.append(f);
    }
    const bool unit = !lblUmis->isHidden();
    const int valueGap = S(40);
    const int unitGap = S(10);
    int width = 0;
    for (TLineEdit* f : row)
        width += f->width() + (f == row.first() ? 0 : valueGap);
    if (unit)
        width += lblUmis->width() + (row.isEmpty() ? 0 : unitGap);
    int x = qMax(0, (lblText->width() - width) / 2);
    for (TLineEdit* f : row) {
        f->move(x, y);
        x += f->width() + valueGap;
    }
    if (unit)
        lblUmis->move(row.isEmpty() ? x : x - valueGap + unitGap, y);
}

void TActivationForm::showEntry()
{
    switch (m_message.kind) {
    case 2:
        if (m_message.base != kStringAnswerBase) {
            hideInput();
            ButtonInc->show();
            ButtonDec->show();
            ButtonConfirm->show();
            m_keyCodes[KeyConfirm - 1] = kEntryConfirmCode;
            const bool hex = m_message.base == 16;
            m_entryBase = hex ? 16 : 10;
            for (TLineEdit* f : lnPar)
                f->setMaxLength(hex ? 2 : 1);
            const int n = m_message.entryLength;
            if (n >= 1 && n <= kEntryFields) {
                for (int i = 0; i < kEntryFields; ++i)
                    lnPar[i]->setVisible(i < n);
                alignInputText();
            }
            for (int i = 0; i < kEntryFields; ++i)
                setBackground(lnPar[i], i == m_message.entryCount ? kEntryAsked : kEntryIdle);
        } else {
            lnInputString->setMaxLength(qMax(1, static_cast<int>(m_message.entryLength)));
            lnInputString->show();
            lnInputString->setFocus();
            if (m_keyboardTextPending) {
                m_keyboardTextPending = false;
                Button1_clicked(QString());
            }
        }
        break;
    case 3:
        hideInput();
        break;
    case 0:
        for (TLineEdit* f : lnPar)
            f->hide();
        alignInputText();
        break;
    default:
        break;
    }
}

void TActivationForm::alignInputText()
{
    int hidden = 0;
    for (TLineEdit* f : lnPar)
        hidden += f->isHidden() ? 1 : 0;
    int before = 0;
    for (TLineEdit* f : lnPar) {
        if (f->isHidden())
            continue;
        f->move(S(before * 110) + S(hidden * 60) + S(30), f->y());
        ++before;
    }
}

// ---------------------------------------------------------------------------
// Buttons

void TActivationForm::sendKey(int code)
{
    if (m_kvom)
        m_kvom->pulsanteAttivazione(static_cast<unsigned int>(code));
}

void TActivationForm::endActivation(int result, bool sendKeyOne)
{
    // Left while the module does not answer: it has heard no end.
    if (m_silent && m_answered)
        m_endUnconfirmed = true;
    if (sendKeyOne)
        sendKey(1);
    m_startWait->stop();
    m_cancelWait->stop();
    m_cancelPending = false;
    TimerUpdate->stop();
    if (m_kvom)
        m_kvom->stopAttivazione();
    clearActivationFlag();
    done(result);
}

void TActivationForm::Button1_clicked(QString)
{
    m_otherKeySent = true;
    if (m_keyCodes[KeyConfirm - 1] == 1) {
        endActivation(0, m_message.kind == 1);
        return;
    }
    TimerUpdateRx->start(kRedrawMs);
    showWaiting();
    for (TLineEdit* f : lnReturn)
        f->hide();
    lblUmis->hide();

    if (m_message.kind == 2 && m_message.base != kStringAnswerBase) {
        const int index = m_message.entryCount;
        if (index < m_message.entryLength) {
            int value = 0;
            if (index < kEntryFields)
                value = lnPar[index]->text().toInt(nullptr, m_entryBase);
            for (int& c : m_lastTextCodes)
                c = 0xFFFF;
            sendKey(value);
        } else {
            sendKey(m_keyCodes[KeyConfirm - 1]);
        }
    } else if (m_message.kind == 2) {
        QString answer = lnInputString->text();
        while (answer.size() < m_message.entryLength)
            answer += QChar(kStringPad);
        m_stringAnswer = answer;
        m_storedEntryIndex = 0;
        if (m_kvom) {
            m_kvom->inviaBufferAttivazione(answer);
            m_stringAnswerSent = true;
        }
        hideInput();
        lnInputString->clear();
    } else if (m_message.kind == 1) {
        sendKey(m_keyCodes[KeyConfirm - 1]);
    }
}

void TActivationForm::hideInput()
{
    // A hidden field that keeps the focus would take the next keys: the
    // message after a string answer is answered by the dialog's keys.
    const bool hadFocus = lnInputString->hasFocus();
    lnInputString->hide();
    if (hadFocus || focusWidget() == lnInputString)
        setFocus();
}

void TActivationForm::Button2_clicked(QString)
{
    const int code = m_keyCodes[KeyCancel - 1];
    m_cancelled = true;
    // A module that does not answer would not take its key either: the
    // mechanic who cancels then ends the dialog here. So does a second
    // cancel while the module still shows the message the first went to.
    if (code != 1 && !m_silent && !m_cancelPending) {
        sendKey(code);
        m_cancelPending = true;
        for (int i = 0; i < 4; ++i)
            m_cancelCodes[i] = m_message.textCode[i];
        m_cancelWait->start(kCancelTakenMs);
        return;
    }
    // A key the module's message waits for goes with the end, unless the
    // module was sent its cancel: then nothing more, lest it take a yes.
    endActivation(0, m_message.kind == 1 && (code == 1 || m_silent) && !m_cancelPending);
}

bool TActivationForm::cancelTakenBy(const TMessage& message) const
{
    for (int i = 0; i < 4; ++i) {
        if (message.textCode[i] != m_cancelCodes[i])
            return true;
    }
    return false;
}

// The module kept the message the cancel went to: it does not take the
// cancel, and the dialog ends by stopping the activation itself.
void TActivationForm::cancelNotTaken()
{
    if (!m_cancelPending || isHidden())
        return;
    endActivation(0, false);
}

void TActivationForm::leave()
{
    if (isHidden() && !m_startWait->isActive())
        return;
    endActivation(kResultClosed, false);
}

void TActivationForm::stepEntry(int delta)
{
    const int index = m_message.entryCount;
    // Seven fields: a module asking for a later one gets no change.
    if (index >= m_message.entryLength || index >= kEntryFields)
        return;
    TLineEdit* field = lnPar[index];
    int value = field->text().toInt(nullptr, m_entryBase);
    if (delta > 0) {
        if (value > 254)
            return;
        ++value;
    } else {
        if (value < 1)
            return;
        --value;
    }
    field->setText(QString::number(value, m_entryBase).left(field->maxLength()));
}

void TActivationForm::ButtonInc_clicked(QString)
{
    m_otherKeySent = true;
    if (m_message.kind != 2) {
        if (m_keyCodes[KeyIncrement - 1] != 1)
            sendKey(m_keyCodes[KeyIncrement - 1]);
        return;
    }
    stepEntry(1);
}

void TActivationForm::ButtonDec_clicked(QString)
{
    m_otherKeySent = true;
    if (m_message.kind != 2) {
        if (m_keyCodes[KeyDecrement - 1] != 1)
            sendKey(m_keyCodes[KeyDecrement - 1]);
        return;
    }
    stepEntry(-1);
}

void TActivationForm::ButtonSave_clicked(QString)
{
    m_otherKeySent = true;
    sendKey(m_keyCodes[KeySave - 1]);
}

void TActivationForm::TimerUpdateRxVal_timeout()
{
    TimerUpdateRx->stop();
    for (double& v : m_lastValues)
        v = kRedrawValue;
    for (int& c : m_lastTextCodes)
        c = 0;
}

// ---------------------------------------------------------------------------
// Keys, pointer, size, close

void TActivationForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

void TActivationForm::clickIfShown(TButtonImage* b)
{
    if (notHidden(b))
        b->Click();
}

void TActivationForm::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    const int key = event->key();
    switch (key) {
    case Qt::Key_Escape:
        clickIfShown(ButtonCancel);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        clickIfShown(ButtonConfirm);
        return;
    case Qt::Key_Up:
        clickIfShown(ButtonInc);
        return;
    case Qt::Key_Down:
        clickIfShown(ButtonDec);
        return;
    default:
        break;
    }
    if (key < Qt::Key_F1 || key > Qt::Key_F12)
        return;
    const QString label = QStringLiteral("f%1").arg(key - Qt::Key_F1 + 1);
    for (TButtonImage* b : {ButtonConfirm, ButtonCancel, ButtonSave, ButtonInc, ButtonDec}) {
        if (notHidden(b) && b->text().toLower() == label) {
            b->Click();
            return;
        }
    }
    if (key != Qt::Key_F11)
        return;
    if (m_stopKey)
        emit stopAsked();
    else
        clickIfShown(ButtonSave);
}

// Dragging by the title strip, as every box of the tester.
bool TActivationForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lnInputString && event->type() == QEvent::KeyRelease) {
        keyReleaseEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return TMessageBox::eventFilter(watched, event);
}

void TActivationForm::mousePressEvent(QMouseEvent* event)
{
    TMessageBox::mousePressEvent(event);
}

void TActivationForm::mouseMoveEvent(QMouseEvent* event)
{
    TMessageBox::mouseMoveEvent(event);
}

void TActivationForm::mouseReleaseEvent(QMouseEvent* event)
{
    TMessageBox::mouseReleaseEvent(event);
}

void TActivationForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!lblIcons)
        return;  // still being built
    const int W = width();
    const int H = height();
    lblMarca->setGeometry(0, 0, W, S(40));
    lblPulsante->setGeometry(0, H - S(80), W, S(80));
    lblIcons->setGeometry(0, S(40), W, H - S(120));
    lblText->setGeometry(0, S(43), W, lblIcons->height() - S(43));
}

void TActivationForm::closeEvent(QCloseEvent* event)
{
    if (m_silent && m_answered)
        m_endUnconfirmed = true;
    hide();
    m_startWait->stop();
    m_cancelWait->stop();
    m_cancelPending = false;
    TimerUpdate->stop();
    TMessage message;
    if (m_kvom && m_kvom->valoreNewMessage(message))
        m_kvom->stopAttivazione();
    clearActivationFlag();
    event->accept();
}
