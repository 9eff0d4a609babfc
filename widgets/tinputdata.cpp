/*
 * Builds a modal input dialog at fixed, scaled positions and turns each way of closing it into a
 * result code plus an outcome kept for the caller. The ways out meet in done(): the OK slot
 * records its values and raises m_confirming first, and a close without that flag is recorded as
 * cancelled. Return acts on its release, which an event filter on the field brings to the dialog,
 * while Escape acts on its press. Showing the dialog again clears the outcome but not the field,
 * so the outcome must be read before the next show.
 */
#include "widgets/tinputdata.h"

#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "core/globals.h"
#include "widgets/style_types.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/widgetlook.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace {
constexpr int kSmallWidth = 350;
constexpr int kSmallHeight = 200;
constexpr int kInputLargeWidth = 750;
constexpr int kInputLargeHeight = 507;
constexpr int kTitleBand = 20;
}

TInputData::TInputData(QWidget* parent, const char* name, Qt::WindowFlags flags, const QString& message, bool small)
    : QDialog(parent, flags)
    , m_message(message)
    , m_width(small ? kSmallWidth : kInputLargeWidth)
    , m_height(small ? kSmallHeight : kInputLargeHeight)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(true);
    // Sizes stay in design units until this one scaling, so margins are subtracted before it:
    // S(m_width - 40) from S(20) leaves 20 units on either side.
    auto S = [](int v) { return CalculateScale(static_cast<float>(v), scalefactory); };

    btnOk = new TButtonImage(this, strImagesPath + QStringLiteral("/pok.png"), 4, "btnOk");
    btnCancel = new TButtonImage(this, strImagesPath + QStringLiteral("/pa.png"), 4, "btnCancel");
    // In the small dialog, 200 units high, a top of 410 lies below the visible area; the buttons
    // still exist there, and the key handlers click them.
    btnOk->setGeometry(S(325), S(410), S(80), S(65));
    btnCancel->setGeometry(S(650), S(410), S(80), S(65));

    lblText = new QLabel(this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setGeometry(S(20), S(160), S(m_width - 40), S(30));
    widgetlook::applyFont(lblText, QStringLiteral("Arial"), S(18), 75, false);
    styleLabel(lblText);

    // Without a message the label is never made and lblMessage stays null, which later uses have
    // to test.
    if (!message.isEmpty()) {
        lblMessage = new TLabel(this, "lblMessage");
        lblMessage->setGeometry(S(20), S(30), S(m_width - 40), S(80));
        widgetlook::applyFont(lblMessage, QStringLiteral("Arial"), S(16), 50, false);
        lblMessage->setWordWrap(true);
        styleLabel(lblMessage);
    }

    lnedData = new QLineEdit(this);
    lnedData->setObjectName(QStringLiteral("lnedData"));
    lnedData->setMaxLength(kMaxLength);
    if (small)
        lnedData->setGeometry(S(40), S(100), S(m_width - 100), S(50));
    else
        lnedData->setGeometry(S(20), S(200), S(m_width - 100), S(70));
    widgetlook::applyFont(lnedData, QStringLiteral("Arial"), S(18), 75, false);
    // The field keeps the release of Return to itself; the dialog needs it.
    lnedData->installEventFilter(this);
    lnedData->setFocus();

    // The size must be final before centring and before the background is painted to fit it. The
    // two virtual calls below run this class's versions even when a derived class overrides them,
    // as its part is not built yet.
    resize(minimumSizeHint().expandedTo(QSize(S(m_width), S(m_height))));
    moveCenterParentWidget(false);
    paintBackground();
    languageChange();

    connect(btnOk, &TButtonImage::btnPressedX, this, &TInputData::btnOk_clicked);
    connect(btnCancel, &TButtonImage::btnPressedX, this, &TInputData::btnCancel_clicked);
}

TInputData::~TInputData() = default;

void TInputData::styleLabel(QLabel* label)
{
    const tStyleSettings& style = widgetlook::style();
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, style.colorText);
    // A white first gradient colour selects the alternative background colour for the label's
    // fill.
    pal.setColor(QPalette::Window,
                 style.colorGradient1 == QColor(255, 255, 255) ? style.colorBackground1 : style.colorBackground);
    label->setPalette(pal);
    label->setAutoFillBackground(true);
    label->setAlignment(Qt::AlignCenter);
}

void TInputData::paintBackground()
{
    // At least one pixel each way, because a painter cannot work on a null pixmap.
    QPixmap background(size().expandedTo(QSize(1, 1)));
    background.fill(Qt::black);
    // Without the ini file the style paints with the values it was constructed with.
    tStyleSettings style;
    const QString file = strConfigurationDirectory + QStringLiteral("/style.ini");
    if (QFile::exists(file)) {
        TIniFiles ini(file, false);
        style.load(&ini);
    }
    QPainter painter(&background);
    // The band is in design units like the rest of the dialog: unscaled it
    // would reach under the message panel.
    const int band = CalculateScale(static_cast<float>(kTitleBand), scalefactory);
    const QRect title(0, 0, background.width(), band);
    style.paint(&painter, &title, eStyleMiniTitle);
    const QRect rest(0, band, background.width(), background.height() - band);
    style.paint(&painter, &rest, eStyleTextFrame);
    painter.end();
    QPalette pal = palette();
    // A brush repeats its pixmap, so a dialog enlarged after construction would show this picture
    // tiled.
    pal.setBrush(QPalette::Window, QBrush(background));
    setPalette(pal);
    setAutoFillBackground(true);
}

void TInputData::languageChange()
{
    TTranslator* tr = TTranslator::getInstance();
    setWindowTitle(QString());
    btnOk->setText(tr->getTranslation(QString()));
    btnCancel->setText(tr->getTranslation(QString()));
    // Starts from the constructor's message, so a text shown through setString() is replaced when
    // this runs again.
    if (lblMessage)
        lblMessage->setText(tr->getTranslation(m_message));
}

QString TInputData::getString() const
{
    // The field as it stands now; text() is the copy taken when the dialog closed.
    return lnedData->text();
}

void TInputData::setString(const QString& text)
{
    if (lblMessage)
        lblMessage->setText(text);
    lnedData->clear();
}

void TInputData::setStringValue(const QString& text)
{
    // The field's length limit cuts a longer text to ten characters. For "12345" the cursor goes
    // to 5, then back to 4.
    lnedData->setText(text);
    lnedData->end(false);
    lnedData->cursorBackward(false, 1);
}

void TInputData::moveCenterParentWidget(bool byAncestors)
{
    widgetlook::moveToCentre(this, byAncestors);
}

void TInputData::btnOk_clicked(QString)
{
    m_text = lnedData->text();
    bool ok = false;
    // Ten digits can exceed an int: "9999999999" fails like "12a" or an empty field, giving result
    // 0 and isNumber() false, with the typed text kept.
    const int value = m_text.toInt(&ok, 10);
    m_isNumber = ok;
    m_cancelled = false;
    m_confirming = true;
    // QDialog reads 1 as Accepted and 0 as Rejected, so its accepted() and rejected() signals
    // follow the typed number, not the button. The outcome is stored beforehand so that slots run
    // by done() can read it.
    done(ok ? value : 0);
    // Lowered again so that the next close counts as a cancel unless OK is pressed.
    m_confirming = false;
}

void TInputData::btnCancel_clicked(QString)
{
    done(-1);
}

void TInputData::done(int result)
{
    // Anything but OK (Cancel, Esc, closing the window) confirms no value.
    if (!m_confirming) {
        // Closing the window comes through QDialog::reject() with result 0, not the -1 of the
        // Cancel button, so callers need wasCancelled() to recognise it.
        m_text = lnedData->text();
        m_isNumber = false;
        m_cancelled = true;
    }
    QDialog::done(result);
}

void TInputData::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Kept from QDialog, which would click a default button on the press; confirming waits for
        // the release.
        event->ignore();
        break;
    case Qt::Key_Escape:
        event->accept();
        // With Cancel explicitly hidden, Escape is swallowed and the dialog stays open.
        if (!btnCancel->isHidden())
            btnCancel->Click();
        break;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TInputData::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        btnOk->Click();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

bool TInputData::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lnedData && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Called directly, and the event then stopped, so one release confirms once whether
            // the field or the dialog has the focus.
            keyReleaseEvent(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TInputData::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A reused dialog must not report its previous run. The field is left alone, so a value set
    // before exec() survives.
    m_cancelled = false;
    m_isNumber = false;
    m_text.clear();
    lnedData->cursorBackward(false, 1);
}
