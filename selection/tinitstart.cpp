/*
 * Runs a start menu made of several lists and a text view that take turns in one grid. The main
 * list comes from a description table, but its first row switches product by the code read from
 * les.ini, and its fourth opens the last-fifty list, which leads on to the vehicle history. The
 * technical-data browser reads one file per level: the text of the chosen entry gives the byte
 * range of its children in the next file. pIpDataList and iIpDataLevel together hold the browser's
 * position and have to move in step. Enter goes deeper, Left and Escape go back one view.
 */
#include "selection/tinitstart.h"

#include "core/globals.h"
#include "core/installedfile.h"
#include "core/runstate.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "selection/vehiclehistory.h"
#include "widgets/style_types.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlabel.h"
#include "widgets/widgetlook.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QTextEdit>

int iItemActionsInitStart = 0;
QVector<TStartMenuItem> iaItemActionsInitStart;

namespace {

const char kInitStartDescription[] = "/initstart_configuration.xml";
const char kProductFile[] = "les.ini";
const char kLaunchSelection[] = "onInitfendraForm_launchSelDiagnosis";

// The wrapper around the bytes of a level file: 29 bytes before them, 7
// after.
const char kDocStart[] = "<doc type=\"xml-doc\" name=\"\">\n";
const char kDocEnd[] = "</doc>\n";
// sizeof counts the closing zero of each literal, hence the two subtractions.
static_assert(sizeof(kDocStart) - 1 == 29 && sizeof(kDocEnd) - 1 == 7, "wrapper sizes");

QString tr_(const QString& italian)
{
    return TTranslator::getInstance()->getTranslation(italian);
}

int S(int value)
{
    return CalculateScale(static_cast<float>(value), scalefactory);
}

// The number between the first two double quotes after the first "word="
// of line; 0 without it or when it is no number.
qint64 rangeNumber(const QString& line, const QString& word)
{
    // The quotes are searched from the word onwards, so other attributes before it do no harm: in
    // start="101" stop="201" the word stop gives 201.
    const qsizetype at = line.indexOf(word + QLatin1Char('='));
    if (at < 0)
        return 0;
    const qsizetype open = line.indexOf(QLatin1Char('"'), at);
    if (open < 0)
        return 0;
    const qsizetype close = line.indexOf(QLatin1Char('"'), open + 1);
    if (close < 0)
        return 0;
    return line.mid(open + 1, close - open - 1).toLongLong();
}

} // namespace

// ---------------------------------------------------------------------------
// Product code

QString TInitStartForm::productAction(int code)
{
    // Code 1 has no case of its own and shares the default. The codes here, in editionSuffix and
    // in readProductCode have to stay the same set, or the caption would name another edition than
    // the one switched to.
    switch (code) {
    case 2:
        return QStringLiteral("changesubdir(,auto,2,520_configuration);");
    case 8:
        return QStringLiteral("changesubdir(,auto,4,540_configuration);");
    case 16:
        return QStringLiteral("changesubdir(,auto,5,550_configuration);");
    default:
        return QStringLiteral("changesubdir(,auto,1,510_configuration);");
    }
}

QString TInitStartForm::editionSuffix(int code)
{
    switch (code) {
    case 2:
        return QStringLiteral(" (Carrelo)");
    case 8:
        return QStringLiteral(" (Rotenza)");
    case 16:
        return QStringLiteral(" (Scanvio)");
    default:
        return QStringLiteral(" (Omnivo)");
    }
}

int TInitStartForm::readProductCode()
{
    // Stays 0 when the file is absent, which the last line turns into 1.
    int code = 0;
    if (QFile::exists(QString::fromLatin1(kProductFile))) {
        const TIniFiles les(QString::fromLatin1(kProductFile), false);
        code = les.GetIntegerValue(QStringLiteral("1"), QStringLiteral("2"), 0, 0);
    }
    // Only the four known codes pass; a 4 in the file, for example, ends as 1.
    return code == 1 || code == 2 || code == 8 || code == 16 ? code : 1;
}

// ---------------------------------------------------------------------------
// Construction

TInitStartForm::TInitStartForm(QWidget* parent, const QByteArray& pluginDirectory)
    : QGenericForm(parent, "InitiStartForm", QString::fromLatin1(pluginDirectory))
{
    // The browser starts at the root list, which belongs to the form; the pointer itself owns
    // nothing.
    pIpDataList = &ipDataRoot;
    initializeGraphics();

    // Connects the Enter and Left signals of one list to its two slots. The lists have to exist
    // already, so this follows initializeGraphics.
    const auto wire = [this](TKeySelectListBox* box, void (TInitStartForm::*enter)(int),
                             void (TInitStartForm::*left)(int)) {
        connect(box, &TKeySelectListBox::enterKeyPressed, this, enter);
        connect(box, &TKeySelectListBox::leftKeyPressed, this, left);
    };
    wire(lstbxSelectBox, &TInitStartForm::lstbxSelectBox_returnPressed, &TInitStartForm::lstbxSelectBox_leftPressed);
    wire(lstbxSelectBoxLast, &TInitStartForm::lstbxSelectBoxLast_returnPressed,
         &TInitStartForm::lstbxSelectBoxLast_leftPressed);
    wire(lstbxSelectBoxHistory, &TInitStartForm::lstbxSelectBoxHistory_returnPressed,
         &TInitStartForm::lstbxSelectBoxHistory_leftPressed);
    wire(lstbxSelectBoxIpData, &TInitStartForm::lstbxSelectBoxIpData_returnPressed,
         &TInitStartForm::lstbxSelectBoxIpData_leftPressed);
    indexVett = 0;
    // initializeGraphics added the main captions untranslated; this call fills them again in the
    // current language. Inside a constructor it runs this class's version, not one of a derived
    // class.
    languageChange();
}

TInitStartForm::~TInitStartForm()
{
    iaItemActionsInitStart.clear();
    iItemActionsInitStart = 0;
}

void TInitStartForm::initializeGraphics()
{
    frmMainFrame = startmenu::makeMainFrame(this);
    grdloLayout = new QGridLayout(frmMainFrame);
    startmenu::setMenuLayout(grdloLayout, QStringLiteral("grdloLayout"));
    grdloLayout->setRowStretch(0, 69);

    // Each list starts hidden because several share a grid cell; only the main one is shown
    // further down.
    const auto list = [this](const char* name, int size) {
        TKeySelectListBox* box = startmenu::makeList(frmMainFrame, name, size, kPopupLength);
        box->hide();
        return box;
    };
    lstbxSelectBox = list("lstbxSelectBox", 20);
    lstbxSelectBoxLast = list("lstbxSelectBoxLast", 20);
    lstbxSelectBoxHistory = list("lstbxSelectBoxHistory", 18);
    lstbxSelectBoxIpData = list("lstbxSelectBoxIpData", 20);

    lblSelectionType = new TLabel(frmMainFrame, "lblSelectionType", {}, 0);
    widgetlook::applyFont(lblSelectionType, QStringLiteral("Arial"), S(16), 75, false);
    lblSelectionType->setAlignment(Qt::AlignCenter);
    startmenu::setStyleColours(lblSelectionType);
    lblSelectionType->hide();

    // The main, last-fifty and history lists and the browser's caption all lie in cell 0,0, so
    // code that shows one has to hide the others. The data list sits in row 1, below the caption,
    // and shares that cell with the text view.
    grdloLayout->addWidget(lstbxSelectBox, 0, 0);
    grdloLayout->addWidget(lstbxSelectBoxLast, 0, 0);
    grdloLayout->addWidget(lstbxSelectBoxHistory, 0, 0);
    grdloLayout->addWidget(lstbxSelectBoxIpData, 1, 0);
    grdloLayout->addWidget(lblSelectionType, 0, 0);
    lstbxSelectBox->show();

    // A missing description leaves the table empty (a main list without
    // rows) and the product settings as they were.
    const QStringList characteristics = startmenu::readDescription(this, kInitStartDescription);
    startmenu::applyCharacteristics(characteristics, &iaItemActionsInitStart, &iItemActionsInitStart,
                                    &m_pictureName);

    // The code and its suffix are needed before fillMainList, which appends the suffix to the
    // first row.
    iProductCode = readProductCode();
    strEditionSuffix = editionSuffix(iProductCode);
    fillMainList(false);

    // Not on the first screen: made once what is already pending (the
    // first paint among it) has been done.
    QCoreApplication::postEvent(this, new QEvent(buildLaterEvent()), Qt::LowEventPriority);

    const QString picture = startmenu::dataPicturePath(this, m_pictureName);
    startmenu::setListPicture(lstbxSelectBox, picture);
    Last50();
    startmenu::setListPicture(lstbxSelectBoxLast, picture);
    fillLastList();
}

// The text of a technical-data entry is shown only at the browser's last
// level: its view is made the first time it is needed, not with the form.
QTextEdit* TInitStartForm::ipDataText()
{
    // Whichever comes first, the posted event or fillList meeting a list without entries, makes
    // the view; later calls get the same one.
    if (txtedIpData)
        return txtedIpData;
    txtedIpData = new QTextEdit(frmMainFrame);
    txtedIpData->setObjectName(QStringLiteral("txtedIpData"));
    widgetlook::applyFont(txtedIpData, QStringLiteral("Arial"), S(20), 75, false);
    txtedIpData->setReadOnly(true);
    txtedIpData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtedIpData->setFocusPolicy(Qt::StrongFocus);
    startmenu::setStyleColours(txtedIpData);
    // Made hidden, since the posted event may create it while another view is on show.
    txtedIpData->hide();
    grdloLayout->addWidget(txtedIpData, 1, 0);
    return txtedIpData;
}

QEvent::Type TInitStartForm::buildLaterEvent()
{
    // The static keeps one registered number for the whole run, so the event posted and the test
    // in event() agree.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool TInitStartForm::event(QEvent* event)
{
    if (event->type() == buildLaterEvent()) {
        ipDataText();
        return true;
    }
    return QGenericForm::event(event);
}

bool TInitStartForm::ipDataTextShown() const
{
    // isHidden reports the view's own hide and show calls, so the answer holds even while the
    // whole form is out of sight. The pointer test covers the time before the view is made.
    return txtedIpData && !txtedIpData->isHidden();
}

void TInitStartForm::fillMainList(bool translate)
{
    lstbxSelectBox->clear();
    for (int r = 0; r < iaItemActionsInitStart.size(); ++r) {
        const QString caption = iaItemActionsInitStart.at(r).caption;
        QString text = translate ? tr_(caption) : caption;
        // The suffix is added after the translation, so the lookup uses the plain caption. With
        // code 2 the first row ends in " (Carrelo)".
        if (r == 0)
            text += strEditionSuffix;
        lstbxSelectBox->addItem(text);
    }
}

void TInitStartForm::fillLastList()
{
    lstbxSelectBoxLast->clear();
    // The order of these captions is fixed by lstbxSelectBoxLast_returnPressed, which chooses by
    // row number.
    for (const char* caption : {"Ultimi 50 veicoli", "Ultime 50 diagnosi", "Ultimi 50 tagliandi", "Ultimi 50 check"})
        lstbxSelectBoxLast->addItem(tr_(QString::fromLatin1(caption)));
    // This has to stay the last row: it is row 4 there, and leaving it out must not shift the
    // others.
    if (blSolvarOn)
        lstbxSelectBoxLast->addItem(tr_(QStringLiteral("Ultimi 50 road")));
}

void TInitStartForm::languageChange()
{
    QGenericForm::languageChange();
    // Every list of the form in the new language, the ones behind the view
    // on show too: going back to them shows no text of the old one. Each
    // keeps its row.
    const auto refill = [](TKeySelectListBox* list, const auto& fill) {
        // Filling clears the list and with it the current row, so the row is noted first. It is
        // set again only if the new list still has it; -1 means none was current.
        const int row = list->currentRow();
        fill();
        if (row >= 0 && row < list->count())
            list->setCurrentRow(row);
    };
    if (lstbxSelectBox && !iaItemActionsInitStart.isEmpty())
        refill(lstbxSelectBox, [this] { fillMainList(true); });
    if (lstbxSelectBoxLast)
        refill(lstbxSelectBoxLast, [this] { fillLastList(); });
    // The technical-data browser: its caption, and the fuels of its second
    // level, which the program names.
    if (lblSelectionType && !lblSelectionType->isHidden())
        setLabel();
    // At level 1 the entry names are numbers that descrizioneCarburante turns into text. The other
    // levels show the names as read, so there is nothing to translate. The smaller of the two
    // counts keeps both the tree and the list inside their bounds.
    if (lstbxSelectBoxIpData && iIpDataLevel == 1 && pIpDataList) {
        const int rows = qMin(int(pIpDataList->size()), lstbxSelectBoxIpData->count());
        for (int i = 0; i < rows; ++i)
            lstbxSelectBoxIpData->item(i)->setText(descrizioneCarburante(pIpDataList->at(i)->name.toInt()));
    }
    executeActionForEvent(QStringLiteral("onLanguageChange"), false);
}

const TVerbTable<TInitStartForm>& TInitStartForm::formVerbs()
{
    // Built on the first call and shared by all forms of this class.
    static const TVerbTable<TInitStartForm> table = {
        {"showipdata", &TInitStartForm::verbShowIpData},
    };
    return table;
}

bool TInitStartForm::executeAction(QString action)
{
    // The base class goes first, so the form's own verb sees only lines the base did not handle. A
    // line the table does not know either still returns true.
    if (QGenericForm::executeAction(action))
        return true;
    // Looked up by the whole line as written: no parentheses, no case folding.
    return formVerbs().run(*this, action, QString()).value_or(true);
}

bool TInitStartForm::verbShowIpData(const QString&)
{
    // The verb counts as handled even when the browser could not be opened; openIpData tells the
    // user itself.
    openIpData();
    return true;
}

bool TInitStartForm::endScreen(TEndReason reason)
{
    // The table stays filled while the rows go, which is why lstbxSelectBox_returnPressed tests
    // the row against the list first.
    if (reason == TEndReason::Back || reason == TEndReason::Script)
        lstbxSelectBox->clear();
    return true;
}

void TInitStartForm::runPlugin(int)
{
    lstbxSelectBox->setCurrentRow(0);
    lstbxSelectBox->setFocus();
    startmenu::forgetProductUnderLock();
}

// An entry's action is one line of the action language: a verb (the
// form's own "showipdata" included) or a function of the description.
void TInitStartForm::runEntry(int row)
{
    // The row has to be inside the table, and the callers check that beforehand.
    processInstruction(iaItemActionsInitStart.at(row).action);
}

void TInitStartForm::requestEvent(const char* event)
{
    // Wraps the event name in one action line: "onLaunchLastCheck" becomes
    // requestActionEventToMainFormTimed(onLaunchLastCheck,false); and goes to executeAction.
    executeAction(QStringLiteral("requestActionEventToMainFormTimed(") + QLatin1String(event)
                  + QStringLiteral(",false);"));
}

// ---------------------------------------------------------------------------
// Main list and last-fifty list

void TInitStartForm::showMainList()
{
    lstbxSelectBoxLast->hide();
    lstbxSelectBox->show();
    lstbxSelectBox->setCurrentRow(0);
    lstbxSelectBox->setFocus();
}

void TInitStartForm::showLastList()
{
    // Reached both from the main list and back from the history, so both are hidden whichever was
    // on show.
    lstbxSelectBoxHistory->hide();
    lstbxSelectBox->hide();
    lstbxSelectBoxLast->show();
    lstbxSelectBoxLast->setCurrentRow(0);
    lstbxSelectBoxLast->setFocus();
}

void TInitStartForm::lstbxSelectBox_returnPressed(int row)
{
    if (row < 0 || row >= lstbxSelectBox->count())
        return;
    // Guards runEntry, which indexes the table and not the list.
    const bool hasEntry = row < iaItemActionsInitStart.size();
    switch (row) {
    case 0:
        // The first row does not use the action of its table entry: the product code decides. The
        // change of product is issued before the launch request.
        executeAction(productAction(iProductCode));
        requestEvent(kLaunchSelection);
        return;
    // These two rows run their own action and then send the same launch request as the first row.
    case 1:
    case 2:
        if (hasEntry)
            runEntry(row);
        requestEvent(kLaunchSelection);
        return;
    // The fourth row is answered by the form itself; an action in its table entry is not run.
    case 3:
        showLastList();
        return;
    default:
        if (hasEntry)
            runEntry(row);
        return;
    }
}

void TInitStartForm::lstbxSelectBox_leftPressed(int)
{
    if (blMultiProd)
        requestEvent("onInitStartForm_requestToClose");
}

void TInitStartForm::lstbxSelectBoxLast_returnPressed(int row)
{
    switch (row) {
    case 0:
        // Shows the list as Last50 filled it; the history is not read again here.
        lstbxSelectBoxLast->hide();
        lstbxSelectBoxHistory->show();
        lstbxSelectBoxHistory->setCurrentRow(0);
        lstbxSelectBoxHistory->setFocus();
        return;
    case 1:
        requestEvent("onLaunchLastDiagnosis");
        return;
    case 2:
        requestEvent("onLaunchLastMaintenance");
        return;
    case 3:
        requestEvent("onLaunchLastCheck");
        return;
    case 4:
        // The road row exists only with the PC relay.
        if (row < lstbxSelectBoxLast->count())
            requestEvent("onLaunchLastRoad");
        return;
    default:
        return;
    }
}

void TInitStartForm::lstbxSelectBoxLast_leftPressed(int)
{
    showMainList();
}

// ---------------------------------------------------------------------------
// Vehicle history

void TInitStartForm::Last50()
{
    lstbxSelectBoxHistory->clear();
    int k = 0;
    for (const TVehicleHistoryEntry& entry : vehiclehistory::read()) {
        // k advances with the rows added, so the row number is also the index into vettIdVettura.
        vettIdVettura[k].idVettura = entry.idVettura;
        vettIdVettura[k].db = entry.db;
        ++k;
        lstbxSelectBoxHistory->addItem(entry.name);
    }
    if (k > 0)
        lstbxSelectBoxHistory->setCurrentRow(0);
}

void TInitStartForm::lstbxSelectBoxHistory_returnPressed(int row)
{
    if (row < 0 || row >= lstbxSelectBoxHistory->count() || row >= kVehicleHistorySize)
        return;
    // Set before the product word is looked at, so it names the chosen row even if the word is
    // unknown and nothing is launched.
    indexVett = row;
    // The file's product word only picks one of the fixed changes of
    // product; nothing of it reaches an action.
    const QString db = vettIdVettura[row].db;
    if (db == QLatin1String("auto"))
        executeAction(productAction(iProductCode));
    else if (db == QLatin1String("camion"))
        executeAction(QStringLiteral("changesubdir(,camion,8,580_configuration);"));
    else if (db == QLatin1String("moto"))
        executeAction(QStringLiteral("changesubdir(,moto,9,590_configuration);"));
    else
        return;
    // Put together after the change of product, from the globals as they stand at that moment.
    const QString database =
        strSubDirFiles + strDbDir + strSubDirFilesProduct + QStringLiteral("/db_autod") + strDirDbProduct;
    // Without the database folder no launch is requested, though the change of product has already
    // been issued.
    if (QDir(database).exists())
        requestEvent("onLaunchVeihicleSelectionLast50");
}

void TInitStartForm::lstbxSelectBoxHistory_leftPressed(int)
{
    showLastList();
}

// ---------------------------------------------------------------------------
// Technical-data browser

QString TInitStartForm::levelFile(int level) const
{
    // Level 2, for example, gives /ipdata/dati_2.xml under the data directory.
    return getDataDirectory() + QStringLiteral("/ipdata/dati_%1.xml").arg(level);
}

void TInitStartForm::setLabel()
{
    // The captions are indexed by level, so kTextLevel must not exceed their number. At kTextLevel
    // itself the caption is the name of the entry whose text is shown; a level outside the range
    // leaves the label alone.
    static const char* const captions[] = {"Marca", "Carburante", "Modello", "Versione", "Anno", "Dati Tecnici"};
    if (iIpDataLevel >= 0 && iIpDataLevel < kTextLevel)
        lblSelectionType->setText(tr_(QString::fromLatin1(captions[iIpDataLevel])));
    else if (iIpDataLevel == kTextLevel)
        lblSelectionType->setText(pIpDataList && pIpDataList->owner ? pIpDataList->owner->name : QString());
}

bool TInitStartForm::readLevelBytes(int level, QByteArray* bytes) const
{
    QFile file(levelFile(level));
    if (!installedfile::open(file))
        return false;
    // The top level has no owning entry to give a range, so the whole file is taken.
    if (level == 0) {
        *bytes = file.readAll();
        return file.error() == QFile::NoError;
    }
    // The first text line of the owning entry carries the range. Without an owner or a line both
    // numbers become 0, which ends as an empty range and not as a failure.
    const QString first =
        pIpDataList && pIpDataList->owner ? pIpDataList->owner->textLines.value(0) : QString();
    const qint64 start = rangeNumber(first, QStringLiteral("start"));
    const qint64 stop = rangeNumber(first, QStringLiteral("stop"));
    // Bytes start..stop-1 counted from 1, kept inside the file: a range
    // beyond its end gives what exists, an empty or reversed one nothing.
    const qint64 size = file.size();
    // With start 101 and stop 201 in a file of 5000 bytes, from is 100 and to is 200, so 100 bytes
    // are read. In a file of 150 bytes to becomes 150 and 50 bytes remain; with a start of 300
    // both end at 150 and nothing is read.
    const qint64 from = qBound<qint64>(0, start - 1, size);
    const qint64 to = qBound<qint64>(from, stop - 1, size);
    bytes->clear();
    if (to > from) {
        if (!file.seek(from))
            return false;
        *bytes = file.read(to - from);
        // The range was already cut to the file size, so a shorter read is a real failure.
        if (bytes->size() != to - from)
            return false;
    }
    return true;
}

bool TInitStartForm::fillList(int level, bool back)
{
    // Shows the list at pIpDataList. Going down, it first reads that list from the level's file;
    // going back, the entries are still in the tree and only the view is rebuilt, so the caller
    // has to set the level itself.
    if (!pIpDataList)
        pIpDataList = &ipDataRoot;
    if (!back) {
        iIpDataLevel = level;
        // The text level has no file to read; with no entries in the list, the text branch below
        // shows the owner's lines.
        if (level != kTextLevel) {
            QByteArray bytes;
            if (!readLevelBytes(level, &bytes)) {
                // closeIpData also resets level and list pointer, so a failed read cannot leave
                // the browser halfway down.
                startmenu::showDatabaseMissing(this);
                closeIpData();
                return false;
            }
            TIP_DataItem* owner = pIpDataList->owner;
            // The owner's own text was read on the level above; the blanks
            // between its entries are not more of it.
            const QStringList ownerLines = owner ? owner->textLines : QStringList();
            // An entry can be opened more than once and its piece is read each time, so the
            // children of the earlier reading are dropped first.
            pIpDataList->deleteAll();
            // The piece may hold several elements side by side, while XML allows a single root;
            // the wrapper supplies it.
            TXmlIpDataHandler handler;
            handler.rootList = pIpDataList;
            // Null at the top level, where the list belongs to no entry.
            handler.currentNode = owner;
            myXmlErrorHandler errors;
            // A damaged piece keeps the entries read before the damage.
            handler.parse(QByteArray(kDocStart) + bytes + QByteArray(kDocEnd), &errors);
            // Puts back the lines copied before parsing, since readLevelBytes takes the range from
            // the first of them.
            if (owner)
                owner->textLines = ownerLines;
        }
    }

    lstbxSelectBoxIpData->clear();
    // Rows follow the order of pIpDataList, so the row pressed can index it directly. An empty
    // list means there is nothing further to choose, and the owner's text is shown in its place.
    if (!pIpDataList->isEmpty()) {
        for (const TIP_DataItem* item : std::as_const(*pIpDataList)) {
            lstbxSelectBoxIpData->addItem(iIpDataLevel == 1 ? descrizioneCarburante(item->name.toInt())
                                                            : item->name);
        }
        lstbxSelectBoxIpData->setCurrentRow(0);
        // Tests the pointer and does not call ipDataText(), which would create the view just to
        // hide it.
        if (txtedIpData)
            txtedIpData->hide();
        lstbxSelectBoxIpData->show();
        lstbxSelectBoxIpData->setFocus();
    } else {
        QTextEdit* text = ipDataText();
        text->clear();
        // The top level has no owner, so the view stays blank there; openIpData then closes the
        // browser.
        if (iIpDataLevel != 0 && pIpDataList->owner)
            text->setPlainText(pIpDataList->owner->textLines.join(QLatin1Char('\n')));
        lstbxSelectBoxIpData->hide();
        text->show();
        text->setFocus();
    }
    lstbxSelectBox->hide();
    lblSelectionType->show();
    setLabel();
    return true;
}

void TInitStartForm::openIpData()
{
    pIpDataList = &ipDataRoot;
    iIpDataLevel = 0;
    // Checked before any view changes, so the main list is still on show behind the message.
    if (!QFile::exists(levelFile(0))) {
        startmenu::showDatabaseMissing(this);
        return;
    }
    // fillList has already told the user and closed the browser, so nothing is left to do.
    if (!fillList(0, false))
        return;
    // A top level without entries has nothing to browse: the box, and the
    // main list stays.
    if (ipDataRoot.isEmpty()) {
        closeIpData();
        startmenu::showDatabaseMissing(this);
    }
}

void TInitStartForm::closeIpData()
{
    // Resets the position only. The entries read stay in ipDataRoot until the next opening reads
    // the top level again.
    iIpDataLevel = 0;
    pIpDataList = &ipDataRoot;
    lstbxSelectBoxIpData->hide();
    if (txtedIpData)
        txtedIpData->hide();
    lblSelectionType->hide();
    lstbxSelectBox->show();
    lstbxSelectBox->setFocus();
}

void TInitStartForm::ipDataUp()
{
    if (iIpDataLevel <= 0) {
        closeIpData();
        return;
    }
    // Level and list move up together. The owner is the entry whose children are on show, so the
    // list one level up is the one that holds the owner: the children of its parent, or the root
    // list if it has none. From level 2 this gives the level 1 list, and from level 1 the root.
    --iIpDataLevel;
    TIP_DataItem* owner = pIpDataList->owner;
    TIP_DataItem* parent = owner ? owner->parent : nullptr;
    pIpDataList = parent ? &parent->children : &ipDataRoot;
    // The back flag skips reading, since the upper lists are still in memory. The first row
    // becomes current, not the entry just left.
    fillList(iIpDataLevel, true);
    setLabel();
}

void TInitStartForm::lstbxSelectBoxIpData_returnPressed(int row)
{
    if (!pIpDataList || row < 0 || row >= pIpDataList->size())
        return;
    // Both have to change before fillList, because readLevelBytes finds its byte range through the
    // owner of the new list.
    ++iIpDataLevel;
    pIpDataList = &pIpDataList->at(row)->children;
    setLabel();
    fillList(iIpDataLevel, false);
}

void TInitStartForm::lstbxSelectBoxIpData_leftPressed(int)
{
    ipDataUp();
}

// ---------------------------------------------------------------------------
// Keys of the form itself

void TInitStartForm::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // The branches lead back one view at a time: history to last-fifty, last-fifty to main,
        // and the browser one level up. On the main list none applies and Escape does nothing.
        if (!lstbxSelectBoxHistory->isHidden())
            showLastList();
        else if (!lstbxSelectBoxLast->isHidden())
            showMainList();
        else if (ipDataTextShown() || !lstbxSelectBoxIpData->isHidden())
            ipDataUp();
        // Never passed on.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
    case Qt::Key_Left:
        // The lists act on the release; the press must not reach the main
        // window's keypad cursor under the form.
        event->accept();
        return;
    default:
        QGenericForm::keyPressEvent(event);
    }
}

void TInitStartForm::keyReleaseEvent(QKeyEvent* event)
{
    // The history and last-fifty lists answer Left through their own slots, so they are left out
    // here to avoid going back twice.
    if (event->key() == Qt::Key_Left && lstbxSelectBoxHistory->isHidden() && lstbxSelectBoxLast->isHidden()) {
        // The text view has no Left signal connected to the form, so its way back up is handled
        // here.
        if (ipDataTextShown()) {
            ipDataUp();
            event->accept();
            return;
        }
        // Only the top level is handled here, where going back means leaving the browser; on
        // deeper levels the key goes on to the base class.
        if (!lstbxSelectBoxIpData->isHidden() && iIpDataLevel == 0) {
            closeIpData();
            event->accept();
            return;
        }
    }
    QGenericForm::keyReleaseEvent(event);
}
