#include "config/treportviewform.h"

#include "core/globals.h"
#include "core/runstate.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "services/last50index.h"
#include "services/reportview.h"
#include "services/startmenu.h"
#include "shell/commonarea.h"
#include "widgets/messageboxes.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tmessagebox.h"
#include "widgets/ttextedit.h"
#include "widgets/widgetlook.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>

#include <memory>

namespace {

const char kDescription[] = "/reportview_configuration.xml";
const char kViewerContext[] = "last50td";
// Raised at once: the start form is in front when the next key comes.
const char kCloseRequest[] = "requestActionEventToMainForm(onReportViewForm_requestToClose,false);";

int S(int value)
{
    return CalculateScale(static_cast<float>(value), scalefactory);
}

// The index kind of a history kind; what is not 1 to 3 is the diagnosis.
TLast50Index::Kind indexKind(int kind)
{
    switch (kind) {
    case TReportViewForm::ServiceHistory:
        return TLast50Index::Service;
    case TReportViewForm::CheckHistory:
        return TLast50Index::Check;
    case TReportViewForm::RoadTestHistory:
        return TLast50Index::RoadTest;
    default:
        return TLast50Index::Diagnosis;
    }
}

// A plant the entry does not record is listed as plant 0.
int listedPlant(const TLast50Entry& entry)
{
    return entry.iPlant == -1 ? 0 : entry.iPlant;
}

// The hide flags of the description, by characteristic key.
using HideFlag = bool TReportViewForm::*;

} // namespace

TReportViewForm::TReportViewForm(QWidget* parent, const QByteArray& pluginDirectory)
    : QGenericForm(parent, "ReportViewForm", QString::fromLatin1(pluginDirectory))
{
    roadOn = false;
    buildScreen();
    connect(lstbxSelectBoxHistory, &TKeySelectListBox::enterKeyPressed, this,
            &TReportViewForm::lstbxSelectBoxHistory_returnPressed);
    connect(lstbxSelectBoxHistory, &TKeySelectListBox::leftKeyPressed, this,
            &TReportViewForm::lstbxSelectBoxHistory_leftPressed);
    languageChange();
}

// The road-test mode is the history's: a road test started once it has
// gone (by Escape, Inizio or the switch-off) is a live one, and its Escape
// asks for no history to close.
TReportViewForm::~TReportViewForm()
{
    roadOn = false;
}

// ---------------------------------------------------------------------------
// Kinds, names and lines

QString TReportViewForm::indexFile(int kind)
{
    return TLast50Index::fileName(indexKind(kind));
}

QString TReportViewForm::reportFolder(int kind)
{
    return TLast50Index::reportFolder(indexKind(kind));
}

QString TReportViewForm::languageEvent(int kind)
{
    static const char* const events[] = {"onLanguageChange", "onLanguageChangeTagliandi", "onLanguageChangeCheck",
                                         "onLanguageChangeRoad"};
    if (kind < 0 || kind > RoadTestHistory)
        return QString();
    return QString::fromLatin1(events[kind]);
}

QString TReportViewForm::shortDate(const QString& date)
{
    if (date.size() <= 9)
        return date;
    QString out = date;
    out.remove(6, 2);
    return out;
}

bool TReportViewForm::acceptedFile(const QString& file, const QString& folder)
{
    if (!file.startsWith(folder))
        return false;
    const QString name = file.mid(folder.size());
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QLatin1String("..")) && !QDir::isAbsolutePath(name);
}

QString TReportViewForm::vehicleText(const QString& maker, const QString& model, const QString& version,
                                     int fuel) const
{
    QString text;
    // The blank goes by the text so far, not by the part: an empty part
    // after another still adds its blank.
    const auto append = [&text](const QString& part) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += part;
    };
    if (!m_hideMaker)
        append(maker);
    if (!m_hideModel)
        append(model);
    if (!m_hideVersion)
        append(version);
    if (!m_hideFuel)
        append(descrizioneCarburante(fuel));
    return text;
}

QString TReportViewForm::reportLine(const QString& date, int plant, const QString& vehicle) const
{
    const QString system = descrizioneImpianto(plant).left(kSystemTextLength);
    // A system the catalogue names no text for leaves no lone dot behind.
    if (system.trimmed().isEmpty())
        return shortDate(date) + QLatin1Char(' ') + vehicle;
    return shortDate(date) + QLatin1Char(' ') + system + QStringLiteral(". ") + vehicle;
}

QString TReportViewForm::roadTestLine(const QString& date, const QString& time, int plant, const QString& vehicle,
                                      const QString& comment) const
{
    // The comment typed when the recording was saved tells one drive from
    // another of the same vehicle: it goes in the parentheses.
    return date + QLatin1Char(' ') + time + QLatin1Char(' ') + descrizioneImpianto(plant).left(kSystemTextLength)
           + QLatin1Char(' ') + vehicle + QStringLiteral(" (") + comment + QLatin1Char(')');
}

// ---------------------------------------------------------------------------
// Construction

void TReportViewForm::buildScreen()
{
    // The form covers the main window with the style's background; the
    // frame shows it through.
    frmMainFrame = startmenu::makeMainFrame(this);

    grdloLayout = new QGridLayout(frmMainFrame);
    grdloLayout->setObjectName(QStringLiteral("grdloLayout"));
    grdloLayout->setContentsMargins(2, 2, 2, 2);
    grdloLayout->setSpacing(2);

    lstbxSelectBoxHistory = startmenu::makeList(frmMainFrame, "lstbxSelectBoxHistory", 13, kPopupLength);
    // A line is longer than the screen is wide: it goes on in a second line
    // rather than losing its end (a road test's comment comes last).
    lstbxSelectBoxHistory->setWordWrap(true);

    txtedReport = new TTextEdit(frmMainFrame, "txtedReport", QString::fromLatin1(kViewerContext));
    txtedReport->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    widgetlook::applyFont(txtedReport, QStringLiteral("Arial"), S(14), 50, false);
    txtedReport->setReadOnly(true);
    txtedReport->setAcceptRichText(true);
    startmenu::setStyleColours(txtedReport);
    txtedReport->setFocusPolicy(Qt::StrongFocus);
    txtedReport->hide();

    grdloLayout->addWidget(lstbxSelectBoxHistory, 0, 0);
    grdloLayout->addWidget(txtedReport, 0, 0);

    // A missing or damaged description leaves the hide flags off and builds
    // no environments: what came before the damage is not trusted.
    // "onPostInstance" is raised all the same.
    TEnviromentList environments;
    QStringList characteristics;
    if (readUiDescription(QString::fromLatin1(kDescription), &environments, &characteristics)) {
        applyCharacteristics(characteristics);
        readEnvList(&environments, this);
    }
    executeActionForEvent(QStringLiteral("onPostInstance"), false);
}

void TReportViewForm::applyCharacteristics(const QStringList& characteristics)
{
    static const TNameTable<HideFlag> flags = {
        {"hidemaker", &TReportViewForm::m_hideMaker},
        {"hidefuel", &TReportViewForm::m_hideFuel},
        {"hidemodel", &TReportViewForm::m_hideModel},
        {"hideversion", &TReportViewForm::m_hideVersion},
    };
    for (const QString& characteristic : characteristics) {
        if (const auto* row = flags.find(startmenu::characteristicKey(characteristic)))
            this->*(row->handler) = stringToBool(startmenu::characteristicValue(characteristic), false);
    }
}

// ---------------------------------------------------------------------------
// Listing

void TReportViewForm::runPlugin(int kind)
{
    lstbxSelectBoxHistory->clear();
    m_listedFiles.clear();
    m_viewState = ListShown;
    m_kind = kind;
    languageChange();
    if (kind == RoadTestHistory)
        listRoadTests();
    else
        listReports(kind);
    // Every history starts on its newest entry, its cursor shown.
    if (lstbxSelectBoxHistory->count() > 0)
        lstbxSelectBoxHistory->setCurrentRow(0);
    showList();
}

// The history lists what the index reads: the fifty entries it keeps and
// writes back, read as far as a damaged file allows, with the padding of
// older entries' vehicle texts left out.

void TReportViewForm::listRoadTests()
{
    roadOn = true;
    const TLast50Index index(TLast50Index::RoadTest);
    for (const TLast50Entry& e : index.entries()) {
        if (e.strVersione.isEmpty())
            continue;
        // An empty name is listed (the road test answers it); a name that
        // would lead out of the working folder is not.
        if (!e.strFile.isEmpty() && !acceptedFile(e.strFile, QString()))
            continue;
        const QString vehicle = vehicleText(e.strMarca, e.strModello, e.strVersione, e.iCarburante);
        lstbxSelectBoxHistory->addItem(roadTestLine(e.strData, e.strOra, listedPlant(e), vehicle, e.strCommento));
        m_listedFiles << e.strFile;
    }
}

void TReportViewForm::listReports(int kind)
{
    roadOn = false;
    const TLast50Index index(indexKind(kind));
    const QString folder = reportFolder(kind);
    for (const TLast50Entry& e : index.listedEntries()) {
        if (!acceptedFile(e.strFile, folder))
            continue;
        // A diagnosis started by its system number or as EOBD names no
        // vehicle: its time tells it from the others of its day.
        const QString vehicle = e.hasVehicle() ? vehicleText(e.strMarca, e.strModello, e.strVersione, e.iCarburante)
                                               : e.strOra;
        lstbxSelectBoxHistory->addItem(reportLine(e.strData, listedPlant(e), vehicle));
        m_listedFiles << e.strFile;
    }
}

void TReportViewForm::showList()
{
    txtedReport->hide();
    lstbxSelectBoxHistory->show();
    lstbxSelectBoxHistory->setFocus();
    m_viewState = ListShown;
}

// ---------------------------------------------------------------------------
// Opening an entry

void TReportViewForm::lstbxSelectBoxHistory_returnPressed(int line)
{
    if (line < 0 || line >= m_listedFiles.size())
        return;
    if (roadOn) {
        // The road-test form hides the history when it comes up, and shows
        // it again when the recording cannot be replayed; when it could not
        // come up (terms refused, no module thread) the history stays. The
        // list stays under it either way, so the user comes back to the
        // line he chose, never to an empty frame.
        emit launchRoadTest(m_listedFiles.at(line));
        return;
    }
    // A report gone from the disk (removed by hand, or named by an entry
    // that damage changed) is said so; the list stays.
    if (!QFileInfo(m_listedFiles.at(line)).isFile()) {
        if (!messagebox::warn(this, 500,
                              translated("Il report di questa riga non è sul disco:") + QLatin1Char('\n')
                                  + QFileInfo(m_listedFiles.at(line)).fileName()))
            return;
        lstbxSelectBoxHistory->setFocus();
        return;
    }
    openReport(m_listedFiles.at(line));
    lstbxSelectBoxHistory->hide();
    m_viewState = EntryOpened;
}

void TReportViewForm::openReport(const QString& file)
{
    auto box = messagebox::showWait(this, 550);
    // Painted once before the load, which holds the GUI thread; no events
    // are processed meanwhile, so a key pressed during the load waits.
    box->repaint();

    // Emptied first: a report that cannot be read shows an empty page, not
    // the one shown before.
    txtedReport->clear();
    txtedReport->setSource(QDir::current().absoluteFilePath(file), QString());
    txtedReport->zoomTo(kReportZoom);
    // Reports are written for a page; on view they are fitted to the screen.
    fitReportToNarrowView(txtedReport->document());
    txtedReport->show();
    box->hide();
    txtedReport->setFocus();
}

// ---------------------------------------------------------------------------
// Keys, closing, actions

void TReportViewForm::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        requestClose();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m_viewState == EntryOpened) {
            const int step = txtedReport->height() / 2;
            txtedReport->scrollBy(0, event->key() == Qt::Key_Up ? -step : step);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
    case Qt::Key_Left:
        // The list and the way back act on the release; the press must not
        // reach the main window's keypad cursor under the form.
        event->accept();
        return;
    default:
        break;
    }
    QGenericForm::keyPressEvent(event);
}

void TReportViewForm::keyReleaseEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Escape || event->key() == Qt::Key_Left) && m_viewState == EntryOpened) {
        showList();
        return;
    }
    QGenericForm::keyReleaseEvent(event);
}

void TReportViewForm::lstbxSelectBoxHistory_leftPressed(int)
{
    if (CommonArea)
        CommonArea->carDatabase.iCarSelected = 0;
    requestClose();
}

void TReportViewForm::requestClose()
{
    executeAction(QString::fromLatin1(kCloseRequest));
}

bool TReportViewForm::endScreen(TEndReason reason)
{
    if (reason == TEndReason::Back || reason == TEndReason::Script) {
        lstbxSelectBoxHistory->clear();
        m_listedFiles.clear();
        txtedReport->clear();
    }
    return true;
}

bool TReportViewForm::executeAction(QString action)
{
    QGenericForm::executeAction(action);
    return true;
}

void TReportViewForm::languageChange()
{
    QGenericForm::languageChange();
    const QString event = languageEvent(m_kind);
    if (!event.isEmpty())
        executeActionForEvent(event, false);
}
