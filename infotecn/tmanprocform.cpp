#include "infotecn/tmanprocform.h"

#include "core/globals.h"
#include "core/installedfile.h"
#include "core/offthread.h"
#include "core/runstate.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "link/kvomcodes.h"
#include "link/kvomerrortext.h"
#include "link/leggikvom1.h"
#include "services/manualpage.h"
#include "services/tprogressivepage.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "shell/servicefunctionrun.h"
#include "widgets/messageboxes.h"
#include "widgets/style_types.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/ttextedit.h"
#include "widgets/widgetlook.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const char kDescription[] = "/manproc_configuration.xml";
const char kCloseRequest[] = "requestActionEventToMainFormTimed(onManualProcForm_requestToClose,false);";

QString tr_(const QString& italian)
{
    return TTranslator::getInstance()->getTranslation(italian);
}

int S(int value)
{
    return CalculateScale(static_cast<float>(value), scalefactory);
}

const QString kWaitText = QStringLiteral("Caricamento dati\nin corso...");

} // namespace

TManualProcForm::TManualProcForm(QWidget* parent, const QByteArray& pluginDirectory)
    : QGenericForm(parent, "ManualProcForm", QString::fromLatin1(pluginDirectory))
{
    buildScreen();
    linkState = kPortNotOpened;
    languageChange();
}

TManualProcForm::~TManualProcForm()
{
    // An unpack still running writes its page after this: it removes the
    // page itself once it sees the form gone.
    m_gone->store(true);
    // Destroyed without a leave (a script's close, the program's end): a
    // service run waiting on the procedure must not wait for good.
    endUnanswered();
    removeUnpackedPage();
}

// ---------------------------------------------------------------------------
// Construction and texts

void TManualProcForm::buildScreen()
{
    // The form covers the main window with the style's background; the
    // frame's picture, when there is one, lies on it.
    QPalette own = palette();
    own.setColor(QPalette::Window, widgetlook::style().colorBackground1);
    setPalette(own);
    setAutoFillBackground(true);

    frmMainFrame = new QFrame(this);
    frmMainFrame->setObjectName(QStringLiteral("frmMainFrame"));
    frmMainFrame->setGeometry(0, 0, S(580), S(580));
    frmMainFrame->setFocusPolicy(Qt::StrongFocus);
    const QPixmap background(QPixmap::fromImage(
        installedfile::picture(getDataDirectory() + QLatin1Char('/') + strImagesPath + QStringLiteral("/a_mp-s") + imageType)));
    if (!background.isNull()) {
        QPalette pal = frmMainFrame->palette();
        pal.setBrush(QPalette::Window, QBrush(background));
        frmMainFrame->setPalette(pal);
        frmMainFrame->setAutoFillBackground(true);
    }

    const tStyleSettings& style = widgetlook::style();
    lblDescrizioneImpianto = new TLabel(frmMainFrame, "lblDescrizioneImpianto");
    lblDescrizioneImpianto->setGeometry(S(10), S(55), S(800), S(40));
    widgetlook::applyFont(lblDescrizioneImpianto, QStringLiteral("Arial"), S(14), 75, false);

    lbl_Help = new TLabel(frmMainFrame, "lbl_Help");
    lbl_Help->setGeometry(S(10), S(75), S(800), S(40));
    // The design size comes out too small to read on the small screen: the
    // hint keeps a readable size there.
    int hintSize = S(12);
    while (QFontInfo(widgetlook::font(nullptr, QStringLiteral("Arial"), hintSize, 75, false)).pixelSize() < kHintPixels)
        ++hintSize;
    widgetlook::applyFont(lbl_Help, QStringLiteral("Arial"), hintSize, 75, false);
    QPalette help = lbl_Help->palette();
    help.setColor(QPalette::WindowText, style.colorText);
    lbl_Help->setPalette(help);

    textBrowser = new TTextEdit(frmMainFrame, "textBrowser", getDataDirectory());
    textBrowser->setGeometry(S(5), S(120), S(800), S(450));
    textBrowser->setReadOnly(true);
    textBrowser->setFocusPolicy(Qt::StrongFocus);

    // Stands in the browser's place while a page unpacks.
    lblLoading = new TLabel(frmMainFrame, "lblLoading");
    lblLoading->setAlignment(Qt::AlignCenter);
    widgetlook::applyFont(lblLoading, QStringLiteral("Arial"), S(14), 75, false);
    QPalette loading = lblLoading->palette();
    loading.setColor(QPalette::WindowText, style.colorText);
    lblLoading->setPalette(loading);
    lblLoading->hide();

    TEnviromentList environments;
    QStringList characteristics;
    readUiDescription(QString::fromLatin1(kDescription), &environments, &characteristics);
    readEnvList(&environments, this);
    // The frame is laid out again wherever a script moves or sizes it.
    frmMainFrame->installEventFilter(this);
    executeActionForEvent(QStringLiteral("onPostInstance"), false);
    fitToForm();
}

void TManualProcForm::fitToForm()
{
    if (!frmMainFrame || !textBrowser)
        return;
    // What the form shows of the frame, in the frame's own coordinates.
    const QRect shown = (frmMainFrame->geometry() & rect()).translated(-frmMainFrame->pos());
    if (shown.isEmpty())
        return;
    const int margin = S(5);
    // A widget at its design place, no wider or taller than that part.
    const auto place = [&shown](QWidget* widget, int x, int y, int width, int height) {
        const QRect wanted(shown.left() + x, shown.top() + y, width, height);
        widget->setGeometry(wanted & shown);
    };
    place(lblDescrizioneImpianto, S(10), S(55), std::min(S(800), shown.width() - S(10) - margin), S(40));
    place(lbl_Help, S(10), S(75), std::min(S(800), shown.width() - S(10) - margin), S(40));
    // The page wraps at the browser's width: the browser ends where the
    // screen does, and only a page wider than that scrolls sideways.
    place(textBrowser, margin, S(120), std::min(S(800), shown.width() - 2 * margin),
          std::min(S(450), shown.height() - S(120) - margin));
    if (lblLoading)
        lblLoading->setGeometry(textBrowser->geometry());
}

void TManualProcForm::resizeEvent(QResizeEvent* event)
{
    QGenericForm::resizeEvent(event);
    fitToForm();
}

bool TManualProcForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == frmMainFrame && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        fitToForm();
    return QGenericForm::eventFilter(watched, event);
}

QString TManualProcForm::titleText() const
{
    if (!CommonArea)
        return QString();
    const TCarDatabase& car = CommonArea->carDatabase;
    return descrizioneImpianto(car.iPlantCode) + QStringLiteral(" - ") + car.strEcuTitle1 + QLatin1Char(' ')
           + (car.strEcuTitle2 + QLatin1Char(' ') + car.strEcuText147).toUpper();
}

void TManualProcForm::writeLabels()
{
    lblDescrizioneImpianto->setText(titleText());
    lbl_Help->setText(tr_(QStringLiteral("ESC per tornare al menù precedente")));
}

void TManualProcForm::languageChange()
{
    QGenericForm::languageChange();
    writeLabels();
    // The page read stays where it was; only its language changes.
    if (linkState == 0 && !pageLoading() && !textBrowser->document()->isEmpty())
        m_keptPosition = QPoint(textBrowser->horizontalScrollBar()->value(), textBrowser->verticalScrollBar()->value());
    runPlugin(0);
}

// ---------------------------------------------------------------------------
// The page

QString TManualProcForm::portFailureText(int result)
{
    return TKvomErrorText::text(result, TKvomErrorText::Reader::PortReopen);
}

QString TManualProcForm::languageFolder() const
{
    return strSubDirFiles + getDataDirectory() + QLatin1Char('/') + getLanguageIdAd();
}

QString TManualProcForm::pagePath(const QString& folder, const QString& systemNumber, const QString& variant)
{
    return manualpage::path(folder, systemNumber, variant);
}

void TManualProcForm::runPlugin(int arg)
{
    pageName.clear();
    m_shownPage.clear();
    m_left = false;
    writeLabels();
    if (linkState != kPortNotOpened && linkState != 0)
        return;
    if (linkState == kPortNotOpened) {
        m_portRunArg = arg;
        if (!m_portOpening)
            reopenPort();
        return;
    }
    linkState = arg;
    loadPage();
}

void TManualProcForm::reopenPort()
{
    // A silent module takes half a minute to give up: the wait text stands
    // in the page's place meanwhile, and the form keeps the keys, as while
    // a page unpacks: Escape leaves, F11 reaches the function menu. A box
    // over the screen would hold them all that time.
    m_portOpening = true;
    showWaitText();
    // Without a module thread there is no port to reopen: the module cannot
    // be reached.
    if (CommonArea && CommonArea->pKvomThread)
        CommonArea->pKvomThread->openKvomComportAsync(this, [this](int result) { portReopened(result); });
    else
        portReopened(int(TKvomError::PORT_OPEN));
}

void TManualProcForm::portReopened(int result)
{
    m_portOpening = false;
    showWaitText();
    // Left meanwhile: nothing more is shown or loaded. The module thread the
    // reopening ran on goes with the procedure.
    if (m_left)
        return;
    if (result == 0) {
        linkState = m_portRunArg;
        loadPage();
        return;
    }
    const QString message = portFailureText(result);
    auto box = messagebox::make(this, 550, 0, tr_(QStringLiteral("Attendere prego")),
                                tr_(message.isEmpty() ? kWaitText : message));
    linkState = result;
    // The box is the form's child: a form destroyed while it waits takes it
    // along, and nothing follows it.
    if (messagebox::ask(std::move(box)))
        takeKeys();
}

void TManualProcForm::loadPage()
{
    // An answer still to come belongs to an earlier run: it shows nothing.
    const quint64 serial = ++m_pageSerial;
    // What is left of a page shown before is not wanted any more.
    if (pageDisplay)
        pageDisplay->cancel();
    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase::null;
    const QString folder = languageFolder();
    pageName = pagePath(folder, car.strNumeroSistema, car.strVariante);
    const QString archive = pageName + QStringLiteral(".zip");
    const QString page = pageName + QStringLiteral(".htm");
    if (pageName.isEmpty() || !QFile::exists(archive)) {
        showLoading(false);
        showError(QStringLiteral("FILE NOT FOUND"));
        return;
    }
    // The page of an earlier run (another language or system) goes first,
    // so no more than one unpacked page is ever left behind. The one being
    // unpacked counts as the form's from now on.
    if (m_unpackedPage != page)
        removeUnpackedPage();
    m_unpackedPage = page;
    showLoading(true);
    // A page may unpack to many megabytes: off the GUI thread, the keypad
    // stays live meanwhile.
    const std::shared_ptr<std::atomic<bool>> gone = m_gone;
    offthread::run(
        this,
        [archive, page, gone] {
            PageText result;
            result.unpacked = uncompressFile(archive, page);
            if (result.unpacked && gone->load())
                QFile::remove(page);
            else if (result.unpacked)
                result.read = TTextEdit::readPage(page, &result.text);
            return result;
        },
        [this, serial, page, folder](const PageText& result) { pageUnpacked(serial, page, folder, result); });
}

void TManualProcForm::showLoading(bool on)
{
    m_pageLoading = on;
    showWaitText();
}

void TManualProcForm::showWaitText()
{
    const bool on = !m_left && waiting();
    if (on == m_waitShown)
        return;
    m_waitShown = on;
    if (on) {
        lblLoading->setGeometry(textBrowser->geometry());
        lblLoading->setText(tr_(kWaitText));
        textBrowser->hide();
        lblLoading->show();
    } else {
        lblLoading->hide();
        textBrowser->show();
    }
    // Keys go to the form meanwhile, not to the hidden browser; the browser
    // has them back once it shows.
    takeKeys();
}

QWidget* TManualProcForm::keyWidget() const
{
    return m_waitShown || m_shownPage.isEmpty() ? static_cast<QWidget*>(frmMainFrame) : textBrowser;
}

bool TManualProcForm::inFront() const
{
    if (!isVisible())
        return false;
    // Inside the main window, the shell knows what is in front: a form
    // covered by another (the settings editor opened over the procedure)
    // is not, though it still shows.
    const auto* shell = qobject_cast<const frmMainForm*>(parentWidget());
    return !shell || shell->screenInFront(this);
}

void TManualProcForm::takeKeys()
{
    // The keyboard belongs to the screen in front: work that ends behind
    // another screen (a page unpacked, a port reopened) leaves it where it
    // is. The shell hands it back to the procedure when the procedure comes
    // in front again, and the form takes every key it is given, wherever
    // inside it. A form being left takes nothing.
    if (m_left || !inFront())
        return;
    QWidget* target = keyWidget();
    if (target && !target->hasFocus())
        target->setFocus(Qt::OtherFocusReason);
}

void TManualProcForm::pageUnpacked(quint64 serial, const QString& page, const QString& folder, const PageText& result)
{
    if (serial != m_pageSerial) {
        // Left, or another page asked since: this one shows nothing. A page
        // the form no longer counts as its own would be left behind.
        if (result.unpacked && page != m_unpackedPage)
            QFile::remove(page);
        return;
    }
    showLoading(false);
    const std::optional<QPoint> kept = std::exchange(m_keptPosition, std::nullopt);
    if (!result.unpacked) {
        showError(QStringLiteral("FILE NOT FOUND"));
        return;
    }
    if (!result.read) {
        showError(QStringLiteral("READ FILE ERROR"));
        return;
    }
    textBrowser->setSearchPaths({QFileInfo(folder).absoluteFilePath()});
    // Sized before the page comes in: a size set afterwards would lay the
    // whole page out again at once.
    textBrowser->zoomTo(kPageZoom);
    // A page may be as long as an archive unpacks to, and the view would
    // lay it out whole at once: its first screen now, the rest a piece
    // per turn of the event loop while the form is on screen.
    if (!pageDisplay) {
        pageDisplay = new TProgressivePage(textBrowser);
        pageDisplay->setLongPageLimit();
    }
    const bool onScreen = isVisible();
    pageDisplay->setWanted([this, onScreen] { return !m_left && (!onScreen || isVisible()); });
    pageDisplay->show(result.text);
    if (kept && !kept->isNull()) {
        // The place may lie beyond the first piece.
        pageDisplay->complete();
        textBrowser->horizontalScrollBar()->setValue(kept->x());
        textBrowser->verticalScrollBar()->setValue(kept->y());
    }
    m_shownPage = page;
    takeKeys();
}

void TManualProcForm::showError(const QString& text)
{
    auto box = messagebox::make(this, 450, 0, tr_(QStringLiteral("Attenzione")), tr_(text));
    if (messagebox::ask(std::move(box)))
        takeKeys();
}

void TManualProcForm::removeUnpackedPage()
{
    if (!m_unpackedPage.isEmpty())
        QFile::remove(m_unpackedPage);
    m_unpackedPage.clear();
}

// ---------------------------------------------------------------------------
// Keys and leaving

void TManualProcForm::keyPressEvent(QKeyEvent* event)
{
    // Keys wait for the module's answer to the port reopening, and for the
    // page while it unpacks; the function menu's key is the window's own and
    // goes on to it.
    if (waiting()) {
        if (event->key() == Qt::Key_F11)
            event->ignore();
        else
            event->accept();
        return;
    }
    const int halfWidth = textBrowser->width() / 2;
    const int halfHeight = textBrowser->height() / 2;
    switch (event->key()) {
    case Qt::Key_Left:
        textBrowser->scrollBy(-halfWidth, 0);
        return;
    case Qt::Key_Right:
        textBrowser->scrollBy(halfWidth, 0);
        return;
    case Qt::Key_Up:
        textBrowser->scrollBy(0, -halfHeight);
        return;
    case Qt::Key_Down:
        textBrowser->scrollBy(0, halfHeight);
        return;
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Leaving acts on the release; the press must not reach the main
        // window's keypad cursor under the form.
        event->accept();
        return;
    default:
        QGenericForm::keyPressEvent(event);
    }
}

void TManualProcForm::keyReleaseEvent(QKeyEvent* event)
{
    if (waiting()) {
        // Only Escape acts meanwhile: it leaves, and the port's answer or
        // the page that comes afterwards shows nothing.
        event->accept();
        if (event->key() == Qt::Key_Escape && !event->isAutoRepeat())
            leave();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat())
            leave();
        return;
    default:
        QGenericForm::keyReleaseEvent(event);
    }
}

std::optional<bool> TManualProcForm::askOutcome(const QString& text)
{
    auto box = messagebox::make(this, 450, 1, tr_(QStringLiteral("Attenzione")), tr_(text));
    box->setButtonImage(1, strImagesPath + QStringLiteral("/pnok.png"));
    const std::optional<int> answer = messagebox::ask(std::move(box));
    if (!answer)
        return std::nullopt;
    return *answer == 1;
}

QString TManualProcForm::pageOnScreen() const
{
    if (m_left || m_pageLoading || !isVisible() || !textBrowser->isVisible())
        return QString();
    return m_shownPage;
}

bool TManualProcForm::endScreen(TEndReason reason)
{
    if (reason == TEndReason::Back) {
        leave();
        return true;
    }
    // A service run waiting on this step is ended by its own screen, as
    // its own stop ends it: the run asks, and a run the mechanic keeps
    // keeps its procedure in front, still waiting. Told "not done" here
    // first, the run would go on to its next unit behind the question.
    if (reason != TEndReason::Script && runWaiting())
        return true;
    endUnanswered();
    return true;
}

bool TManualProcForm::runWaiting() const
{
    return !m_left && CommonArea && CommonArea->pFunctionThread;
}

void TManualProcForm::stopWork()
{
    m_left = true;
    m_keptPosition.reset();
    // A page still unpacking, or still coming in, is not shown on a form
    // being left.
    ++m_pageSerial;
    if (pageDisplay)
        pageDisplay->cancel();
    showWaitText();
}

void TManualProcForm::endUnanswered()
{
    if (m_left)
        return;
    stopWork();
    TServiceFunctionRun* functionThread = CommonArea ? CommonArea->pFunctionThread : nullptr;
    if (!functionThread)
        return;
    iResultSistemFunction = 0;
    strResultFunction = tr_(QStringLiteral("NOT OK"));
    functionThread->manualProcedureNotDone();
}

void TManualProcForm::leave()
{
    // One leave per run: a second key before the shell closes the form
    // must not restart the service function again.
    if (m_left)
        return;
    stopWork();
    showLoading(false);
    TServiceFunctionRun* functionThread = CommonArea ? CommonArea->pFunctionThread : nullptr;
    if (functionThread) {
        iResultSistemFunction = 1;
        strResultFunction = tr_(QStringLiteral("OK"));
    } else if (iStepFunction != 0) {
        // A form destroyed while a question waits leaves nothing written.
        const std::optional<bool> done = askOutcome(QStringLiteral("L'operazione è\nandata a buon\nfine?"));
        if (!done)
            return;
        bool goOn = true;
        if (!*done && blMultiSelInFunction) {
            const std::optional<bool> next =
                askOutcome(QStringLiteral("Return per proseguire\n Esc per tornare al menù precedente"));
            if (!next)
                return;
            goOn = *next;
        }
        strResultFunction = *done ? tr_(QStringLiteral("OK")) : tr_(QStringLiteral("NOT OK"));
        iResultSistemFunction = *done || goOn ? 1 : 0;
    }

    auto box = messagebox::make(this, 450, 4, tr_(QStringLiteral("Attendere prego")), tr_(kWaitText));
    box->show();
    textBrowser->hide();
    lblDescrizioneImpianto->hide();
    lbl_Help->hide();
    box->repaint();

    executeAction(QString::fromLatin1(kCloseRequest));
    // The close request may have ended the thread.
    functionThread = CommonArea ? CommonArea->pFunctionThread : nullptr;
    if (functionThread)
        functionThread->restartAfterManualProcedure();
}
