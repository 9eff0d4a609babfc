/*
 * Sets up the diagnosis form, decides which of its pages may show and carries out the verbs of its
 * script lines. The constructor joins the report, tyre, reference and session helpers to the form
 * through callbacks, makes the timers and then asks for the tipo configuration. That is unpacked
 * and read on another thread; its answer comes back to the form, sets the page flags and starts a
 * run that was kept waiting for it. Script lines go to the base class first and then to a table of
 * verbs. A polling slot keeps the module-state label up to date.
 */
#include "diagnosis/tdiagnosiform.h"
#include "core/installedfile.h"
#include "diagnosis/tdiagnosisui.h"
#include "diagnosis/tdiagnosistipo.h"

#include "core/globals.h"
#include "core/offthread.h"
#include "core/runstate.h"
#include "core/tclock.h"
#include "core/tinifiles.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "diagnosis/timagelabels.h"
#include "link/leggikvom1.h"
#include "services/functionreport.h"
#include "services/last50index.h"
#include "shell/commonarea.h"
#include "shell/formregistry.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tkeyrouter.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/ttextedit.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QThread>
#include <QKeyEvent>
#include <QPixmap>
#include <QRegularExpression>
#include <QTimer>


namespace {

// The text in lines that each fit the width, broken at blanks, as many as
// the height holds. A word wider than a line, and the last line the height
// holds when more would follow, end in an ellipsis. An error's code at the
// end ("(-14)") is what the state is read for: it is kept whole on the last
// line, and the words before it give way to it.
QString diagFitText(const QString& text, const QFont& font, const QSize& size)
{
    const QFontMetrics fm(font);
    const int width = size.width();
    if (width <= 0)
        return text;
    // At least one row, however low the label is: when lines.size() equals rows further down,
    // there is then surely a last line to change. The inner qMax keeps a font without line spacing
    // from causing a division by zero.
    const int rows = qMax(1, size.height() / qMax(1, fm.lineSpacing()));
    QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    static const QRegularExpression codePattern(QStringLiteral("^\\(-?\\d+\\)$"));
    QString code;
    // Only a last word such as "(-14)" or "(7)" counts as a code, and only with words before it. A
    // text that is nothing but a code is laid out like any other word.
    if (words.size() > 1 && codePattern.match(words.last()).hasMatch())
        code = words.takeLast();
    // The last line's room for words when the code follows on it.
    const auto withCode = [&](const QString& line) {
        if (code.isEmpty())
            return line;
        // What is left for the words once a blank and the code are taken off: of a width of 100
        // with 30 for those two, the words get 70. When not even an ellipsis fits in that, the
        // code stands alone.
        const int room = width - fm.horizontalAdvance(QLatin1Char(' ') + code);
        if (line.isEmpty() || room <= fm.horizontalAdvance(QChar(0x2026)))
            return code;
        return fm.elidedText(line, Qt::ElideRight, room) + QLatin1Char(' ') + code;
    };
    QStringList lines;
    QString line;
    // Fills greedily: a word joins the current line while the two fit, otherwise the line is
    // closed and the word begins the next one.
    for (qsizetype w = 0; w < words.size(); ++w) {
        const QString joined = line.isEmpty() ? words[w] : line + QLatin1Char(' ') + words[w];
        if (fm.horizontalAdvance(joined) <= width) {
            line = joined;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        // Every row is used and word w still has no place. The last line takes this word and all
        // that follow, and is then cut to the width, so the ellipsis stands for everything left
        // out.
        if (lines.size() == rows) {
            // What the height does not hold goes, the last line says so.
            const QString rest = lines.last() + QLatin1Char(' ') + words.mid(w).join(QLatin1Char(' '));
            lines.last() = code.isEmpty() ? fm.elidedText(rest, Qt::ElideRight, width) : withCode(rest);
            return lines.join(QLatin1Char('\n'));
        }
        // A word that fits a line by itself comes back unchanged; a wider one is shortened here
        // and not continued on the next line.
        line = fm.elidedText(words[w], Qt::ElideRight, width);
    }
    if (!code.isEmpty()) {
        const QString joined = line.isEmpty() ? code : line + QLatin1Char(' ') + code;
        if (fm.horizontalAdvance(joined) <= width) {
            line = joined;
        } else if (lines.size() + 1 < rows) {
            // The current line is not in lines yet, hence the + 1. With three rows and one
            // finished line, the current line is the second and the code gets the third; with two
            // finished lines no row is free and the words are shortened instead.
            lines << line;
            line = code;
        } else {
            // No line of its own left: the words before it give way.
            line = withCode(line);
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(QLatin1Char('\n'));
}

// The module-state label's text; silent: the form shows the module as not
// answering.
QString diagModuleStateText(bool silent)
{
    TTranslator* tr = TTranslator::getInstance();
    // The order of the checks decides what is shown: no module, then an error, then silence, then
    // loaded or loading. An error therefore hides silence, and silence counts only once a system
    // is loaded, so a load that takes long still reads as loading.
    kvomThread* thread = CommonArea ? CommonArea->pKvomThread : nullptr;
    if (!thread)
        return tr->getTranslation(QStringLiteral("Modulo autodiagnosi non attivo"));
    const int error = thread->iErrorCode.load();
    if (error < 0)
        return tr->getTranslation(QStringLiteral("Errore del modulo autodiagnosi")) + QStringLiteral(" (%1)").arg(error);
    const QString system = QString::number(thread->iSystem.load());
    if (silent && thread->blSystemLoaded.load())
        return tr->getTranslation(QStringLiteral("Il modulo autodiagnosi non risponde"));
    if (thread->blSystemLoaded.load())
        return tr->getTranslation(QStringLiteral("Sistema %1 caricato")).arg(system);
    return tr->getTranslation(QStringLiteral("Caricamento del sistema %1...")).arg(system);
}

} // namespace

TDiagnosiForm::TDiagnosiForm(QWidget* parent, const QByteArray& pluginDirectory)
    : QGenericForm(parent, "DiagnosiForm", QString::fromLatin1(pluginDirectory))
    , report(this, lists,
             {[] { return diagnosisFontFamily(); },
              [this]() -> const TModuleSession::Catalogues& { return cat(); }})
    , tpms(this, lists,
           [this] {
               // The surrounding lambda is called on the spot and only fills the struct. The hooks
               // inside it keep the form's pointer and look things up when they are called, so
               // they see the module thread and the lists as they are then.
               DiagnosisTpms::Hooks hooks;
               hooks.makeBox = [this](int buttons, const QString& caption, const QString& text, int width,
                                      int height) { return makeBox(buttons, caption, text, width, height); };
               hooks.fontFamily = [this] { return diagnosisFontFamily(); };
               hooks.module = [this] { return thread(); };
               hooks.catalogues = [this]() -> const TModuleSession::Catalogues& { return cat(); };
               hooks.addReportRow = [this](const QString& row) { report.addRow(row); };
               hooks.reportRow = [this](int row) { return report.row(row); };
               hooks.reportRowCount = [this] { return report.rows().count; };
               hooks.firstReadingDone = [this] { return report.firstReadingDone(); };
               hooks.setFirstReadingDone = [this] { report.setFirstReadingDone(true); };
               hooks.errorReportRow = [this](const TerroriA& error) { return report.errorRow(error); };
               hooks.addSavedValueRows = [this](const QString& caption) { report.addSavedValueRows(caption); };
               hooks.runActivation = [this](unsigned char list, unsigned char entry, const QString& code,
                                            const QString& caption) {
                   executeSelectedActivationTPM(list, entry, code, caption);
               };
               hooks.showActivationList = [this] { pages.prlistATS_AreaAttSimple->show(); };
               hooks.showWheelCode = [this](int wheel, const QString& code) {
                   DiagnosisTpms::setWheelCell(lists, wheel, code);
                   updateSpLabels();
               };
               hooks.codeLabels = [this] {
                   QList<QWidget*> labels;
                   for (QWidget* label : pages.frmSimplePageFrame->labelItems())
                       labels << label;
                   return labels;
               };
               return hooks;
           }())
    , reference(this,
                [this] {
                    DiagnosisReference::Hooks hooks;
                    hooks.makeBox = [this](int buttons, const QString& caption, const QString& text, int width,
                                           int height) { return makeBox(buttons, caption, text, width, height); };
                    hooks.raise = [this](const QString& event) { raise(event); };
                    hooks.dataDir = [this] { return dataDir(); };
                    hooks.currentPage = [this] { return int(pages.currentPage); };
                    hooks.systemNumber = [this] { return systemNumber; };
                    // Goes through m_session, which the constructor's body creates only later, so
                    // this hook must not be called while the members are being initialised.
                    hooks.systemVariant = [this] { return m_session->systemVariant; };
                    return hooks;
                }())
    , m_pluginDir(QString::fromLatin1(pluginDirectory))
    , m_poll(new TClockTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    connect(m_poll, &TClockTimer::timeout, this, &TDiagnosiForm::poll);
    const TModuleSession::Timing timing{kLinkPollMs,  kLinkPollMs,   kLinkPollMs,  kStopPollMs,
                                        kCloseLimitMs, kApplyPollMs, kApplyLimitMs};
    // The session gets a function instead of a pointer, so it finds the module thread of the
    // moment whenever it asks, or null when there is none.
    m_session = std::make_unique<TModuleSession>(this, [this] { return thread(); }, timing);
    m_session->setHooks(link.hooks());

    // Steps 2-5: texts and lists are empty, the flags as declared.
    DiagnosisTpms::clearFlags();
    // Later becomes lists.useSpLists when the tipo configuration is applied.
    simpleFunctionMode = blDiagnosiNormal ? 0 : 1;

    initCommon();
    reference.setWidgets({pages.lstbxTextSelection, pages.lstbxTextErrSelection, pages.prlistER_AreaErrori,
                          pages.lblER_Help, pages.textBrowserDatiVQ, pages.txtBswReportDocum, pages.txtbwsInfoservice});

    fileTipoAtt = new TParseTipoatt(dataDir() + QStringLiteral("/text/tipoatt.txt"), false);

    report.begin();

    // Step 11: column shares of the lists.
    pages.prlistAT_AreaAttivazioni->setItemsDimension(0.85, 0.15);
    // The error list's kind column holds "FREEZE" whole; the description
    // before it is cut to its column anyway.
    pages.prlistER_AreaErrori->setItemsDimension(0.18, 0.64);
    pages.prlistIN_AreaInfo->setItemsDimension(0.42, 0.48);
    // The error page works with 7 fixed rows, the parameter page with 17.
    pages.prlistER_AreaErrori->InsertSimpleItem(QString(), QString(), QString(), 7);
    pages.prlistPS_AreaText->InsertSimpleItem(QString(), QString(), QString(), 17);

    // Makes a timer with the form as parent and connects it to the slot, but does not start it.
    // Those set to single shot below fire once for each start; the others repeat until stopped.
    const auto makeTimer = [this](void (TDiagnosiForm::*slot)()) {
        auto* timer = new TClockTimer(this);
        connect(timer, &TClockTimer::timeout, this, slot);
        return timer;
    };
    timerUpdateDati = makeTimer(&TDiagnosiForm::timerUpdateDati_timeout);
    timerGrabValues = makeTimer(&TDiagnosiForm::grabValues);
    timerGrabValues->setSingleShot(true);
    timerLeaveAfterFailure = makeTimer(&TDiagnosiForm::hideAllPages);
    timerLeaveAfterFailure->setSingleShot(true);
    tpms.setTimers(makeTimer(&TDiagnosiForm::errorTpms), makeTimer(&TDiagnosiForm::timerTpmReprogram_timeout));
    pages.timerActListLongDesc = makeTimer(&TDiagnosiForm::actListLongDesc);
    pages.timerActListLongDesc->setSingleShot(true);
    connect(pages.prlistPS_AreaText, &TParameterList::itemSelected, this,
            &TDiagnosiForm::prlistPS_AreaText_itemSelected);
    connect(pages.prlistER_AreaErrori, &TParameterList::itemSelected, this,
            &TDiagnosiForm::prlistER_AreaErrori_itemSelected);
    connect(pages.prlistIN_AreaInfo, &TParameterList::itemSelected, this,
            &TDiagnosiForm::prlistIN_AreaInfo_itemSelected);
    connect(pages.prlistAT_AreaAttivazioni, &TParameterList::itemSelected, this,
            &TDiagnosiForm::prlistAI_AreaAttivazioniImpostazioni_itemSelected);

    languageChange();

    // Comes before readTipoConfiguration, which asks reference.customer() whether page 8 may show.
    reference.readClientFirmFiles();
    readTipoConfiguration();
    pages.blDocShifted = false;

    // While the wheels' codes are written the wait box stands in front of
    // the form: a key that comes between two writes is not the form's.
    if (TKeyRouter* router = TKeyRouter::instance()) {
        router->add(TKeyRouter::Holders, this, [this](QObject* watched, QEvent* event) {
            // Matches key presses and releases for the form itself or a widget inside it, and only
            // while the codes are being written. The watched object may be any QObject, so
            // isWidgetType has to be asked before the cast.
            const QEvent::Type type = event->type();
            return (type == QEvent::KeyPress || type == QEvent::KeyRelease) && tpms.writing()
                   && (watched == this || (watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched))));
        });
    }
}

TDiagnosiForm::~TDiagnosiForm()
{
    // The function given to the router in the constructor holds this form's pointer, so it must be
    // taken out before the form is gone.
    if (TKeyRouter* router = TKeyRouter::instance())
        router->remove(this);
    m_poll->stop();
    // The form owns both objects through plain pointers. iniTipo was released to it by
    // readTipoConfiguration and is null when no archive was read, which delete accepts.
    delete fileTipoAtt;
    delete iniTipo;
    // The session frees its catalogues and boxes; a start-note reader still
    // running leaves it and ends on its own.
    m_session.reset();
}

QString TDiagnosiForm::dataDir() const
{
    return strSubDirFiles + m_pluginDir;
}

QString TDiagnosiForm::textDir() const
{
    return dataDir() + QStringLiteral("/text/") + getLanguageIdAd();
}

kvomThread* TDiagnosiForm::thread() const
{
    // Null when there is no CommonArea or no module thread in it, so callers have to check the
    // result.
    return CommonArea ? CommonArea->pKvomThread : nullptr;
}

namespace diagnosistipo {

// Callers add the file name directly to the result, without a separator of their own.
QString tipoArchiveFolder(const QString& dataDir)
{
    return dataDir + QLatin1Char('/') + strSubDirFilesProduct + QStringLiteral("/tiposp") + strDirDbProduct
           + QStringLiteral("/sp") + strDirDbProduct;
}

// An archive for plant and system goes before the one for the whole plant: plant 12 with system
// 345 tries the name ending in 0_12_345.zip first and 0_12.zip next. A system text that is not a
// number goes straight to the second. An empty result means there is no archive.
QString tipoArchive(const QString& dataDir, int plantCode, const QString& systemNumber)
{
    const QString folder = tipoArchiveFolder(dataDir);
    if (diagIsDigits(systemNumber)) {
        const QString both = folder + QStringLiteral("0_%1_%2.zip").arg(plantCode).arg(systemNumber);
        if (QFile::exists(both))
            return both;
    }
    const QString plant = folder + QStringLiteral("0_%1.zip").arg(plantCode);
    return QFile::exists(plant) ? plant : QString();
}

bool unpackArchive(const QString& archive, const QString& target)
{
    // A copy left by an earlier form must never pass for this one.
    QFile::remove(target);
    if (uncompressCryptedFile(archive, target, crypt_constants::contentMaskA))
        return true;
    // A failed unpacking may have left part of a file, so after this function target exists only
    // when it answered true.
    QFile::remove(target);
    return false;
}

std::unique_ptr<TIniFiles> readPackedIni(const QString& archive, const QString& target,
                                         const QStringList& sections)
{
    // Null tells the caller that the archive could not be unpacked. This function is run off the
    // GUI thread and must not touch widgets or the form.
    if (!unpackArchive(archive, target))
        return nullptr;
    auto ini = std::make_unique<TIniFiles>(target, true);
    // Built here rather than at the first lookup on the GUI thread: an
    // archive may unpack to a file of some hundred thousand sections.
    ini->buildIndex(sections);
    return ini;
}

// These are the four sections applyTipoConfiguration reads. One that it comes to need as well
// belongs in this list, so that its index is built off the GUI thread with the others.
QStringList tipoStartSections()
{
    return {QStringLiteral("configuration"), QStringLiteral("immagine"), QStringLiteral("tpms"),
            QStringLiteral("snap")};
}

QString readPackedPage(const QString& archive, const QString& page)
{
    // The result needs no check here: after a failure the page file does not exist, the open below
    // fails and the text stays empty.
    unpackArchive(archive, page);
    QString text;
    QFile file(page);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            QByteArray line = file.readLine();
            // readLine keeps the line end, and a file may use CR LF, so both characters are taken
            // off. The lines are then joined with nothing between them: "ab" and "cd" become
            // "abcd".
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            text += QString::fromLatin1(line);
        }
        // Closed before it is removed, because Windows does not delete a file that is still open.
        file.close();
    }
    QFile::remove(page);
    return text;
}

} // namespace diagnosistipo

void TDiagnosiForm::readTipoConfiguration()
{
    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    const QString systemText = car.strNumeroSistema.trimmed();
    const QString archive = diagnosistipo::tipoArchive(dataDir(), car.iPlantCode, systemText);
    const QString tipoPath = getTemporanyPath() + QStringLiteral("/tipo.ini");
    // Page 8 needs all three: customer number 1, a system given in digits, and an .ifs file named
    // after that system. The path is relative, so it depends on the current directory of the
    // program.
    const bool page8 = reference.customer() == 1 && diagIsDigits(systemText)
                       && QFile::exists(QStringLiteral("plugins/diagnosi/infoservice/") + systemText
                                        + QStringLiteral(".ifs"));
    // The session's mode as the form starts, whenever the answer comes.
    TipoStart start;
    start.page8 = page8;
    start.normal = blDiagnosiNormal;
    start.simpleFunction = iSimpleFunctionSel;
    start.tpmsImport = CommonArea && CommonArea->blTpmsFlag;
    if (archive.isEmpty()) {
        // With nothing to unpack the configuration is applied within this call, and m_tipoReading
        // is not set.
        applyTipoConfiguration(false, start);
        return;
    }
    // The archive may be as large as an archive unpacks to: unpacked and
    // read off the GUI thread, under a name of its own (a form gone before
    // its read ended may still be writing), and put in place at the answer.
    // Nothing of the form shows before its run, which waits for it.
    static std::atomic<quint64> serial{0};
    const QString unpacked = tipoPath + QStringLiteral(".%1").arg(++serial);
    m_tipoReading = true;
    // The first function works off the GUI thread and captures only strings, since the form may be
    // gone before it ends. The second one changes the form's members, so it must not run on that
    // other thread.
    offthread::run(
        this,
        [archive, unpacked] {
            return diagnosistipo::readPackedIni(archive, unpacked, diagnosistipo::tipoStartSections());
        },
        [this, unpacked, tipoPath, start](std::unique_ptr<TIniFiles> tipo) {
            m_tipoReading = false;
            // A copy left by an earlier form must never pass for this one.
            QFile::remove(tipoPath);
            // QFile::rename does not overwrite, which is a second reason to remove the old
            // tipo.ini first. If the move still fails, the numbered copy is deleted so that such
            // files do not pile up.
            if (tipo && !QFile::rename(unpacked, tipoPath))
                QFile::remove(unpacked);
            // Has to be noted before release(), which leaves tipo empty and hands the object to
            // the form.
            const bool withArchive = tipo != nullptr;
            iniTipo = tipo.release();
            applyTipoConfiguration(withArchive, start);
            // Taken out and cleared before it is called, so a run that stores a new function in
            // m_runAfterTipo does not have it wiped afterwards. The explicit null is needed
            // because a moved-from std::function is not sure to be empty.
            std::function<void()> run = std::move(m_runAfterTipo);
            m_runAfterTipo = nullptr;
            // The configuration is in place by now, so the run finds the right pages. A form that
            // is closing drops the run.
            if (run && !blClosing)
                run();
        });
}

// Works in three stages: first the page flags, either a fixed set or those from the file, then the
// limits of a simple function, then those of a start outside normal mode. Later stages overrule
// earlier ones, so their order matters.
void TDiagnosiForm::applyTipoConfiguration(bool withArchive, const TipoStart& start)
{
    const bool page8 = start.page8;
    bool functionFlag = false;
    if (!withArchive) {
        // Without an archive only pages 2, 5 and 6 are open, and page 8 when its own conditions
        // hold. A snapGroup of -1 is also what the file's snap number falls back to.
        pages.pageEnabled = {false, false, true, false, false, true, true, false, page8};
        lists.snapGroup = -1;
        lists.useSpLists = 0;
        iniTipo = nullptr;
    } else {
        const QString configuration = QStringLiteral("configuration");
        if (!start.normal) {
            const QString picture = iniTipo->GetStringValue(QStringLiteral("immagine"), QStringLiteral("nome"),
                                                            QStringLiteral("null"));
            // The word "null" in any letter case, or no entry at all, means there is no picture,
            // and the frame keeps what it had.
            if (picture.toLower() != QLatin1String("null"))
                pages.frmSimplePageFrame->setPixmap(
                    QPixmap::fromImage(installedfile::picture(dataDir() + QLatin1Char('/') + strImagesPath + QLatin1Char('/') + picture)));
            pages.frmSimplePageFrame->hide();
            // Only a start outside normal mode can open page 0; the other branch closes it
            // whatever the file says.
            pages.pageEnabled[0] = iniTipo->GetBooleanValue(configuration, QStringLiteral("simplep_page"), false);
            if (pages.pageEnabled[0]) {
                lists.useSpLists = simpleFunctionMode;
                forceSimplePage = true;
            } else {
                // Asked only when page 0 is closed; with the page open the simple page is forced
                // anyway.
                forceSimplePage = iniTipo->GetBooleanValue(configuration, QStringLiteral("force_simplep_page"), false);
            }
            const bool launchedByImport = start.tpmsImport;
            // Both are needed: a number other than 0 in the file, and the import flag as it stood
            // when the form started. A missing entry reads as 0, so coding stays off.
            tpms.setCoding(iniTipo->GetIntegerValue(QStringLiteral("tpms"), QStringLiteral("tipo_codifica"), 10, 0) != 0
                           && launchedByImport);
            if (tpms.coding())
                pages.prlistATS_AreaAttSimple->hide();
        } else {
            pages.frmSimplePageFrame->clear();
            forceSimplePage = false;
            lists.useSpLists = simpleFunctionMode;
            pages.pageEnabled[0] = false;
        }
        // A key missing from the file reads as false, so a page has to be switched on by name to
        // show. Page 6 is the exception and is open without being asked for.
        const auto flag = [this, &configuration](const char* key) {
            return iniTipo->GetBooleanValue(configuration, QLatin1String(key), false);
        };
        pages.pageEnabled[1] = flag("p_s_page");
        pages.pageEnabled[2] = flag("dtc_page");
        pages.pageEnabled[3] = flag("att_page");
        pages.pageEnabled[4] = flag("imp_page");
        pages.pageEnabled[5] = flag("info_page");
        pages.pageEnabled[6] = true;
        pages.pageEnabled[7] = flag("st_page");
        pages.pageEnabled[8] = page8;
        lists.snapGroup = iniTipo->GetIntegerValue(QStringLiteral("snap"), QStringLiteral("number"), 10, -1);
        functionFlag = flag("function");
    }
    // functionFlag is still false when there was no archive, so a selected simple function then
    // closes these pages too. Only a "function" entry set in the file leaves the flags as they
    // were read.
    if (start.simpleFunction != 0 && !functionFlag) {
        for (int page : {1, 3, 4, 7})
            pages.pageEnabled[page] = false;
        pages.pageEnabled[5] = pages.pageEnabled[6] = true;
    }
    // Comes last so that the file cannot undo it. Of the flags read from the file, only those of
    // pages 0 and 2 still count afterwards; 5 and 6 are open and the rest are closed, page 8
    // included.
    if (withArchive && !start.normal) {
        for (int page : {1, 3, 4, 7, 8})
            pages.pageEnabled[page] = false;
        pages.pageEnabled[5] = pages.pageEnabled[6] = true;
    }
}

void TDiagnosiForm::raise(const QString& event, bool oneShot)
{
    // Noted before the action runs, so an event raised from inside that action stands after this
    // one in the list.
    m_raised.append(event);
    executeActionForEvent(event, oneShot);
}

// ---- The module-state label ------------------------------------------------------

bool TDiagnosiForm::setLabelText(const QString& name, const QString& text)
{
    // Answers false when the form has no label of that name. The call names QLabel::setText
    // outright and so goes past an override in TLabel.
    auto* label = findChild<TLabel*>(name);
    if (!label)
        return false;
    // Wrapped to the label: the state is longer than the column.
    label->QLabel::setText(diagFitText(text, label->font(), label->contentsRect().size()));
    return true;
}

void TDiagnosiForm::poll()
{
    const QString text = diagModuleStateText(silence.shown());
    // m_stateText holds the text before it is wrapped, so equal states compare equal and the label
    // is not measured and set again at each tick.
    if (text == m_stateText)
        return;
    m_stateText = text;
    setLabelText(QStringLiteral("lblStato"), text);
}

// ---- The verbs ---------------------------------------------------------------------

namespace {

// A decimal number of a verb's argument; 0 when it is none.
int diagVerbNumber(const QString& argument)
{
    // Text, an empty argument and a number too large for an int all leave ok false, and the verb
    // then works with 0.
    bool ok = false;
    const int value = argument.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

const TDiagnosiForm::Verbs& TDiagnosiForm::formVerbs()
{
    using F = TDiagnosiForm;
    // Built at the first call and shared by all forms, since the handlers capture nothing and get
    // the form as an argument. The names are in lower case because splitVerb lowers the verb
    // before it is looked up. In "f.reloadEcuInfos(), true" the comma runs the call and then
    // answers that the verb was handled.
    static const Verbs table = {
        {"switchtopage",
         [](F& f, const QString& argument) {
             int page = 0;
             // The one argument that is a word; it picks the first page that belongs to the mode,
             // normal or function.
             if (argument.trimmed().toLower() == QLatin1String("initial_step"))
                 page = blDiagnosiNormal ? f.pages.firstPageDiagnosi : f.pages.firstPageFunction;
             else
                 page = diagVerbNumber(argument);
             // The nearest-page search knows pages 0 to 8 only; any other
             // number leaves the form as it is.
             if (page >= 0 && page < kPages)
                 f.switchToPage(f.PageEnable(page, true), false, true);
             return true;
         }},
        {"saveinfotoreport", [](F& f, const QString&) { return f.saveInfoToReport(), true; }},
        {"elaboratereport", [](F& f, const QString& argument) { return f.elaborateReport(argument), true; }},
        {"loaddocumentation", [](F& f, const QString&) { return f.reference.loadDocumentation(), true; }},
        {"startstopacquiredata",
         [](F& f, const QString& argument) {
             // Without an argument the verb toggles: it passes false while the module thread is
             // running and true when it is not or there is none.
             if (argument.isEmpty()) {
                 kvomThread* module = f.thread();
                 f.startStopAcquireData(!(module && module->isRunning()), false);
             } else {
                 f.startStopAcquireData(stringToBool(argument, false), false);
             }
             return true;
         }},
        {"reloadecuinfos", [](F& f, const QString&) { return f.reloadEcuInfos(), true; }},
        {"showsnapselection", [](F& f, const QString&) { return f.showSnapSelection(), true; }},
        {"showparametersstatesselection", [](F& f, const QString&) { return f.showParametersStatesSelection(), true; }},
        {"savedatatoreport", [](F& f, const QString&) { return f.saveDataToReport(), true; }},
        {"showfreezeframe", [](F& f, const QString&) { return f.showFreezeFrame(), true; }},
        {"showeraseecuerrors", [](F& f, const QString&) { return f.showEraseEcuErrors(false), true; }},
        {"executeselectedactivation",
         [](F& f, const QString& argument) {
             // Narrowed to one byte, so only numbers from 0 to 255 arrive unchanged.
             f.executeSelectedActivation(static_cast<unsigned char>(diagVerbNumber(argument)));
             return true;
         }},
        {"executemoreactivations", [](F& f, const QString&) { return f.executeMoreActivations(), true; }},
        {"executeselectedsetup", [](F& f, const QString&) { return f.executeSelectedSetup(-1), true; }},
    };
    return table;
}

void DiagnosisPages::splitVerb(const QString& line, QString* verb, QString* argument)
{
    // "SwitchToPage(3);" gives the verb "switchtopage" and the argument "3"; "ReloadEcuInfos;"
    // gives "reloadecuinfos" and an empty argument. The semicolon is taken off only where it ends
    // the verb, because behind a bracket it is cut away together with the rest.
    const int open = line.indexOf(QLatin1Char('('));
    QString head = open < 0 ? line : line.left(open);
    head = head.trimmed();
    // A script line may keep its closing semicolon.
    if (head.endsWith(QLatin1Char(';')))
        head.chop(1);
    *verb = head.trimmed().toLower();
    argument->clear();
    if (open < 0)
        return;
    // The argument ends at the next bracket of either kind, so "x(1(2))" gives "1", and "x(3"
    // without its closing bracket still gives "3". It keeps its blanks and letter case, which the
    // handlers deal with themselves.
    QString rest = line.mid(open + 1);
    const int second = rest.indexOf(QLatin1Char('('));
    if (second >= 0)
        rest.truncate(second);
    const int close = rest.indexOf(QLatin1Char(')'));
    if (close >= 0)
        rest.truncate(close);
    *argument = rest;
}

bool TDiagnosiForm::executeAction(QString line)
{
    // The base class goes first, so a line it handles never reaches the table, even if a verb of
    // the same name stands there. False means that neither of them knows the verb; what a known
    // verb answers comes from its handler.
    if (QGenericForm::executeAction(line))
        return true;
    QString verb;
    QString argument;
    DiagnosisPages::splitVerb(line, &verb, &argument);
    if (const Verbs::Row* row = formVerbs().find(verb))
        return row->handler(*this, argument);
    return false;
}

