// What the diagnosis form shows beside the live values: the client firm's
// reference values in the unit column of the parameter page, its fault
// analyses as step pages on the error page, the documentation page of the
// loaded system and the choice of its repair bulletins.
//
// Names that come from data files or from the rows of a list (error codes,
// bulletin file names, the system's type letter) are joined to a folder only
// when they are plain names: a refused one loads nothing.

#include "diagnosis/tdiagnosiform.h"

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "services/tcreatehtml.h"
#include "services/tmendara_xmlparser.h"
#include "services/tmendara_xmlparser_types.h"
#include "services/tmendaratextbrowser.h"
#include "services/ttextbrowsermap.h"
#include "shell/commonarea.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"
#include "widgets/ttextedit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

const QString TDiagnosiForm::kInfoserviceDir = QStringLiteral("plugins/diagnosi/infoservice/");
const QString TDiagnosiForm::kInfoserviceDb = QStringLiteral("plugins/diagnosi/infoservice/testi.db");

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

} // namespace

bool TDiagnosiForm::isPlainName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1String("..")) || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control;
    });
}

// ---- Reference values ---------------------------------------------------------------

bool TDiagnosiForm::loadVQParameter()
{
    lists.numVqParameters = iniVqp ? iniVqp->GetIntegerValue(QStringLiteral("numpar"), QStringLiteral("count"), 10, -1)
                                   : -1;
    if (lists.numVqParameters > kMaxVqParameters)
        return false;
    for (int i = 0; i < lists.numVqParameters; ++i) {
        const QString section = QStringLiteral("par%1").arg(i + 1);
        VqRefValue& entry = lists.vqRefValues[size_t(i)];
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

bool TDiagnosiForm::isVQParameter(int code) const
{
    if (lists.numVqParameters > kMaxVqParameters)
        return false;
    for (int i = 0; i < lists.numVqParameters; ++i)
        if (lists.vqRefValues[size_t(i)].present && lists.vqRefValues[size_t(i)].code == code)
            return true;
    return false;
}

QString TDiagnosiForm::readVQParameterValue(int mode, int code) const
{
    if (lists.numVqParameters > kMaxVqParameters)
        return QString();
    for (int i = 0; i < lists.numVqParameters; ++i) {
        const VqRefValue& entry = lists.vqRefValues[size_t(i)];
        if (entry.present && entry.code == code)
            return mode == 2 ? entry.min : entry.minacc;
    }
    return QString();
}

bool TDiagnosiForm::selectVQRefMode(int mode)
{
    if (pages.currentPage != 1 || vqRefLoaded == 0 || (mode != 2 && mode != 3))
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

bool TDiagnosiForm::leaveVQRefMode()
{
    if (vqRefLoaded <= 1 || pages.currentPage != 1)
        return false;
    vqRefLoaded = 1;
    pages.lstbxTextSelection->setCurrentRow(kHintEnter);
    pages.lstbxTextSelection->clearSelection();
    return true;
}

// ---- Wait box ---------------------------------------------------------------------------

TMessageBox* TDiagnosiForm::showVqWaitBox(int height, bool waitCursor)
{
    TMessageBox* box =
        makeBox(-1, QStringLiteral("Attendere prego"), QStringLiteral("Caricamento dati\nin corso..."), 750, height);
    box->setWaitCursorOnShow(waitCursor);
    box->init(true, true, true, true);
    box->show();
    // Painted at once, without running the event loop: no tick or key of
    // the form may run in the middle of the work the box announces.
    box->repaint();
    return box;
}

// ---- Fault analysis ------------------------------------------------------------------

QString TDiagnosiForm::vqFaultFolder() const
{
    if (vqConversion.isEmpty())
        return QString();
    return dataDir() + QStringLiteral("/vq/vqe/data/vqe") + vqConversion;
}

bool TDiagnosiForm::openVQFaultAnalysis()
{
    if (pages.currentPage != 2 || vqFaultLoaded != 1 || !pages.lstbxTextErrSelection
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
        box->exec();
        pages.textBrowserDatiVQ->setText(QString());
        return false;
    }

    std::unique_ptr<TMessageBox> wait(showVqWaitBox(550, true));
    m_vqPages.folder = folder;
    m_vqPages.before = refPagesIn(folder);
    m_vqPages.open = true;
    // A description left by an earlier view must not pass for this one.
    const QString description = folder + QStringLiteral("/index.dat");
    QFile::remove(description);
    uncompressFile(archive, description);
    vqFaultLoaded = 2;

    TCreateHtml builder;
    const QString first =
        builder.create_VQ_INSIDE(folder, dataDir() + QStringLiteral("/vq/vqe/text/") + subDirLanguage);
    pages.textBrowserDatiVQ->setSource(first, 3);

    pages.lstbxTextErrSelection->hide();
    raise(QStringLiteral("onSwitchingErrPageToNormal"));
    strErrHelpText = pages.lblER_Help->text();
    pages.lblER_Help->setText(kFaultHelp);
    pages.lblER_Help->show();
    pages.textBrowserDatiVQ->show();
    pages.textBrowserDatiVQ->setFocus();
    return true;
}

void TDiagnosiForm::VqGeneratedPages::remove()
{
    open = false;
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    const QSet<QString> now = refPagesIn(folder);
    for (const QString& name : now)
        if (!before.contains(name) || refIsGeneratedName(name, now))
            QFile::remove(dir.filePath(name));
    QFile::remove(dir.filePath(QStringLiteral("index.dat")));
    before.clear();
}

bool TDiagnosiForm::closeVQFaultAnalysis()
{
    if (vqFaultLoaded != 2)
        return false;
    std::unique_ptr<TMessageBox> wait(showVqWaitBox(550, true));
    m_vqPages.remove();
    pages.lblER_Help->setText(strErrHelpText);
    raise(QStringLiteral("onSwitchingErrPageToVQ"));
    pages.textBrowserDatiVQ->hide();
    pages.textBrowserDatiVQ->setText(QString());
    vqFaultLoaded = 1;
    wait.reset();
    pages.prlistER_AreaErrori->setFocus();
    return true;
}

// ---- Documentation ------------------------------------------------------------------------

QString TDiagnosiForm::documentationFolder() const
{
    return QStringLiteral("./") + dataDir() + QStringLiteral("/docum/") + getLanguageIdAd();
}

QString TDiagnosiForm::documentationArchive() const
{
    const QString folder = documentationFolder() + QLatin1Char('/');
    QString name = QString::number(systemNumber);
    // Only a letter or a digit can name an archive of its own.
    const char variant = m_session->systemVariant;
    const QChar letter = QLatin1Char(variant);
    if (variant != '-' && variant != '\0' && letter.unicode() < 0x80 && letter.isLetterOrNumber()) {
        const QString lettered = name + letter.toLower();
        if (QFile::exists(folder + lettered + QStringLiteral(".zip")))
            name = lettered;
    }
    const QString archive = folder + name + QStringLiteral(".zip");
    return QFile::exists(archive) ? archive : QString();
}

void TDiagnosiForm::loadDocumentation()
{
    pages.txtBswReportDocum->clear();
    const QString archive = documentationArchive();
    if (archive.isEmpty())
        return;
    std::unique_ptr<TMessageBox> wait(showVqWaitBox(450, false));
    // Unpacked into the private folder, never beside the archive: an
    // installation folder may be read-only, and a page left by an earlier
    // run must not be shown when this archive does not unpack.
    const QString page = getTemporanyPath() + QLatin1Char('/') + QFileInfo(archive).completeBaseName()
                         + QStringLiteral(".htm");
    unpackArchive(archive, page);
    QString text;
    QFile file(page);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            QByteArray line = file.readLine();
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            text += QString::fromLatin1(line);
        }
        file.close();
    }
    pages.txtBswReportDocum->setText(text);
    wait->hide();
    QFile::remove(page);
}

// ---- Bulletins -------------------------------------------------------------------------------

int TDiagnosiForm::chooseInfoservice()
{
    std::unique_ptr<TSelectBox> box(
        new TSelectBox(this, strImagesPath, scalefactory, refTr(QStringLiteral("Selezione infoservice")), 1));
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

    for (int row = 0; row < TParameterList::kMaxRows; ++row) {
        const QString name = bulletin(row);
        if (name.isEmpty())
            break;
        QString title;
        if (isPlainName(name)) {
            TDocument document;
            // A bulletin that does not parse still gives what it read.
            readBulletin(kInfoserviceDir + name, &document);
            mendaraDbPath = kInfoserviceDb;
            title = document.title.toString();
        }
        box->InserItem(title.trimmed().isEmpty() ? name : title);
    }
    box->setSelected(0);
    const int row = box->exec();
    box.reset();
    if (row < 0)
        return row;

    pages.txtbwsInfoservice->show();
    pages.txtbwsInfoservice->setFocus();
    // A bulletin that does not load shows why, never the one chosen before.
    pages.txtbwsInfoservice->clear();
    const QString name = bulletin(row);
    if (isPlainName(name)) {
        pages.txtbwsInfoservice->setSource(kInfoserviceDir + name);
    } else {
        TBulletinFault refused;
        refused.kind = TBulletinFault::BadName;
        pages.txtbwsInfoservice->showFault(name, refused);
    }
    return row;
}
