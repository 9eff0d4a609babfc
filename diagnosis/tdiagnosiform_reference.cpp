// What the diagnosis form shows beside the live values: the client firm's
// reference values in the unit column of the parameter page, its fault
// analyses as step pages on the error page, the documentation page of the
// loaded system and the choice of its repair bulletins.
//
// Names that come from data files or from the rows of a list (error codes,
// bulletin file names, the system's type letter) are joined to a folder only
// when they are plain names: a refused one loads nothing.

#include "diagnosis/tdiagnosisreference.h"

#include "diagnosis/tdiagnosiform.h"
#include "diagnosis/tdiagnosistipo.h"

#include "core/globals.h"
#include "core/offthread.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "services/tcreatehtml.h"
#include "services/tmendara_xmlparser.h"
#include "services/tmendara_xmlparser_types.h"
#include "services/tmendaratextbrowser.h"
#include "services/tprogressivepage.h"
#include "services/ttextbrowsermap.h"
#include "shell/commonarea.h"
#include "widgets/tkeyrouter.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"
#include "widgets/ttextedit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTextDocument>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

const QString DiagnosisReference::kInfoserviceDir = QStringLiteral("plugins/diagnosi/infoservice/");
const QString DiagnosisReference::kInfoserviceDb = QStringLiteral("plugins/diagnosi/infoservice/testi.db");

namespace {

QString refTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

// The hint rows of the parameter page: the enter hint first, then the two
// reference-value modes at the rows of their numbers.
constexpr int kHintEnter = 0;

const QString kFaultHelp = QStringLiteral("ESC per tornare al menù precedente");

// The step pages the page builder writes, and the side files the browser
// writes next to any page it shows.
bool refIsGeneratedName(const QString& name, const QSet<QString>& present)
{
    static const QRegularExpression stepPage(QStringLiteral("^index[0-9]+\\.htm$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (stepPage.match(name).hasMatch() || name.endsWith(QLatin1String(".html1"), Qt::CaseInsensitive))
        return true;
    // page + ".html": the converted page, when its page is there.
    if (name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
        const QString page = name.left(name.size() - 5);
        return present.contains(page) || present.contains(page.toLower());
    }
    return false;
}

QSet<QString> refPagesIn(const QString& folder)
{
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.ht*")}, QDir::Files | QDir::Hidden | QDir::System);
    return QSet<QString>(names.begin(), names.end());
}

// Keys while a fault analysis or a documentation page is prepared: eaten
// wherever they go (the wait box, the form), so that no page change or run
// starts under it; the release of Escape gives the view up. A holder of the
// key router: the idle blanker sees the keys before it, so a screen that went
// dark during a long load wakes on a key, and the keys count as the user's.
class RefLoadKeys : public QObject
{
public:
    explicit RefLoadKeys(std::function<void()> escape)
        : m_escape(std::move(escape))
    {
        if (TKeyRouter* router = TKeyRouter::instance())
            router->add(TKeyRouter::Holders, this, [this](QObject*, QEvent* event) { return take(event); });
    }
    ~RefLoadKeys() override { release(); }

    // Keys go their way again from now on.
    void release()
    {
        if (TKeyRouter* router = TKeyRouter::instance())
            router->remove(this);
    }

private:
    bool take(QEvent* event)
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (event->type() == QEvent::KeyRelease && key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
                // Posted: the holder goes with the view it gives up.
                QMetaObject::invokeMethod(this, [this] { m_escape(); }, Qt::QueuedConnection);
            }
            return true;
        }
        default:
            return false;
        }
    }

    std::function<void()> m_escape;
};

} // namespace

// Path pieces that come from the vehicle record: a system number is digits
// only, an identifier slice letters and digits. Anything else would let a
// record name a file outside the data folder.
bool diagIsDigits(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

static bool diagIsAlnum(const QString& text)
{
    static const QRegularExpression alnum(QStringLiteral("^[A-Za-z0-9]+$"));
    return alnum.match(text).hasMatch();
}


bool DiagnosisReference::isPlainName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1String("..")) || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control;
    });
}

DiagnosisReference::DiagnosisReference(QWidget* owner, Hooks hooks)
    : m_owner(owner)
    , m_hooks(std::move(hooks))
{
}

DiagnosisReference::~DiagnosisReference()
{
    // A view still being prepared: its work removes what it writes after
    // this look, what it wrote before is removed here. The pages of a view
    // left open go with m_vqPages.
    delete m_vqKeys.data();
    delete m_docKeys.data();
    if (m_vqAbandoned && m_vqWorkRunning) {
        m_vqAbandoned->store(true);
        m_vqPages.remove();
    }
    delete iniVqp;
    delete iniVqe;
}

// ---- Client firm files ----------------------------------------------------------------

namespace {

// The client firm's files of a system as read off the GUI thread.
struct RefFirmFiles
{
    std::unique_ptr<TIniFiles> vqp;
    std::unique_ptr<TIniFiles> vqe;
    QString conversion;
    QStringList errorCodes;
};

// Each read unpacks under a name of its own: a form gone before its read
// ended may still be writing while the next form reads.
QString refPrivateName(const char* stem)
{
    static std::atomic<quint64> serial{0};
    return getTemporanyPath() + QStringLiteral("/%1-%2.ini").arg(QLatin1String(stem)).arg(++serial);
}

std::unique_ptr<TIniFiles> refUnpackIni(const QString& archive, const char* stem, const QStringList& sections)
{
    const QString target = refPrivateName(stem);
    auto ini = diagnosistipo::readPackedIni(archive, target, sections);
    // Held in memory whole: the unpacked copy is not needed afterwards.
    QFile::remove(target);
    return ini;
}

// The sections of the reference values the answer reads.
QStringList refValueSections()
{
    QStringList sections{QStringLiteral("numpar")};
    for (int i = 1; i <= DiagnosisReference::kMaxVqParameters; ++i)
        sections.append(QStringLiteral("par%1").arg(i));
    return sections;
}

RefFirmFiles refReadFirmFiles(const QString& dataDir, const QString& system, const QString& slice)
{
    RefFirmFiles files;
    const QString base = dataDir + QStringLiteral("//vq/vqp/vqp");
    const QString plain = base + QStringLiteral("_%1").arg(system);
    const QString sliced = slice.isEmpty() ? QString() : base + QStringLiteral("%1_%2").arg(system, slice);
    const auto exists = [](const QString& stem, const char* ending) {
        return !stem.isEmpty() && QFile::exists(stem + QLatin1String(ending));
    };
    if (exists(plain, ".canc")) {
        QFile::remove(plain + QStringLiteral(".canc"));
        QFile::remove(plain + QStringLiteral(".zip"));
    } else if (exists(sliced, ".canc")) {
        QFile::remove(sliced + QStringLiteral(".canc"));
        QFile::remove(sliced + QStringLiteral(".zip"));
    } else {
        const QString archive = exists(plain, ".zip")    ? plain + QStringLiteral(".zip")
                                : exists(sliced, ".zip") ? sliced + QStringLiteral(".zip")
                                                         : QString();
        if (!archive.isEmpty())
            files.vqp = refUnpackIni(archive, "vqp", refValueSections());
    }

    const QString conversionFile = dataDir + QStringLiteral("/vq/vqe/data/vqe.ini");
    if (!QFile::exists(conversionFile))
        return files;
    QString code;
    {
        TIniFiles conversion(conversionFile, true);
        code = conversion.GetStringValue(QStringLiteral("conversion"), QStringLiteral("s") + system, QString());
    }
    if (code.isEmpty() || !diagIsAlnum(code))
        return files;
    files.conversion = code;
    const QString archive = dataDir + QStringLiteral("/vq/vqe/data/vqe%1/vqe%1.zip").arg(code);
    if (!QFile::exists(archive) || !(files.vqe = refUnpackIni(archive, "vqe", {QStringLiteral("error")})))
        return files;
    const int count = files.vqe->GetIntegerValue(QStringLiteral("error"), QStringLiteral("count"), 10, 0);
    for (int i = 1; i <= count; ++i)
        files.errorCodes.append(files.vqe
                                    ->GetStringValue(QStringLiteral("error"), QStringLiteral("error%1").arg(i),
                                                     QStringLiteral("null"))
                                    .toLower());
    return files;
}

} // namespace

void DiagnosisReference::readClientFirmFiles()
{
    vqFaultLoaded = 0;
    vqRefLoaded = 0;
    vqCustomer = 0;
    const QString firm = QStringLiteral("cuspido");
    if (!strOwner.toLower().contains(firm) && !strCliente.toLower().contains(firm))
        return;
    vqCustomer = 1;
    pages.prlistER_AreaErrori->setItemsDimension(0.0, 0.82);

    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    const QString system = car.strNumeroSistema.trimmed();
    if (!diagIsDigits(system))
        return;
    QString slice = car.strIdVettura.mid(8, 3);
    if (!diagIsAlnum(slice))
        slice.clear();
    // The archives may be as large as an archive unpacks to: read off the
    // GUI thread; the reference values and the fault analyses are there
    // from the answer on, the keys that use them do nothing until then.
    m_firmReading = true;
    offthread::run(
        m_owner, [dataDir = dataDir(), system, slice] { return refReadFirmFiles(dataDir, system, slice); },
        [this](RefFirmFiles files) {
            m_firmReading = false;
            if (files.vqp) {
                iniVqp = files.vqp.release();
                vqRefLoaded = 1;
                loadVQParameter();
                raise(QStringLiteral("onSwitchingTextPageToVQ"));
            }
            if (files.conversion.isEmpty())
                return;
            vqConversion = files.conversion;
            if (!files.vqe)
                return;
            iniVqe = files.vqe.release();
            vqErrorCodes = files.errorCodes;
            vqFaultLoaded = 1;
            raise(QStringLiteral("onSwitchingErrPageToVQ"));
        });
}

// ---- Reference values ---------------------------------------------------------------

bool DiagnosisReference::loadVQParameter()
{
    numVqParameters = iniVqp ? iniVqp->GetIntegerValue(QStringLiteral("numpar"), QStringLiteral("count"), 10, -1)
                                   : -1;
    if (numVqParameters > kMaxVqParameters)
        return false;
    for (int i = 0; i < numVqParameters; ++i) {
        const QString section = QStringLiteral("par%1").arg(i + 1);
        VqRefValue& entry = vqRefValues[size_t(i)];
        const int id = iniVqp->GetIntegerValue(section, QStringLiteral("id"), 10, -1);
        if (id == -1) {
            entry = VqRefValue();
            continue;
        }
        entry.code = id;
        entry.present = true;
        entry.min = iniVqp->GetStringValue(section, QStringLiteral("min"), QString());
        entry.minacc = iniVqp->GetStringValue(section, QStringLiteral("minacc"), QString());
    }
    return true;
}

bool DiagnosisReference::isVQParameter(int code) const
{
    if (numVqParameters > kMaxVqParameters)
        return false;
    for (int i = 0; i < numVqParameters; ++i)
        if (vqRefValues[size_t(i)].present && vqRefValues[size_t(i)].code == code)
            return true;
    return false;
}

QString DiagnosisReference::readVQParameterValue(int mode, int code) const
{
    if (numVqParameters > kMaxVqParameters)
        return QString();
    for (int i = 0; i < numVqParameters; ++i) {
        const VqRefValue& entry = vqRefValues[size_t(i)];
        if (entry.present && entry.code == code)
            return mode == 2 ? entry.min : entry.minacc;
    }
    return QString();
}

bool DiagnosisReference::selectVQRefMode(int mode)
{
    if (m_hooks.currentPage() != 1 || vqRefLoaded == 0 || (mode != 2 && mode != 3))
        return false;
    if (vqRefLoaded == mode) {
        vqRefLoaded = 1;
        pages.lstbxTextSelection->setCurrentRow(kHintEnter);
        pages.lstbxTextSelection->clearSelection();
    } else {
        vqRefLoaded = mode;
        // The hint rows 2 and 3 name the keys that chose them.
        pages.lstbxTextSelection->setCurrentRow(mode);
    }
    return true;
}

bool DiagnosisReference::leaveVQRefMode()
{
    if (vqRefLoaded <= 1 || m_hooks.currentPage() != 1)
        return false;
    vqRefLoaded = 1;
    pages.lstbxTextSelection->setCurrentRow(kHintEnter);
    pages.lstbxTextSelection->clearSelection();
    return true;
}

// ---- Wait box ---------------------------------------------------------------------------

TMessageBox* DiagnosisReference::showVqWaitBox(int height, bool waitCursor)
{
    TMessageBox* box =
        makeBox(-1, QStringLiteral("Attendere prego"), QStringLiteral("Caricamento dati\nin corso..."), 750, height);
    box->setWaitCursorOnShow(waitCursor);
    box->init(true, true, true, true);
    // Held unseen while a question or another form is in front. Painted at
    // once where it shows, without running the event loop: no tick or key
    // of the form may run in the middle of the work the box announces.
    messagebox::showFor(box, m_owner);
    if (box->isVisible())
        box->repaint();
    return box;
}

// ---- Fault analysis ------------------------------------------------------------------

QString DiagnosisReference::vqFaultFolder() const
{
    if (vqConversion.isEmpty())
        return QString();
    return dataDir() + QStringLiteral("/vq/vqe/data/vqe") + vqConversion;
}

bool DiagnosisReference::openVQFaultAnalysis()
{
    if (m_hooks.currentPage() != 2 || vqFaultLoaded != 1 || !pages.lstbxTextErrSelection
        || pages.lstbxTextErrSelection->isHidden())
        return false;
    const QString folder = vqFaultFolder();
    const QString code = pages.prlistER_AreaErrori->GetDescription(pages.prlistER_AreaErrori->Selected());
    const QString archive = folder + QStringLiteral("/%1.zip").arg(code);
    if (folder.isEmpty() || !isPlainName(code) || !QFile::exists(archive)) {
        std::unique_ptr<TMessageBox> box(makeBox(0, QStringLiteral("Attenzione"),
                                                 QStringLiteral("Informazione tecnica non disponibile nella lingua "
                                                                "selezionata."),
                                                 750, 550));
        box->init(true, true, true, true);
        if (!messagebox::ask(std::move(box), m_owner))
            return false;
        pages.textBrowserDatiVQ->setText(QString());
        return false;
    }

    // A view given up is still being prepared: its files are not yet all
    // written, and a new one would write the same.
    if (m_vqWorkRunning)
        return false;

    m_vqWait.reset(showVqWaitBox(550, true));
    m_vqPages.folder = folder;
    m_vqPages.before = refPagesIn(folder);
    m_vqPages.open = true;
    // A description left by an earlier view must not pass for this one.
    const QString description = folder + QStringLiteral("/index.dat");
    QFile::remove(description);
    vqFaultLoaded = 2;

    // The description and the step pages built from it can be large: made
    // off the GUI thread while the wait box is up.
    const quint64 serial = ++m_vqSerial;
    m_vqWorkRunning = true;
    m_vqAbandoned = std::make_shared<std::atomic<bool>>(false);
    m_vqKeys = new RefLoadKeys([this] { closeVQFaultAnalysis(); });
    const QString textDir = dataDir() + QStringLiteral("/vq/vqe/text/") + subDirLanguage;
    const QSet<QString> before = m_vqPages.before;
    const std::shared_ptr<std::atomic<bool>> abandoned = m_vqAbandoned;
    offthread::run(
        m_owner,
        [archive, description, folder, textDir, before, abandoned] {
            uncompressFile(archive, description);
            TCreateHtml builder;
            const QString first = builder.create_VQ_INSIDE(folder, textDir);
            // The form went meanwhile: nobody else removes what was written.
            if (abandoned->load())
                VqGeneratedPages::removeFrom(folder, before);
            return first;
        },
        [this, serial, folder, before](const QString& first) {
            m_vqWorkRunning = false;
            if (serial != m_vqSerial) {
                // Given up while prepared: its files go now that all are written.
                VqGeneratedPages::removeFrom(folder, before);
                return;
            }
            showVQFaultAnalysis(first);
        });
    return true;
}

void DiagnosisReference::dropLoadKeys()
{
    // The keys go their way at once; the holder goes later: it may be the
    // one whose Escape gives the view up.
    if (m_vqKeys) {
        static_cast<RefLoadKeys*>(m_vqKeys.data())->release();
        m_vqKeys->deleteLater();
    }
    m_vqKeys = nullptr;
}

// Given up before it showed: nothing of it was shown, its answer is no
// longer awaited, and its files go when the work that writes them has ended.
void DiagnosisReference::giveUpFaultLoading()
{
    ++m_vqSerial;
    dropLoadKeys();
    m_vqWait.reset();
    m_vqPages.open = false;
    vqFaultLoaded = 1;
}

void DiagnosisReference::screenEnded()
{
    if (faultLoading())
        giveUpFaultLoading();
    if (documentationLoading()) {
        ++m_docSerial;
        giveUpDocumentation();
    }
}

void DiagnosisReference::showVQFaultAnalysis(const QString& first)
{
    dropLoadKeys();
    m_vqWait.reset();
    pages.textBrowserDatiVQ->setSource(first, 3);

    pages.lstbxTextErrSelection->hide();
    raise(QStringLiteral("onSwitchingErrPageToNormal"));
    strErrHelpText = pages.lblER_Help->text();
    pages.lblER_Help->setText(kFaultHelp);
    pages.lblER_Help->show();
    pages.textBrowserDatiVQ->show();
    pages.textBrowserDatiVQ->setFocus();
}

void DiagnosisReference::VqGeneratedPages::removeFrom(const QString& folder, const QSet<QString>& before)
{
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    const QSet<QString> now = refPagesIn(folder);
    for (const QString& name : now)
        if (!before.contains(name) || refIsGeneratedName(name, now))
            QFile::remove(dir.filePath(name));
    QFile::remove(dir.filePath(QStringLiteral("index.dat")));
}

void DiagnosisReference::VqGeneratedPages::remove()
{
    open = false;
    removeFrom(folder, before);
    before.clear();
}

bool DiagnosisReference::closeVQFaultAnalysis()
{
    if (vqFaultLoaded != 2)
        return false;
    if (faultLoading()) {
        giveUpFaultLoading();
        pages.prlistER_AreaErrori->setFocus();
        return true;
    }
    std::unique_ptr<TMessageBox> wait(showVqWaitBox(550, true));
    m_vqPages.remove();
    pages.lblER_Help->setText(strErrHelpText);
    raise(QStringLiteral("onSwitchingErrPageToVQ"));
    pages.textBrowserDatiVQ->hide();
    pages.textBrowserDatiVQ->setText(QString());
    // The list of what to view comes back with the page: the error chosen
    // has not changed meanwhile, and the view opens only while it shows.
    pages.lstbxTextErrSelection->show();
    vqFaultLoaded = 1;
    wait.reset();
    pages.prlistER_AreaErrori->setFocus();
    return true;
}

// ---- Documentation ------------------------------------------------------------------------

QString DiagnosisReference::documentationFolder() const
{
    return QStringLiteral("./") + dataDir() + QStringLiteral("/docum/") + QGenericForm::getLanguageIdAd();
}

QString DiagnosisReference::documentationArchive() const
{
    const QString folder = documentationFolder() + QLatin1Char('/');
    QString name = QString::number(m_hooks.systemNumber());
    // Only a letter or a digit can name an archive of its own.
    const char variant = m_hooks.systemVariant();
    const QChar letter = QLatin1Char(variant);
    if (variant != '-' && variant != '\0' && letter.unicode() < 0x80 && letter.isLetterOrNumber()) {
        const QString lettered = name + letter.toLower();
        if (QFile::exists(folder + lettered + QStringLiteral(".zip")))
            name = lettered;
    }
    const QString archive = folder + name + QStringLiteral(".zip");
    return QFile::exists(archive) ? archive : QString();
}

void DiagnosisReference::loadDocumentation()
{
    // Asked again while an earlier page is prepared: the earlier answer is
    // not wanted any more.
    giveUpDocumentation();
    pages.txtBswReportDocum->clear();
    const QString archive = documentationArchive();
    if (archive.isEmpty())
        return;
    m_docWait.reset(showVqWaitBox(450, false));
    const quint64 serial = ++m_docSerial;
    // Unpacked into the private folder, never beside the archive: an
    // installation folder may be read-only. A name of its own for each
    // load: a page given up may still be written while the next is read,
    // and a page left by an earlier run is never read for this one.
    const QString page = getTemporanyPath() + QLatin1Char('/') + QFileInfo(archive).completeBaseName()
                         + QStringLiteral("-%1.htm").arg(serial);
    const int shownOn = m_hooks.currentPage();
    m_docKeys = new RefLoadKeys([this] { leaveDocumentation(); });
    // A page may be as large as an archive unpacks to: unpacked and read
    // off the GUI thread while the wait box is up.
    offthread::run(
        m_owner,
        [archive, page] { return diagnosistipo::readPackedPage(archive, page); },
        [this, serial, shownOn](const QString& text) {
            // Given up, or the page was left meanwhile: the widget may
            // show another page's text by now.
            if (serial != m_docSerial || !m_docWait)
                return;
            giveUpDocumentation();
            if (m_hooks.currentPage() != shownOn)
                return;
            showDocumentationText(text, shownOn);
            if (shownOn == 7)
                pages.txtBswReportDocum->scrollBy(TDiagnosiForm::kDocFirstShiftPx, 0);
        });
}

void DiagnosisReference::showDocumentationText(const QString& text, int shownOn)
{
    TTextEdit* view = pages.txtBswReportDocum;
    if (!Qt::mightBeRichText(text)) {
        view->setPlainText(text);
        return;
    }
    // A page may be as long as an archive unpacks to, and the view would
    // lay it out whole at once: its first screen now, the rest a piece per
    // turn of the event loop while its page is the one on screen (a page
    // left is loaded anew when it is shown again).
    if (!m_docDisplay) {
        m_docDisplay = new TProgressivePage(view);
        m_docDisplay->setLongPageLimit();
    }
    const bool onScreen = m_owner->isVisible();
    m_docDisplay->setWanted([this, shownOn, onScreen] {
        return (!onScreen || m_owner->isVisible()) && m_hooks.currentPage() == shownOn;
    });
    m_docDisplay->show(text);
}

bool DiagnosisReference::documentationComplete() const
{
    return !m_docDisplay || m_docDisplay->isComplete();
}

void DiagnosisReference::giveUpDocumentation()
{
    if (m_docKeys) {
        // At once: the Escape that gives the page up goes on to the form.
        static_cast<RefLoadKeys*>(m_docKeys.data())->release();
        m_docKeys->deleteLater();
    }
    m_docKeys = nullptr;
    m_docWait.reset();
}

void DiagnosisReference::leaveDocumentation()
{
    if (!documentationLoading())
        return;
    ++m_docSerial;
    giveUpDocumentation();
    // Escape does what it does on the page: the form is left.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(m_owner, &release);
}

// ---- Bulletins -------------------------------------------------------------------------------

namespace {

// A bulletin's title as the reader leaves it, also when the reading stopped
// further on: a damaged bulletin is listed by the title read before its
// damage. Made a text on the GUI thread, where a text number is looked up in
// the catalogue of the language.
struct RefBulletinTitle
{
    int kind = 1;
    int index = 0;
    QString value;
};

RefBulletinTitle refReadBulletinTitle(const QString& path)
{
    TDocument document;
    readBulletin(path, &document);
    return {document.title.kind, document.title.index, document.title.value};
}

// The titles of the bulletin list, each bulletin read off the GUI thread,
// one after the other: a row shows its bulletin's name until its title
// comes, and the titles come in the order of the index while the box takes
// keys. An index may list hundreds of bulletins of megabytes each. One
// title is read at a time, whatever list asked for it: a list left while a
// title is read, then opened again, waits for that reading to end rather
// than hold a second bulletin in memory beside it. A list gone (a row
// chosen, the box left, the form gone) has the title being read dropped,
// and no other is read for it.
class RefBulletinTitles : public QObject
{
public:
    static RefBulletinTitles* instance()
    {
        static QPointer<RefBulletinTitles> titles;
        if (!titles)
            titles = new RefBulletinTitles(QCoreApplication::instance());
        return titles;
    }

    // The titles of names for the rows of box, which shows one list at a
    // time: an earlier list still being read gets no more titles.
    void list(TSelectBox* box, const QStringList& names)
    {
        m_box = box;
        m_names = names;
        m_next = 0;
        ++m_serial;
        readNext();
    }

private:
    using QObject::QObject;

    void readNext()
    {
        if (m_reading)
            return;
        while (m_next < m_names.size() && !DiagnosisReference::isPlainName(m_names.at(m_next)))
            ++m_next;
        if (!m_box || m_next >= m_names.size()) {
            m_box = nullptr;
            m_names.clear();
            return;
        }
        const int row = m_next++;
        // Named whole now: the working folder is the GUI thread's to change.
        const QString path =
            QDir::current().absoluteFilePath(DiagnosisReference::kInfoserviceDir + m_names.at(row));
        m_reading = true;
        offthread::run(
            this, [path] { return refReadBulletinTitle(path); },
            [this, row, serial = m_serial](const RefBulletinTitle& read) {
                m_reading = false;
                if (serial == m_serial && m_box) {
                    TValue title;
                    title.kind = read.kind;
                    title.index = read.index;
                    title.value = read.value;
                    const QString text = title.toString();
                    if (!text.trimmed().isEmpty())
                        m_box->lstbxItems->UpdateDescription(row, text, text);
                }
                readNext();
            });
    }

    QPointer<TSelectBox> m_box;
    QStringList m_names;
    int m_next = 0;
    quint64 m_serial = 0;
    bool m_reading = false;
};

} // namespace

int DiagnosisReference::chooseInfoservice()
{
    std::unique_ptr<TSelectBox> box(
        new TSelectBox(m_owner, strImagesPath, scalefactory, refTr(QStringLiteral("Selezione infoservice")), 1));
    box->moveCenterParentWidget(false);

    const QString system = CommonArea ? CommonArea->carDatabase.strNumeroSistema.trimmed() : QString();
    // The index is named by the system number: digits only.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const bool withIndex = digits.match(system).hasMatch();
    const std::unique_ptr<TIniFiles> index =
        withIndex ? std::make_unique<TIniFiles>(kInfoserviceDir + system + QStringLiteral(".ifs"), true)
                  : std::make_unique<TIniFiles>(true);
    const auto bulletin = [&index](int row) {
        return index->GetStringValue(QStringLiteral("infoservice"), QString::number(row + 1), QString());
    };

    QStringList names;
    for (int row = 0; row < TParameterList::kMaxRows; ++row) {
        const QString name = bulletin(row);
        if (name.isEmpty())
            break;
        if (isPlainName(name))
            mendaraDbPath = kInfoserviceDb;
        names.append(name);
        box->InserItem(name);
    }
    RefBulletinTitles::instance()->list(box.get(), names);
    box->setSelected(0);
    // The page that says why a bulletin is not shown names it as the list
    // did: by the title the mechanic chose, its file while no title came.
    const auto answered = messagebox::ask(
        std::move(box),
        [](TSelectBox& list, int row) {
            return std::make_pair(row, row >= 0 ? list.lstbxItems->GetDescription(row).trimmed() : QString());
        },
        m_owner);
    // The form went with the list open: its caller looks before going on.
    if (!answered)
        return -1;
    const int row = answered->first;
    const QString chosen = answered->second;
    if (row < 0)
        return row;

    pages.txtbwsInfoservice->show();
    pages.txtbwsInfoservice->setFocus();
    // A bulletin that does not load shows why, never the one chosen before.
    pages.txtbwsInfoservice->clear();
    const QString name = bulletin(row);
    const QString shown = chosen.isEmpty() ? name : chosen;
    if (isPlainName(name)) {
        pages.txtbwsInfoservice->showBulletin(kInfoserviceDir + name, shown);
    } else {
        TBulletinFault refused;
        refused.kind = TBulletinFault::BadName;
        pages.txtbwsInfoservice->showFault(shown, refused);
    }
    return row;
}
