/*
 * Shows the technical pages of a car in six browsers on a form driven by textual actions and
 * events. runPlugin reads the record tables, raises onRunPlugin and sends switchToPage and
 * showSelection through executeAction; runPage then calls the page's handler, which settles on a
 * record, works out a document path and hands it to the page's browser. The choice boxes wait for
 * the user, and the form may be destroyed meanwhile, so kFormGone has to be passed up before a
 * member is touched. Pages built during a visit are listed in generatedPages and removed when the
 * visit ends or the form goes.
 */
#include "infotecn/tinfotecnform.h"

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "core/ttavixlogger.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "link/leggikvom1.h"
#include "services/reportview.h"
#include "services/tcreatehtml.h"
#include "services/ttextbrowsermap.h"
#include "shell/commonarea.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

#include <optional>

namespace {

// The pages in their numbers' order: browser name, geometry (800x600
// design units), the word of their navigation events.
struct InfotecnPageRow
{
    const char* browser;
    int x, y, width, height;
    const char* word;
};

// initCommon indexes this by page number, so a row out of place would give a page another page's
// browser name and geometry.
const InfotecnPageRow kInfotecnPages[TInfotecnForm::PageCount] = {
    {"textBrowserDatiGen", 5, 10, 790, 580, "GeneralData"},
    {"textBrowserManut", 5, 10, 790, 580, "OrdinaryMaintenance"},
    {"textBrowserCinghie", 5, 100, 790, 580, "Distribution"},
    {"textBrowserSchemi", 5, 100, 790, 580, "GeneralSheets"},
    {"textBrowserPelvamo", 5, 100, 790, 580, "DefectiveState"},
    {"textBrowserDatiTpm", 5, 10, 790, 580, "TpmData"},
};

// The browsers are built in this order of pages.
constexpr int kInfotecnBuildOrder[TInfotecnForm::PageCount] = {0, 5, 1, 2, 3, 4};

// Raised by readTables when there is no shared area or the car's iTechInfoRefB is negative; no
// table is read then.
const char* const kInfotecnDisabledEvents[] = {"onGeneralDataDisabled", "onTpmDataDisabled",
                                               "onOrdinaryMaintenanceDisabled", "onDistributionDisabled",
                                               "onGeneralSheetsDisabled"};

// A document folder names one folder below its kind's: anything that could
// climb out of it counts as missing.
bool infotecnSafeName(const QString& name)
{
    // Either kind of slash or a ".." anywhere refuses the name, so "12/34" and "a..b" both fail.
    // An empty name passes.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QLatin1String(".."));
}

QString infotecnKindFolder(int page)
{
    switch (page) {
    case TInfotecnForm::PageGeneralData:
        return QStringLiteral("datigene");
    case TInfotecnForm::PageMaintenance:
        return QStringLiteral("manutenz");
    default:
        // PageTpms lands here; goTechPage, the caller, passes no page beyond the three.
        return QStringLiteral("datitpm");
    }
}

} // namespace

TInfotecnForm::TInfotecnForm(QWidget* parent, const QByteArray& pluginDirectory)
    : QGenericForm(parent, "InfotecnForm", QString::fromLatin1(pluginDirectory))
{
    setFocusPolicy(Qt::StrongFocus);
    // With no record chosen yet, goTechPage has nothing to reuse and must ask.
    m_chosenRecord.fill(kNoRecord);
    initCommon();
    // Created stopped: readTables starts it and endScreen stops it.
    timerUpdateErrori = new QTimer(this);
    timerUpdateErrori->setObjectName(QStringLiteral("timerUpdateErrori"));
    timerUpdateErrori->setInterval(kErrorPollMs);
    connect(timerUpdateErrori, &QTimer::timeout, this, &TInfotecnForm::timerUpdateErrori_timeout);

    using Slot = void (TInfotecnForm::*)(bool);
    // Copies the browser pointers, so initCommon must have set them by now.
    const struct
    {
        TTextBrowserMap* browser;
        Slot forward;
        Slot backward;
    } links[] = {
        {textBrowserDatiGen, &TInfotecnForm::datiGenForward, &TInfotecnForm::datiGenBackward},
        {textBrowserManut, &TInfotecnForm::manutForward, &TInfotecnForm::manutBackward},
        {textBrowserCinghie, &TInfotecnForm::cinghieForward, &TInfotecnForm::cinghieBackward},
        {textBrowserSchemi, &TInfotecnForm::schemiForward, &TInfotecnForm::schemiBackward},
        {textBrowserPelvaro, &TInfotecnForm::textBrowserPelvaro_Forward, &TInfotecnForm::textBrowserPelvaro_Backward},
        {textBrowserDatiTpm, &TInfotecnForm::datiTpmForward, &TInfotecnForm::datiTpmBackward},
    };
    for (const auto& l : links) {
        connect(l.browser, &QTextBrowser::forwardAvailable, this, l.forward);
        connect(l.browser, &QTextBrowser::backwardAvailable, this, l.backward);
    }
    languageChange();
}

namespace {
// The longest page whose columns are fitted to the screen once it is whole.
constexpr int kFittedPageChars = 16 * 1024;
} // namespace

// A form taken away without its own way out (the function menu's "Inizio")
// leaves no page of its visit behind either.
TInfotecnForm::~TInfotecnForm()
{
    // The browsers are children of the frame and still alive here, since the QWidget destructor
    // deletes them later; their pages can still be cleared.
    removeVisitPages();
}

void TInfotecnForm::initCommon()
{
    frmMainFrame = new QFrame(this);
    frmMainFrame->setObjectName(QStringLiteral("frmMainFrame"));
    frmMainFrame->setGeometry(0, 0, CalculateScale(580, scalefactory), CalculateScale(580, scalefactory));
    for (const int page : kInfotecnBuildOrder) {
        const InfotecnPageRow& row = kInfotecnPages[page];
        auto* b = new TTextBrowserMap(frmMainFrame, row.browser);
        b->setGeometry(CalculateScale(row.x, scalefactory), CalculateScale(row.y, scalefactory),
                       CalculateScale(row.width, scalefactory), CalculateScale(row.height, scalefactory));
        // Stored by page number, not by build order, so that browser() and the named pointers
        // below can index it directly.
        m_browsers[size_t(page)] = b;
        // The built pages give their columns shares of a printed page, which
        // on this screen cut a word such as "serraggio" across lines; once a
        // page is whole its tables size their columns by what they hold.
        // Long pages keep their shares: laying a long table out again would
        // hold the screen for as long as the page took to come in.
        connect(b, &TTextBrowserMap::pageComplete, b, [b] {
            // A page of 16384 characters is still fitted, one of 16385 keeps its shares. The
            // browser is also the connection's context, so the captured pointer is not used after
            // the browser is gone.
            if (b->document()->characterCount() <= kFittedPageChars)
                fitPageToNarrowView(b->document(), 1.0);
        });
    }
    textBrowserDatiGen = m_browsers[PageGeneralData];
    textBrowserManut = m_browsers[PageMaintenance];
    textBrowserCinghie = m_browsers[PageBelts];
    textBrowserSchemi = m_browsers[PageSchemes];
    textBrowserPelvaro = m_browsers[PageRepair];
    textBrowserDatiTpm = m_browsers[PageTpms];

    // A missing or damaged description leaves the form without bars; the
    // pages still work through runPlugin.
    TEnviromentList environments;
    QStringList characteristics;
    readUiDescription(QStringLiteral("/infotecn_configuration.xml"), &environments, &characteristics);
    readEnvList(&environments, this);
    executeActionForEvent(QStringLiteral("onPostInstance"));
}

TTextBrowserMap* TInfotecnForm::browser(int page) const
{
    // An action's argument can be out of range: showSelection(9) gets null here and does nothing.
    return page >= 0 && page < PageCount ? m_browsers[size_t(page)] : nullptr;
}

// ---- Running ---------------------------------------------------------------

void TInfotecnForm::runPlugin(int page)
{
    // A new run opens a new visit, so leave, endScreen and pageOnScreen work again after an
    // earlier end.
    m_ended = false;
    // Kept before the early return below, because rerunInNewLanguage starts from the page asked
    // for last.
    lastPluginPage = page;
    // pluginLoaded is -1 when the tables have to be read, as after a language change. Once they
    // are loaded, only the belts page goes through the whole run again.
    if (pluginLoaded != -1 && page != PageBelts)
        return;
    // readTables has already told the user. Its box may have outlasted the form, so nothing may
    // follow here.
    if (!readTables())
        return;
    executeActionForEvent(QStringLiteral("onRunPlugin"));
    countView(ZOR_START);
    // The switch comes first: it sets currentPage and shows the browser, and showSelection then
    // builds the page only if that browser is empty.
    executeAction(QStringLiteral("switchToPage(%1)").arg(page));
    executeAction(QStringLiteral("showSelection(%1)").arg(page));
}

bool TInfotecnForm::readTables()
{
    // The link is polled from here on, also for a car without records.
    timerUpdateErrori->start();
    // Set before the reading, so a failed read counts as loaded too: until languageChange puts -1
    // back, runPlugin returns early for the pages other than the belts.
    pluginLoaded = 1;
    if (!CommonArea || CommonArea->carDatabase.iTechInfoRefB < 0) {
        for (const char* event : kInfotecnDisabledEvents)
            executeActionForEvent(QLatin1String(event));
        // True lets runPlugin go on to onRunPlugin and the page, with the tables left as they
        // were.
        return true;
    }
    const QString folder = recordFolder(CommonArea->carDatabase.strCategoria);
    const QString id = carId();
    const struct
    {
        int kind;
        QList<techdata::Record>* table;
        const char* missing;
    } files[] = {
        {techdata::GeneralData, &recordsDatiGen, "File dati generali inesistente\n CONTATTARE SERVICE"},
        {techdata::TpmsData, &recordsDatiTpm, "File dati generali inesistente\n CONTATTARE SERVICE"},
        {techdata::OrdinaryMaintenance, &recordsManut, "File manutenzione ordinaria inesistente\n CONTATTARE SERVICE"},
    };
    for (const auto& f : files) {
        // An unknown category gives an empty folder. The path then stays empty too, as a bare file
        // name would be looked up in the working directory.
        const QString path = folder.isEmpty() ? QString() : folder + techdata::fileName(f.kind);
        if (!techdata::readRecords(path, id, kTechRecords, f.table)) {
            auto box = messagebox::make(this, 550, 0, translated("ERRORE"), translated(f.missing));
            box->setObjectName(QStringLiteral("mbInfotecnError"));
            // The answer does not matter, but the form may be gone once the box closes; only a
            // plain return follows.
            static_cast<void>(messagebox::ask(std::move(box)));
            return false;
        }
    }
    return true;
}

// The answer ends in a slash because readTables appends the file name directly. Cars and trucks
// have a folder for each product, motorcycles a single one, and another category gives an empty
// string.
QString TInfotecnForm::recordFolder(const QString& kind)
{
    if (kind == QLatin1String("auto"))
        return strSubDirFiles + QStringLiteral("plugins/veicoli/auto/db_autod") + strDirDbProduct + QLatin1Char('/');
    if (kind == QLatin1String("moto"))
        return strSubDirFiles + QStringLiteral("plugins/veicoli/moto/db_autod_moto/");
    if (kind == QLatin1String("truck"))
        return strSubDirFiles + QStringLiteral("plugins/veicoli/camion/db_autod") + strDirDbProduct + QLatin1Char('/');
    return QString();
}

void TInfotecnForm::switchToPage(int page)
{
    // A number out of range leaves the page on screen and currentPage as they are.
    if (page < 0 || page >= PageCount)
        return;
    for (int p = 0; p < PageCount; ++p) {
        if (p != page)
            m_browsers[size_t(p)]->hide();
    }
    currentPage = page;
    TTextBrowserMap* shown = m_browsers[size_t(page)];
    shown->show();
    // The belts, schemes and repair pages are shown without asking for the keyboard focus.
    if (page == PageGeneralData || page == PageMaintenance || page == PageTpms)
        shown->setFocus();
}

void TInfotecnForm::runPage(int page)
{
    using Op = void (TInfotecnForm::*)();
    // Indexed by page number, so the handlers must stay in the order of the Page constants.
    static const Op ops[PageCount] = {&TInfotecnForm::goGenerali, &TInfotecnForm::goOrdinaria,
                                      &TInfotecnForm::goCinghie,  &TInfotecnForm::goSchemi,
                                      &TInfotecnForm::goPelvaro,  &TInfotecnForm::goTpm};
    if (page < 0 || page >= PageCount)
        return;
    // A page shown again is a visit again.
    m_ended = false;
    (this->*ops[page])();
}

// The base class gets the action first, and only what it does not take is matched here.
// "showSelection(5)" gives the verb "showselection" and the argument 5; without a bracket the
// argument is 0. False tells the caller that nobody knew the verb.
bool TInfotecnForm::executeAction(QString action)
{
    if (QGenericForm::executeAction(action))
        return true;
    const int open = action.indexOf(QLatin1Char('('));
    const QString verb = (open < 0 ? action : action.left(open)).trimmed().toLower();
    const int close = action.indexOf(QLatin1Char(')'), open + 1);
    // A missing closing bracket takes the rest of the text, so "switchToPage(3" still gives 3.
    // Text that is no number gives 0.
    const int argument = open < 0 ? 0 : action.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed().toInt();

    using Verb = void (*)(TInfotecnForm&, int);
    // The names must be in lower case, because the verb is lowered before it is compared.
    static const struct
    {
        const char* name;
        Verb run;
    } verbs[] = {
        {"switchtopage", [](TInfotecnForm& f, int page) { f.switchToPage(page); }},
        {"showforcedselection", [](TInfotecnForm& f, int page) { f.runPage(page); }},
        {"showselection",
         [](TInfotecnForm& f, int page) {
             // A page that already holds text stays as the user left it, without another question
             // about the engine. showForcedSelection runs the page regardless.
             if (TTextBrowserMap* b = f.browser(page); b && b->toPlainText().isEmpty())
                 f.runPage(page);
         }},
    };
    for (const auto& v : verbs) {
        if (verb == QLatin1String(v.name)) {
            v.run(*this, argument);
            return true;
        }
    }
    return false;
}

// ---- Keys, language, leaving -----------------------------------------------

void TInfotecnForm::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        leave();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Accepted without effect: an ignored key event would travel on to the parent widget.
        event->accept();
        return;
    default:
        QGenericForm::keyPressEvent(event);
    }
}

void TInfotecnForm::languageChange()
{
    QGenericForm::languageChange();
    // Taken before the browsers are cleared below, since an empty browser gives no view to return
    // to.
    const ViewRead view = viewOnScreen();
    for (TTextBrowserMap* b : m_browsers) {
        if (b)
            b->clear();
    }
    // The notice may come once more, as the document may be missing in the new language too.
    infoNotAvailableShown = false;
    // A second change while the form is hidden finds -1 here and skips the block, so the view
    // saved first is not overwritten by one taken from empty browsers.
    if (pluginLoaded != -1) {
        pluginLoaded = -1;
        m_viewBefore = view;
        // A hidden page asks nothing (no engine code, no box): it is built
        // again in the new language when it is shown.
        if (isVisible())
            rerunInNewLanguage();
        else
            m_rerunOnShow = true;
    }
}

namespace {
// The page a browser shows, as a file: without the anchor and the ".html"
// of its converted copy.
QString shownPage(const TTextBrowserMap* b)
{
    // The anchor goes first, because ".html" ends the name only once it is cut: "index.htm.html#a"
    // becomes "index.htm.html" and then "index.htm".
    QString shown = b->shownName();
    const qsizetype hash = shown.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        shown.truncate(hash);
    if (shown.endsWith(QStringLiteral(".html")))
        shown.chop(5);
    return shown;
}
} // namespace

TInfotecnForm::ViewRead TInfotecnForm::viewOnScreen() const
{
    ViewRead view;
    const TTextBrowserMap* b = browser(currentPage);
    // A view left at its defaults tells rerunInNewLanguage that there is nothing to restore.
    if (!b || b->toPlainText().isEmpty())
        return view;
    view.page = currentPage;
    // Only the file name is kept: the folder can differ by language, and showViewAgain looks for
    // the name beside the new index.
    view.stepFile = QFileInfo(shownPage(b)).fileName();
    view.position = b->scrollPosition();
    return view;
}

void TInfotecnForm::rerunInNewLanguage()
{
    // Taken and emptied before the run, so that a view is restored once and not again by a later
    // rerun.
    const ViewRead view = m_viewBefore;
    m_viewBefore = ViewRead();
    // The run can put up boxes, and the form may be destroyed while they wait. The pointer then
    // turns null, and no member may be touched.
    const QPointer<TInfotecnForm> self(this);
    // While this is set, goTechPage reuses the record chosen earlier.
    m_rebuilding = true;
    runPlugin(lastPluginPage);
    if (self && view.page >= 0)
        showViewAgain(view);
    // Tested again because showViewAgain can run a page, and with it more boxes.
    if (self)
        m_rebuilding = false;
}

void TInfotecnForm::showViewAgain(const ViewRead& view)
{
    const QPointer<TInfotecnForm> self(this);
    // runPlugin has shown lastPluginPage; if the user had moved on to another page, that one is
    // switched to and built as well.
    if (view.page != currentPage) {
        executeAction(QStringLiteral("switchToPage(%1)").arg(view.page));
        executeAction(QStringLiteral("showSelection(%1)").arg(view.page));
        if (!self)
            return;
    }
    TTextBrowserMap* b = browser(view.page);
    if (!b || b->toPlainText().isEmpty())
        return;
    // The step page read, built again in the new language beside the
    // index under the same name.
    const QFileInfo index(shownPage(b));
    // When the names agree the user was on the index, which is open already, and only the position
    // is left to restore.
    if (!view.stepFile.isEmpty() && index.fileName() != view.stepFile) {
        const QString step = index.dir().filePath(view.stepFile);
        if (QFileInfo::exists(step)) {
            std::unique_ptr<TMessageBox> wait = waitBox();
            // repaint draws the box at once instead of waiting for the event loop, which does not
            // run until this work is done.
            wait->repaint();
            b->setSource(step, 0);
        }
    }
    b->scrollTo(view.position);
}

void TInfotecnForm::showEvent(QShowEvent* event)
{
    QGenericForm::showEvent(event);
    if (!m_rerunOnShow)
        return;
    // Cleared before the call is queued, so a second show event does not queue another run.
    m_rerunOnShow = false;
    // After the show has been handled: the page's boxes come over the form
    // on screen.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked when the call runs, not when it is queued: runPlugin may have loaded the
            // tables in between, and a second rerun would build the pages twice. The call is
            // dropped if the form is destroyed first.
            if (isVisible() && pluginLoaded == -1)
                rerunInNewLanguage();
        },
        Qt::QueuedConnection);
}

void TInfotecnForm::removeVisitPages()
{
    for (TTextBrowserMap* b : m_browsers) {
        if (!b)
            continue;
        // Emptied before the files are removed, so that no browser still shows a page that is
        // gone.
        b->clear();
        b->removeSideFiles();
    }
    TCreateHtml::removePages(generatedPages);
    // With the list empty, the destructor can come here after endScreen without removing the same
    // pages twice.
    generatedPages.clear();
}

QString TInfotecnForm::pageOnScreen() const
{
    // An empty string means there is no page to hand out: the visit is over, the form is hidden,
    // or below, no visible browser holds text from a file that still exists.
    if (m_ended || !isVisible())
        return QString();
    for (const TTextBrowserMap* b : m_browsers) {
        if (b && b->isVisible() && !b->toPlainText().isEmpty() && QFileInfo::exists(b->shownPage()))
            return b->shownPage();
    }
    return QString();
}

bool TInfotecnForm::endScreen(TEndReason)
{
    // The work is done once a visit. Later calls answer true at once, until runPlugin or runPage
    // clears m_ended.
    if (m_ended)
        return true;
    m_ended = true;
    timerUpdateErrori->stop();
    // The pages this visit built and the side files the browsers made; a
    // page or a note a technician keeps in the same folder stays, whatever
    // it is named.
    removeVisitPages();
    for (TTextBrowserMap* b : m_browsers)
        b->close();
    return true;
}

void TInfotecnForm::leave()
{
    // Left once: a second Escape before the shell closes the form asks
    // for nothing more.
    if (m_ended)
        return;
    // Held until the function returns, so the box covers both the clean-up and the request to
    // close.
    std::unique_ptr<TMessageBox> wait = waitBox();
    // Ends the visit before the request goes out, so the pages are removed by the time the shell
    // reacts.
    endScreen(TEndReason::Back);
    // The screen the close leads to comes now: a key given right after
    // this one is that screen's, as it is when given later.
    executeAction(QStringLiteral("requestActionEventToMainForm(onInfoTecnForm_requestToClose,false);"));
}

// ---- Events ----------------------------------------------------------------

void TInfotecnForm::navigationEvent(const char* word, const char* direction, bool on)
{
    // "GeneralData" with "Backward" and false gives onGeneralDataBackwardDisabled.
    executeActionForEvent(QStringLiteral("on") + QLatin1String(word) + QLatin1String(direction)
                          + (on ? QStringLiteral("Enabled") : QStringLiteral("Disabled")));
}

// The words are those listed in kInfotecnPages. Event names are made from them, so another word
// would raise an event that the form's description may not know.
void TInfotecnForm::datiGenForward(bool on) { navigationEvent("GeneralData", "Forward", on); }
void TInfotecnForm::datiGenBackward(bool on) { navigationEvent("GeneralData", "Backward", on); }
void TInfotecnForm::manutForward(bool on) { navigationEvent("OrdinaryMaintenance", "Forward", on); }
void TInfotecnForm::manutBackward(bool on) { navigationEvent("OrdinaryMaintenance", "Backward", on); }
void TInfotecnForm::cinghieForward(bool on) { navigationEvent("Distribution", "Forward", on); }
void TInfotecnForm::cinghieBackward(bool on) { navigationEvent("Distribution", "Backward", on); }
void TInfotecnForm::schemiForward(bool on) { navigationEvent("GeneralSheets", "Forward", on); }
void TInfotecnForm::schemiBackward(bool on) { navigationEvent("GeneralSheets", "Backward", on); }
void TInfotecnForm::textBrowserPelvaro_Forward(bool on) { navigationEvent("DefectiveState", "Forward", on); }
void TInfotecnForm::textBrowserPelvaro_Backward(bool on) { navigationEvent("DefectiveState", "Backward", on); }
void TInfotecnForm::datiTpmForward(bool on) { navigationEvent("TpmData", "Forward", on); }
void TInfotecnForm::datiTpmBackward(bool on) { navigationEvent("TpmData", "Backward", on); }

// A list that cannot be read counts as a link that is down.
void TInfotecnForm::timerUpdateErrori_timeout()
{
    // Without a shared area or a running thread, control falls to the link-down events at the end.
    kvomThread* thread = CommonArea ? CommonArea->pKvomThread : nullptr;
    if (thread && thread->isRunning()) {
        TerroriA list[100];
        int count = 0;
        // Only the answer 1 is a list that was read; any other ends at the link-down events.
        if (thread->elencoErrori(list, count) == 1) {
            // The opposite event leaves the one-shot list before this state's own is raised, so
            // that a later change back can raise it anew. The error events below follow the same
            // pattern.
            removeEventFromOneShotList(QStringLiteral("onEcuComunicationDown"));
            executeActionForEvent(QStringLiteral("onEcuComunicationUp"), true);
            bool active = false;
            // The reported count is held to 0 to 100, the size of the list, so the loop stays
            // inside it: a count of 130 reads 100 entries. Codes of 0 or below are no active
            // error.
            for (int i = 0; i < qBound(0, count, 100); ++i)
                active = active || list[i].code > 0;
            removeEventFromOneShotList(active ? QStringLiteral("onEcuErrorInactive") : QStringLiteral("onEcuErrorActive"));
            executeActionForEvent(active ? QStringLiteral("onEcuErrorActive") : QStringLiteral("onEcuErrorInactive"), true);
            return;
        }
    }
    // With the link down neither error state is known, so both leave the list along with the
    // link-up event.
    removeEventFromOneShotList(QStringLiteral("onEcuErrorActive"));
    removeEventFromOneShotList(QStringLiteral("onEcuErrorInactive"));
    removeEventFromOneShotList(QStringLiteral("onEcuComunicationUp"));
    executeActionForEvent(QStringLiteral("onEcuComunicationDown"), true);
}

// ---- Shared steps of the pages ---------------------------------------------

QString TInfotecnForm::carId() const
{
    return CommonArea ? CommonArea->carDatabase.strIdVettura : QString();
}

void TInfotecnForm::countView(int kind)
{
    // Does nothing without a logger, so the pages can count a view without testing for one.
    if (CommonArea && CommonArea->pLogger)
        CommonArea->pLogger->addZorViews(carId(), tZORViews(kind));
}

std::unique_ptr<TMessageBox> TInfotecnForm::waitBox()
{
    // The caller owns the box, which stays up while the pointer lives. Each caller therefore takes
    // it before the slow step and lets the end of the block remove it.
    auto box = messagebox::showWaitFor(this, 550);
    box->setObjectName(QStringLiteral("mbInfotecnWait"));
    return box;
}

// Answers an index into rows, or kFormGone when the form was destroyed while the list waited. With
// one row or none it answers 0 without asking, unless always is set.
int TInfotecnForm::chooseRow(const QString& caption, const QStringList& rows, bool always)
{
    if (rows.size() <= 1 && !always)
        return 0;
    // The list is the form's child: Inizio, a language change or the end of
    // the program may destroy the form while it waits, taking it along.
    auto box = std::make_unique<TSelectBox>(this, strImagesPath, scalefactory, translated(caption), 0);
    for (const QString& row : rows)
        box->InserItem(row);
    box->setSelected(0);
    // ask takes the box over. An empty answer means that the form is gone, so not even a member
    // may be read after it.
    const std::optional<int> chosen = messagebox::ask(std::move(box));
    if (!chosen)
        return kFormGone;
    // An index outside the rows becomes 0, so callers can index their lists with the answer once
    // kFormGone is ruled out.
    return *chosen >= 0 && *chosen < rows.size() ? *chosen : 0;
}

// Asks for the engine, then for the year among that engine's records, and answers an index into
// the table, -1 if it is empty, or kFormGone. With records A 2001, B 2001 and A 2005, engine A
// leads to the years 2001 and 2005, and picking the second year answers 2.
int TInfotecnForm::chooseRecord(const QList<techdata::Record>& table, bool skipEmptyEngines)
{
    if (table.isEmpty())
        return -1;
    if (table.size() == 1)
        return 0;
    QStringList engines;
    QList<int> engineRecord;
    for (int i = 0; i < table.size(); ++i) {
        const QString& engine = table.at(i).engine;
        // The first record is listed even with an empty engine, so the list is never empty and row
        // 0 has a record behind it.
        if (skipEmptyEngines && i > 0 && engine.isEmpty())
            continue;
        if (!engines.contains(engine)) {
            engines << engine;
            engineRecord << i;
        }
    }
    const int engine = chooseRow(QStringLiteral("Selezione Codice Motore"), engines, false);
    if (engine == kFormGone)
        return kFormGone;
    const int first = engineRecord.at(engine);
    QStringList years{table.at(first).year};
    QList<int> yearRecord{first};
    for (int i = 0; i < table.size(); ++i) {
        // A year already listed is skipped, so the first record of an engine and year stands for
        // later ones with the same pair.
        if (i != first && table.at(i).engine == table.at(first).engine && !years.contains(table.at(i).year)) {
            years << table.at(i).year;
            yearRecord << i;
        }
    }
    const int year = chooseRow(QStringLiteral("Selezione Anno"), years, false);
    return year == kFormGone ? kFormGone : yearRecord.at(year);
}

void TInfotecnForm::showDocument(TTextBrowserMap* browser, const QString& path, bool paintFirst)
{
    // Callers pass an empty path to get the notice below instead of a page.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        std::unique_ptr<TMessageBox> wait = waitBox();
        if (paintFirst)
            wait->repaint();
        browser->setSource(path, 3);
        return;
    }
    // The notice comes once until the language changes; after that a missing document leaves the
    // browser as it is.
    if (infoNotAvailableShown)
        return;
    auto box = messagebox::make(this, 550, 0, translated("Attenzione"),
                                translated("Informazione tecnica non disponibile nella lingua selezionata."));
    box->setObjectName(QStringLiteral("mbInfotecnNotAvailable"));
    // No answer means the form went while the box was up, and its browsers with it.
    if (!messagebox::ask(std::move(box)))
        return;
    infoNotAvailableShown = true;
    // Left empty, so the next showSelection tries the page again.
    browser->clear();
}

// ---- The pages -------------------------------------------------------------

void TInfotecnForm::goSchemi()
{
    auto path = [](bool reserve) {
        return strSubDirFiles + QStringLiteral("plugins/info/") + getLanguageIdZor(QString(), reserve)
            + QStringLiteral("/infotecn/schemi/") + QStringLiteral("/index.htm");
    };
    // The reserve language is used only when the first file does not exist. Its own path is not
    // tested here, because showDocument does that and shows the notice.
    QString page = path(false);
    if (!QFileInfo::exists(page))
        page = path(true);
    countView(ZOR_SCHEMI);
    showDocument(textBrowserSchemi, page, false);
}

void TInfotecnForm::goCinghie()
{
    countView(ZOR_CINGHIE);
    const int chosen = recordsCinghie.size() == 1 ? 0 : chooseRecord(recordsCinghie, false);
    if (chosen == kFormGone)
        return;
    // An empty table answers -1 and is treated as a record with empty fields.
    const techdata::Record record = chosen < 0 ? techdata::Record() : recordsCinghie.at(chosen);
    auto path = [&](bool reserve) {
        return strSubDirFiles + QStringLiteral("plugins/info/") + getLanguageIdZor(record.version, reserve)
            + QStringLiteral("/infotecn/cinghie/") + record.folder + QStringLiteral("/index.htm");
    };
    QString page = path(false);
    if (!QFileInfo::exists(page))
        page = path(true);
    // A folder name that infotecnSafeName refuses becomes an empty path, so the user gets the
    // notice and no file outside the belts folder is opened.
    showDocument(textBrowserCinghie, infotecnSafeName(record.folder) ? page : QString(), true);
}

void TInfotecnForm::goPelvaro()
{
    countView(ZOR_PELVARO);
    // An empty table reads as one record with empty fields.
    const QList<RepairRecord> table = recordsRipar.isEmpty() ? QList<RepairRecord>{RepairRecord()} : recordsRipar;
    int chosen = 0;
    // A single record is shown without questions. An empty table still asks both, each with one
    // row, because chooseRow is told to ask always.
    if (recordsRipar.size() != 1) {
        TParseStrings catalogue(strSubDirFiles + QStringLiteral("plugins/text/") + getLanguageIdAd()
                                    + QStringLiteral("/ripar.txt"),
                                false, 10, false);
        QStringList defects;
        QStringList defectRows;
        QList<int> defectRecord;
        for (int i = 0; i < table.size(); ++i) {
            if (defects.contains(table.at(i).defect))
                continue;
            // The three lists grow together, so the chosen row fits each of them: the codes serve
            // to find duplicates, the descriptions are what the user sees, and the indices lead
            // back to the table.
            defects << table.at(i).defect;
            // A code that is no number is looked up as 0.
            defectRows << catalogue.getShortDescription(table.at(i).defect.toLongLong());
            defectRecord << i;
        }
        const int defectRow = chooseRow(QStringLiteral("Selezione Difettosità"), defectRows, true);
        if (defectRow == kFormGone)
            return;
        const int byDefect = defectRecord.at(defectRow);
        QStringList engines{table.at(byDefect).engine};
        QList<int> engineRecord{byDefect};
        for (int i = 0; i < table.size(); ++i) {
            // Adds the engines of the chosen defect that are not listed yet. With records D1 A, D2
            // A and D1 B, choosing D1 lists A and B, and B leads to record 2.
            if (i != byDefect && table.at(i).defect == table.at(byDefect).defect
                && !engines.contains(table.at(i).engine)) {
                engines << table.at(i).engine;
                engineRecord << i;
            }
        }
        const int engineRow = chooseRow(QStringLiteral("Selezione Codice Motore"), engines, true);
        if (engineRow == kFormGone)
            return;
        chosen = engineRecord.at(engineRow);
    }
    const RepairRecord record = table.at(chosen);
    auto path = [&](bool reserve) {
        return strSubDirFiles + QStringLiteral("plugins/riparazioni/") + getLanguageIdZor(record.version, reserve)
            + QLatin1Char('/') + record.document + QStringLiteral(".htm");
    };
    QString page = path(false);
    if (!QFileInfo::exists(page))
        page = path(true);
    showDocument(textBrowserPelvaro, infotecnSafeName(record.document) ? page : QString(), true);
}

void TInfotecnForm::goGenerali()
{
    goTechPage(PageGeneralData);
}

void TInfotecnForm::goOrdinaria()
{
    goTechPage(PageMaintenance);
}

void TInfotecnForm::goTpm()
{
    goTechPage(PageTpms);
}

// True for a document that lies ready as index.htm in a language folder, false for one that is
// built from index.dat. The number in the folder name decides, so TPMS pages and names with "c" as
// second character are built.
bool TInfotecnForm::isLanguageDocument(int page, const QString& folder)
{
    if (page != PageGeneralData && page != PageMaintenance)
        return false;
    if (folder.size() >= 2 && folder.at(1) == QLatin1Char('c'))
        return false;
    bool ok = false;
    // The number starts at the third character for general data and at the second for maintenance.
    // Text that is no number counts as 0, which falls in the first range.
    const qint64 number = folder.mid(page == PageGeneralData ? 2 : 1).trimmed().toInt(&ok);
    // Compared unsigned: a negative number lies beyond every range.
    const quint64 n = quint64(quint32(ok ? qint32(number) : 0));
    // "dg241" is a language document, "dg242" is built, and "dg999980" is a language document
    // again.
    if (page == PageGeneralData)
        return n <= 241 || (n >= 999980 && n <= 999999);
    return n <= 212 || (n >= 999992 && n <= 9999999);
}

// Replaces the first two characters of a name that starts with "c": "cg0123" becomes "tp0123".
// Other names stay, so a second pass changes nothing.
QString TInfotecnForm::tpmsFolder(const QString& folder)
{
    return folder.startsWith(QLatin1Char('c')) ? QStringLiteral("tp") + folder.mid(2) : folder;
}

// The way shared by the three record pages: choose a record, find its document, have TCreateHtml
// write the page if it is a built one, and show the result.
void TInfotecnForm::goTechPage(int page)
{
    QList<techdata::Record>* table = page == PageGeneralData ? &recordsDatiGen
        : page == PageMaintenance                            ? &recordsManut
                                                             : &recordsDatiTpm;
    if (page == PageGeneralData)
        countView(ZOR_GENERALI);
    else if (page == PageMaintenance)
        countView(ZOR_ORDINARIA);
    // Built again after a language change: the record read before, not
    // the engine code asked again.
    const int kept = m_chosenRecord[size_t(page)];
    // The tables may have been read again since, so the kept index must still lie inside the
    // current one.
    const bool keep = m_rebuilding && kept != kNoRecord && kept < table->size();
    const int chosen = keep ? kept : chooseRecord(*table, true);
    if (chosen == kFormGone)
        return;
    // An index and not a copy of the record, so reusing it relies on the table being read again in
    // the same order.
    m_chosenRecord[size_t(page)] = chosen;
    techdata::Record record = chosen < 0 ? techdata::Record() : table->at(chosen);
    // The changed name goes into the copy used below and back into the table; tpmsFolder leaves it
    // alone on the next visit.
    if (page == PageTpms) {
        record.folder = tpmsFolder(record.folder);
        if (chosen >= 0)
            (*table)[chosen].folder = record.folder;
    }
    TTextBrowserMap* shownIn = browser(page);
    // Tested before a path is made of the name, as both the language folders and the build source
    // below contain it.
    if (!infotecnSafeName(record.folder)) {
        showDocument(shownIn, QString(), false);
        return;
    }
    const QString kind = infotecnKindFolder(page);
    const QString source = strSubDirFiles + QStringLiteral("plugins/info/infotecn/") + kind + QLatin1Char('/') + record.folder;
    // Built documents have one source for all languages and take their words from a text folder
    // for the language.
    const bool built = !isLanguageDocument(page, record.folder);
    QString path;
    if (built) {
        path = source + QStringLiteral("/index.dat");
    } else {
        auto language = [&](bool reserve) {
            return strSubDirFiles + QStringLiteral("plugins/info/") + getLanguageIdZor(record.version, reserve)
                + QStringLiteral("/infotecn/") + kind + QLatin1Char('/') + record.folder + QStringLiteral("/index.htm");
        };
        path = language(false);
        if (!QFileInfo::exists(path))
            path = language(true);
    }
    // Tested before the wait box and the building, so a missing document brings up nothing but the
    // notice.
    if (!QFileInfo::exists(path)) {
        showDocument(shownIn, QString(), false);
        return;
    }
    // Lives to the end of the function, so it covers the building as well as the loading.
    std::unique_ptr<TMessageBox> wait = waitBox();
    wait->repaint();
    QString shown = path;
    if (built) {
        auto texts = [&](bool reserve) {
            return strSubDirFiles + QStringLiteral("plugins/info/infotecn/text/") + getLanguageIdZor(record.version, reserve);
        };
        QString textDir = texts(false);
        if (!QFileInfo::exists(textDir))
            textDir = texts(true);
        TCreateHtml builder;
        // create answers the path of the page to open, which replaces the index.dat path from
        // above.
        shown = builder.create(source, textDir);
        lastHtmlPage = shown;
        // removeVisitPages deletes what is listed here. A page built twice in a visit is listed
        // once.
        for (const QString& page : builder.writtenPages()) {
            if (!generatedPages.contains(page))
                generatedPages.append(page);
        }
    }
    shownIn->setSource(shown, 3);
}
