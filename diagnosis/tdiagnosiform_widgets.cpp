// The widgets of the diagnosis pages, the list reload from the module thread
// and the simple page's value labels.

#include "core/installedfile.h"
#include "diagnosis/tdiagnosiform.h"

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "diagnosis/timagelabels.h"
#include "link/leggikvom1.h"
#include "services/reportview.h"
#include "services/tmendaratextbrowser.h"
#include "services/ttextbrowsermap.h"
#include "shell/commonarea.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"
#include "widgets/tparameterlist.h"
#include "widgets/ttextedit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>

#include <algorithm>

namespace {

// Turns a design coordinate or size into screen pixels. Horizontal and vertical measures go
// through the same factor, so the page keeps its proportions. Sizes taken from a font that is
// already scaled must not pass through here a second time.
int diagS(int value)
{
    return CalculateScale(float(value), scalefactory);
}

// The font of a widget for a design size and a weight of 50, 63 or 75.
QFont diagFont(QWidget* widget, int size, int weight)
{
    return arialFontFor(widget, diagS(size), weight);
}

// The colour is picked by a pointer to a member of the style settings, so one function serves them
// all. The fallback is answered while CommonArea does not exist yet and also when the chosen
// colour was left invalid.
QColor diagStyleColour(QColor tStyleSettings::*colour, const QColor& fallback)
{
    if (!CommonArea)
        return fallback;
    const QColor value = CommonArea->styleSettings.*colour;
    return value.isValid() ? value : fallback;
}

QString diagTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

} // namespace

// Takes entries of the form key=value. The key is matched without regard to case, the value is
// what stands between the first and a second "=", and an unknown key is passed over. For example
// "Page_Function=2" sets pages.firstPageFunction to 2; a page value that is not a number gives 0.
void TDiagnosiForm::applyCharacteristics(const QStringList& characteristics)
{
    // Each known key sets a flag or a page number of the form.
    struct Row
    {
        const char* key;
        // In each row one of the two pointers is set and the other is null. The loop below tests
        // flag alone and otherwise writes through number, so a new row has to keep to this.
        bool* flag;
        int* number;
    };
    const Row rows[] = {
        {"hidemaker", &hideMaker, nullptr},
        {"hidefuel", &hideFuel, nullptr},
        {"hidemodel", &hideModel, nullptr},
        {"hideversion", &hideVersion, nullptr},
        {"page_diagnosi", nullptr, &pages.firstPageDiagnosi},
        {"page_function", nullptr, &pages.firstPageFunction},
    };
    for (const QString& characteristic : characteristics) {
        const QString key = characteristic.section(QLatin1Char('='), 0, 0).toLower();
        const QString value = characteristic.section(QLatin1Char('='), 1, 1);
        for (const Row& row : rows) {
            if (key != QLatin1String(row.key))
                continue;
            if (row.flag)
                *row.flag = stringToBool(value, false);
            else
                *row.number = value.trimmed().toInt();
            break;
        }
    }
}

// Builds the widgets once, in an order that matters: the description is read first, then the
// widgets are made, coloured and placed, and only then do the description's environments and the
// onPostInstance event run, when nearly all widgets exist. What the environments change therefore
// stands over the geometry set here.
void TDiagnosiForm::initCommon()
{
    TEnviromentList environments;
    QStringList characteristics;
    // A missing or damaged description leaves the lists as far as they got;
    // the widgets are made all the same.
    readUiDescription(QStringLiteral("/diagnosi_configuration.xml"), &environments, &characteristics);
    applyCharacteristics(characteristics);

    pages.lblDescrizioneCentralina = new TLabel(this, "lblDescrizioneCentralina", {}, 0);
    pages.lblDescrizioneCentralina->setFont(diagFont(pages.lblDescrizioneCentralina, 12, 75));
    // The height comes from the label's own font, so the font has to be set before this. It is not
    // scaled again because the font size already was.
    pages.lblDescrizioneCentralina->setGeometry(diagS(80), diagS(20), diagS(610),
                                                QFontMetrics(pages.lblDescrizioneCentralina->font()).height());

    pages.frmSimplePageFrame = new TImageLabels(this, "frmSimplePageFrame");
    pages.frmSimplePageFrame->setLabelFont(diagFont(pages.frmSimplePageFrame, 14, 75));
    pages.frmSimplePageFrame->hide();

    // The lists start at a token position and size; those of the text, error, activation and info
    // pages get their real geometry further down. With manual set, as for the text and error
    // lists, the list is switched to manual update.
    const auto makeList = [this](const char* name, int gap, bool manual, int size, int weight) {
        auto* list = new TParameterList(this, name, 0, 0, 10, 10, gap);
        list->setFont(diagFont(list, size, weight));
        list->setLineWidth(2);
        list->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        list->setFocusPolicy(Qt::StrongFocus);
        if (manual)
            list->setManualUpdate(true);
        // A child made before its parent is shown appears together with it. The explicit hide
        // keeps the list away until its page calls for it.
        list->hide();
        return list;
    };
    pages.prlistATS_AreaAttSimple = makeList("prlistATS_AreaAttSimple", 1, false, 16, 75);
    pages.prlistPS_AreaText = makeList("prlistPS_AreaText", 1, true, 16, 63);
    pages.prlistER_AreaErrori = makeList("prlistER_AreaErrori", 1, true, 14, 63);
    pages.prlistAT_AreaAttivazioni = makeList("prlistAT_AreaAttivazioni", 1, false, 18, 63);
    pages.prlistIN_AreaInfo = makeList("prlistIN_AreaInfo", 0, false, 14, 63);

    pages.txtbwsInfoservice = new TMendaraTextBrowser(this);
    pages.txtbwsInfoservice->setObjectName(QStringLiteral("txtbwsInfoservice"));
    pages.txtbwsInfoservice->zoomIn(3);
    pages.txtbwsInfoservice->setTranslationsDbPath(DiagnosisReference::kInfoserviceDb);
    pages.txtbwsInfoservice->setFocusPolicy(Qt::StrongFocus);
    pages.txtbwsInfoservice->hide();

    pages.txtBswReportDocum = new TTextEdit(this, "txtBswReportDocum", QString());
    pages.txtBswReportDocum->setFont(diagFont(pages.txtBswReportDocum, 14, 50));
    pages.txtBswReportDocum->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    {
        // A palette is a copy: it has to be changed and set back to take effect. Base is the
        // colour behind the text in an edit widget, where the lists further down use Window.
        QPalette palette = pages.txtBswReportDocum->palette();
        palette.setColor(QPalette::Text, diagStyleColour(&tStyleSettings::colorText, Qt::black));
        palette.setColor(QPalette::Base, diagStyleColour(&tStyleSettings::colorBackground1, Qt::white));
        pages.txtBswReportDocum->setPalette(palette);
    }
    pages.txtBswReportDocum->setReadOnly(true);
    pages.txtBswReportDocum->setFocusPolicy(Qt::StrongFocus);
    pages.txtBswReportDocum->hide();

    pages.textBrowserDatiVQ = new TTextBrowserMap(this, "textBrowserDatiVQ");
    // The step pages' links and plain texts carry no size of their own: they
    // take the browser's, which is the report page's rather than the
    // program's tiny default.
    pages.textBrowserDatiVQ->setFont(diagFont(pages.textBrowserDatiVQ, 14, 50));
    pages.textBrowserDatiVQ->hide();
    // The step pages are laid out for a page: their tables leave a column
    // too narrow for a word. Once a page is whole its tables size their
    // columns by what they hold, and its texts come down to the view.
    connect(pages.textBrowserDatiVQ, &TTextBrowserMap::pageComplete, this,
            [this] { fitPageToNarrowView(pages.textBrowserDatiVQ->document(), kStepPageTextScale); });

    // The labels belong to the form, which deletes them as their parent. Those made with hidden
    // false show as soon as the form does; their text is empty until a page fills it.
    const auto makeLabel = [this](const char* name, bool hidden) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setFont(diagFont(label, 14, 75));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        if (hidden)
            label->hide();
        return label;
    };
    pages.lblPS_DescrizioneEstesa = makeLabel("lblPS_DescrizioneEstesa", false);
    pages.lblPS_Save = makeLabel("lblPS_Save", true);

    // One icon serves three hint items: the last two of lstbxTextSelection and the single one of
    // lstbxTextErrSelection.
    const QIcon vqIcon(QPixmap::fromImage(
        installedfile::picture(m_pluginDir + QLatin1Char('/') + strImagesPath + QStringLiteral("/vqinside.png"))));
    // With both scroll bars off, a text that does not fit could not be reached by scrolling, so
    // wrapping is on and eliding is off.
    const auto makeListBox = [this](const char* name, int size) {
        auto* box = new QListWidget(this);
        box->setObjectName(QLatin1String(name));
        box->setFont(diagFont(box, size, 75));
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, QColor(53, 93, 150));
        palette.setColor(QPalette::Text, Qt::white);
        box->setPalette(palette);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The hints are longer than the column is wide: wrapped, whole.
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setWordWrap(true);
        box->setTextElideMode(Qt::ElideNone);
        box->setFrameShape(QFrame::NoFrame);
        box->hide();
        return box;
    };
    // The hints' texts are set, and set again at a language change, by
    // setHintTexts.
    pages.lstbxTextSelection = makeListBox("lstbxTextSelection", 12);
    // The items are added empty and are told apart by their row: 0 and 1 are plain, 2 and 3 carry
    // the icon. Changing their order or number means changing the code that fills them as well.
    pages.lstbxTextSelection->addItem(QString());
    pages.lstbxTextSelection->addItem(QString());
    pages.lstbxTextSelection->addItem(new QListWidgetItem(vqIcon, QString()));
    pages.lstbxTextSelection->addItem(new QListWidgetItem(vqIcon, QString()));
    pages.lstbxTextErrSelection = makeListBox("lstbxTextErrSelection", 14);
    pages.lstbxTextErrSelection->addItem(new QListWidgetItem(vqIcon, QString()));
    // Called only now because both boxes must already hold their items for the hint texts to have
    // a place.
    setHintTexts();

    pages.lblER_DescrizioneEstesa = makeLabel("lblER_DescrizioneEstesa", false);
    pages.lblER_Help = makeLabel("lblER_Help", false);
    pages.lblER_Count = makeLabel("lblER_Count", true);
    pages.lblIN_DescrizioneEstesa = makeLabel("lblIN_DescrizioneEstesa", false);
    pages.lblAT_DescrizioneEstesa = makeLabel("lblAT_DescrizioneEstesa", false);

    // The description lines start at 528, two design units under the lists, which run from 110 to
    // 110 + 416 = 526. A change to a list's height has to keep this gap, or the two overlap.
    pages.lblPS_DescrizioneEstesa->setGeometry(diagS(20), diagS(528), diagS(540), diagS(52));
    pages.lblER_DescrizioneEstesa->setGeometry(diagS(20), diagS(528), diagS(540), diagS(52));
    // In the column right of the list, under the erase hint and the fault
    // analysis's key.
    pages.lblER_Count->setGeometry(diagS(570), diagS(440), diagS(150), diagS(60));
    pages.lblIN_DescrizioneEstesa->setGeometry(diagS(20), diagS(528), diagS(540), diagS(52));
    pages.lblAT_DescrizioneEstesa->setGeometry(diagS(20), diagS(528), diagS(540), diagS(40));

    pages.prlistPS_AreaText->setGeometry(diagS(20), diagS(110), diagS(540), diagS(416));
    pages.prlistER_AreaErrori->setGeometry(diagS(20), diagS(110), diagS(540), diagS(416));
    pages.prlistAT_AreaAttivazioni->setGeometry(diagS(20), diagS(110), diagS(540), diagS(416));
    // The info list ends above its description line, as the other pages'
    // lists do.
    pages.prlistIN_AreaInfo->setGeometry(diagS(20), diagS(110), diagS(540), diagS(416));
    // At a height of 440 the report reaches down to 550 and so covers the start of the description
    // lines at 528. The bulletin viewer does the same, while the fault-analysis browser ends at
    // 526 like the lists.
    pages.txtBswReportDocum->setGeometry(diagS(20), diagS(110), diagS(540), diagS(440));
    // The bulletin viewer and the fault-analysis browser take the place of
    // the page they belong to until the description's scripts move them.
    pages.txtbwsInfoservice->setGeometry(diagS(20), diagS(110), diagS(540), diagS(440));
    pages.textBrowserDatiVQ->setGeometry(diagS(20), diagS(110), diagS(540), diagS(416));

    // The style colours are read once here and handed to the five lists. A later change of the
    // style does not reach them through this method.
    const QColor text1 = diagStyleColour(&tStyleSettings::colorText1, Qt::white);
    const QColor gradient4 = diagStyleColour(&tStyleSettings::colorGradient4, Qt::darkBlue);
    const QColor text = diagStyleColour(&tStyleSettings::colorText, Qt::black);
    const QColor background1 = diagStyleColour(&tStyleSettings::colorBackground1, Qt::white);
    for (TParameterList* list : {pages.prlistPS_AreaText, pages.prlistATS_AreaAttSimple, pages.prlistER_AreaErrori,
                                 pages.prlistAT_AreaAttivazioni, pages.prlistIN_AreaInfo}) {
        list->setColorItems(text1, gradient4, text, background1);
        QPalette palette = list->palette();
        palette.setColor(QPalette::Window, background1);
        list->setPalette(palette);
    }

    // The environments read at the top are applied now, after the widgets they refer to have been
    // made and placed; onPostInstance follows, so that it finds them applied.
    readEnvList(&environments, this);
    raise(QStringLiteral("onPostInstance"));
    pages.prlistPS_AreaText->setActive(0, true);

    // Made after the other widgets, so it starts above them in the stacking order, and after the
    // onPostInstance event, so that event runs before this label exists.
    pages.lblLongDescAttSimple = new QLabel(this);
    pages.lblLongDescAttSimple->setObjectName(QStringLiteral("lblLongDescAttSimple"));
    pages.lblLongDescAttSimple->setFont(diagFont(pages.lblLongDescAttSimple, 14, 75));
    // The 60 is added after scaling and stays 60 pixels whatever the scale factor, while the 540
    // follows it.
    pages.lblLongDescAttSimple->setGeometry(diagS(40), diagS(480), diagS(540) + 60, diagS(100));
    pages.lblLongDescAttSimple->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pages.lblLongDescAttSimple->setWordWrap(true);
    pages.lblLongDescAttSimple->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    // A label lets its parent's background through by default. Filled with the Window colour set
    // below, it hides what lies beneath it.
    pages.lblLongDescAttSimple->setAutoFillBackground(true);
    {
        QPalette palette = pages.lblLongDescAttSimple->palette();
        palette.setColor(QPalette::Window, background1);
        pages.lblLongDescAttSimple->setPalette(palette);
    }
    pages.lblLongDescAttSimple->hide();
}

// Fetches the module's tables anew, rebuilds the areas that show them and hands the enable lists
// back to the module. Answers false without a module thread, or when the last info fetch fails; in
// both cases the areas and the module's enable lists stay as they were.
bool TDiagnosiForm::setupOutputParameters(bool withActivations, bool forceSimple)
{
    // The counts are cleared before the thread is looked for, so without a module the tables count
    // as empty, though the arrays keep their old contents. numAttivazioni is left out because it
    // is only renewed with withActivations.
    lists.numParametri = lists.numParametriSp = lists.numStati = lists.numStatiSp = lists.numInfoSp = lists.numErrori =
        lists.numInfo = 0;
    kvomThread* module = thread();
    if (!module)
        return false;
    // Parameters, states and infos are fetched twice, into a table for the text view and one for
    // the simple page, so each view can mark its own items as enabled without touching the
    // other's.
    module->elencoErrori(lists.errori.data(), lists.numErrori);
    module->elencoStati(lists.stati.data(), lists.numStati);
    module->elencoParametri(lists.parametri.data(), lists.numParametri);
    module->elencoParametri(lists.parametriSp.data(), lists.numParametriSp);
    module->elencoStati(lists.statiSp.data(), lists.numStatiSp);
    if (withActivations) {
        lists.numAttivazioni = 0;
        module->elencoAttivazioni(lists.attivazioni.data(), lists.numAttivazioni);
    }
    module->elencoInfo(lists.info.data(), lists.numInfo);
    if (module->elencoInfo(lists.infoSp.data(), lists.numInfoSp) < 0)
        return false;

    // The group choice the activation table offers shapes the text view.
    if (withActivations)
        setupActivationArea();
    setupTextArea();
    setupInfoArea();
    // The simple page is built only while it has no labels, so a later renewal of the lists leaves
    // its labels and rows alone. forceSimple builds it even when the page is disabled.
    if ((pages.pageEnabled[0] || forceSimple) && pages.frmSimplePageFrame->labelItems().isEmpty()) {
        pages.frmSimplePageFrame->removeLabelItems();
        if (!setupSpArea()) {
            // With nothing placed, an unforced call disables page 0 and moves to page 1. A forced
            // call leaves the flag as it was: an enabled page 0 stays on show, a disabled one
            // still leads to page 1.
            pages.pageEnabled[0] = forceSimple && pages.pageEnabled[0];
            if (!pages.pageEnabled[0])
                switchToPage(PageEnable(1, true), true, true);
        }
    }

    // The simple page's tables are handed over only when they are in use and at least one row was
    // placed. Otherwise the module would be given lists with nothing enabled, so the text view's
    // go out instead.
    const bool nothingPlaced = lists.numRowsParametriSp == 0 && lists.numRowsStatiSp == 0 && lists.numRowsInfoSp == 0;
    if (lists.useSpLists == 0 || nothingPlaced) {
        module->ParVis(lists.parametri.data(), true, true);
        module->StatiVis(lists.stati.data(), true, true);
    } else {
        module->ParVis(lists.parametriSp.data(), true, true);
        module->StatiVis(lists.statiSp.data(), true, true);
        module->InfVis(lists.infoSp.data());
    }
    // Handed over in both cases, because the simple page takes its info texts from this table too
    // (see updateSpLabels).
    module->InfVis(lists.info.data());
    return true;
}

// Walks the simple page's tables and places a label for each element that has coordinates in
// iniTipo, marking it enabled and giving it a row. Answers true when at least one was placed. The
// row counts are cleared first, so a call without iniTipo leaves no rows behind.
bool TDiagnosiForm::setupSpArea()
{
    lists.numRowsParametriSp = lists.numRowsStatiSp = lists.numRowsInfoSp = 0;
    if (!iniTipo)
        return false;
    const QString suffix = tpms.coding() ? QStringLiteral("_tpms") : QString();
    const QString parameterSection = QStringLiteral("parametri") + suffix;
    const QString stateSection = QStringLiteral("stati") + suffix;
    const QString infoSection = QStringLiteral("info") + suffix;

    // Places the label of one element; true when it has one. The parameters
    // read x before y, the states and infos both at once: the outcome is the
    // same.
    const auto place = [this](const QString& section, int code, const QString& nameSuffix) {
        const QString key = QString::number(code);
        // -1 stands for a missing entry, so it cannot be used as a real coordinate. Either
        // coordinate missing means the element is not on the page.
        const int x = iniTipo->GetIntegerValue(section, key + QStringLiteral("_x"), 10, -1);
        const int y = x == -1 ? -1 : iniTipo->GetIntegerValue(section, key + QStringLiteral("_y"), 10, -1);
        if (x == -1 || y == -1)
            return false;
        const QString name = key + nameSuffix;
        pages.frmSimplePageFrame->addLabelItem(name, x, y);
        const QString shortText =
            iniTipo->GetStringValue(section, key + QStringLiteral("_shortdescription"), QString());
        // Only one of the two settings is stored. A short description of its own takes precedence,
        // and showdescription is then not even read.
        if (!shortText.isEmpty())
            pages.frmSimplePageFrame->updateLabelParameter(name, QStringLiteral("shortdescription"), shortText);
        else
            pages.frmSimplePageFrame->updateLabelParameter(
                name, QStringLiteral("showdescription"),
                iniTipo->GetStringValue(section, key + QStringLiteral("_showdescription"), QStringLiteral("false")));
        return true;
    };

    // The second bound keeps the loop inside the array whatever count was fetched. Each element is
    // marked, but only placed ones get a row: of the codes 5, 7 and 9 with just 7 placed, enabled
    // becomes 0, 1, 0 and the single row is {1, true}.
    for (int i = 0; i < lists.numParametriSp && i < kMaxParameters; ++i) {
        const bool placed = place(parameterSection, lists.parametriSp[i].code, QStringLiteral("_pr"));
        lists.parametriSp[i].enabled = placed ? 1 : 0;
        if (placed)
            lists.rowsParametriSp[lists.numRowsParametriSp++] = {i, true};
    }
    for (int i = 0; i < lists.numStatiSp && i < kMaxStates; ++i) {
        const bool placed = place(stateSection, lists.statiSp[i].code, QStringLiteral("_st"));
        lists.statiSp[i].enabled = placed ? 1 : 0;
        if (placed)
            lists.rowsStatiSp[lists.numRowsStatiSp++] = {i, true};
    }
    for (int i = 0; i < lists.numInfoSp && i < kMaxInfos; ++i) {
        const bool placed = place(infoSection, lists.infoSp[i].code, QStringLiteral("_in"));
        lists.infoSp[i].enabled = placed ? 1 : 0;
        if (placed)
            lists.rowsInfoSp[lists.numRowsInfoSp++] = {i, true};
    }

    if (tpms.coding()) {
        // The labels are only hidden. Their rows remain, so the module keeps being asked for the
        // values and updateSpLabels keeps filling the texts.
        for (QWidget* label : pages.frmSimplePageFrame->labelItems())
            label->hide();
        // The four codings differ only by their wheel, at the end of their
        // names: the list reaches left into the room the four code cells
        // leave, so the names can be read to their end.
        const QRect list = pages.prlistATS_AreaAttSimple->geometry();
        const int left = std::min(list.left(), diagS(DiagnosisTpms::kTpmsListLeft));
        // Moves the left edge and keeps the right one. QRect::right() is left + width - 1, hence
        // the + 1: a list at 400 with width 200 ends at 599, and moved to 300 it gets width 300
        // and still ends at 599. Because of the minimum above, a repeated call changes nothing
        // more.
        pages.prlistATS_AreaAttSimple->setGeometry(left, list.top(), list.right() - left + 1, list.height());
        DiagnosisTpms::readSettings(*iniTipo);
    }
    return lists.numRowsParametriSp != 0 || lists.numRowsStatiSp != 0 || lists.numRowsInfoSp != 0;
}

// ---- Label texts ------------------------------------------------------------------

QString DiagnosisLists::parameterValueText(const TparametriA& parameter)
{
    // The order of the tests counts. A parameter that is not enabled shows dashes whatever its
    // value holds, and the two markers are dealt with before the comparison with NOT_READ, which
    // must not decide for them.
    if (!parameter.enabled || parameter.value == TKvomValues::NOT_AVAILABLE)
        return QStringLiteral("--------");
    if (parameter.value == TKvomValues::MARKER_FD)
        return QStringLiteral(">><<");
    if (parameter.value == TKvomValues::MARKER_FE)
        return QStringLiteral("0");
    // Not yet read, or no code: nothing valid to show.
    if (parameter.value <= TKvomValues::NOT_READ || parameter.code < 1)
        return QStringLiteral("--------");
    // Rounded to the parameter's own number of decimals: 13.26 with one decimal reads "13.3", and
    // 5 with two reads "5.00".
    return QString::number(double(parameter.value), 'f', parameter.decimals);
}

// The catalogue name goes before the short description, and without either the value stands alone.
// With the name "Temp. ", the value "85" and the unit "C" the label reads "Temp.   85 C". The
// blank before the unit stays even when the unit is empty.
QString DiagnosisLists::composeParameterLabel(const QString& value, const QString& unit, bool showDescription,
                                             const QString& catalogueName, const QString& shortDescription)
{
    if (showDescription)
        return catalogueName.trimmed() + QStringLiteral("   ") + value + QLatin1Char(' ') + unit;
    if (!shortDescription.isEmpty())
        return shortDescription + QStringLiteral("   ") + value + QLatin1Char(' ') + unit;
    return value + QLatin1Char(' ') + unit;
}

// The separator tells the two names apart: the catalogue name "Pump" gives "Pump - ON", the short
// description "P1" gives "P1 : ON".
QString DiagnosisLists::composeStateLabel(const QString& value, bool showDescription, const QString& catalogueName,
                                         const QString& shortDescription)
{
    if (showDescription)
        return catalogueName.trimmed() + QStringLiteral(" - ") + value;
    if (!shortDescription.isEmpty())
        return shortDescription + QStringLiteral(" : ") + value;
    return value;
}

// Writes the current values into the labels that setupSpArea placed, going by the rows and not by
// the whole tables. It makes no labels and asks the module for nothing; it shows what the tables
// hold at the moment.
void TDiagnosiForm::updateSpLabels()
{
    // A generic lambda, since the catalogues need not share a type. A catalogue that is not loaded
    // gives an empty text, so the label is still written, just without that part.
    const auto shortText = [](auto* catalogue, long code) {
        return catalogue ? catalogue->getShortDescription(code) : QString();
    };
    const auto showsDescription = [this](const QString& name) {
        return pages.frmSimplePageFrame->labelParameter(name, QStringLiteral("showdescription")).toLower()
               == QLatin1String("true");
    };
    const auto shortDescription = [this](const QString& name) {
        return pages.frmSimplePageFrame->labelParameter(name, QStringLiteral("shortdescription"));
    };
    for (int r = 0; r < lists.numRowsParametriSp; ++r) {
        if (!lists.rowsParametriSp[r].shown)
            continue;
        const TparametriA& parameter = lists.parametriSp[lists.rowsParametriSp[r].index];
        const QString name = QString::number(parameter.code) + QStringLiteral("_pr");
        pages.frmSimplePageFrame->setLabelText(
            name, DiagnosisLists::composeParameterLabel(DiagnosisLists::parameterValueText(parameter), shortText(cat().fileUnitaMisura, parameter.unit),
                                        showsDescription(name), shortText(cat().fileParametri, parameter.code),
                                        shortDescription(name)));
    }
    for (int r = 0; r < lists.numRowsStatiSp; ++r) {
        if (!lists.rowsStatiSp[r].shown)
            continue;
        const TstatiA& state = lists.statiSp[lists.rowsStatiSp[r].index];
        const QString name = QString::number(state.code) + QStringLiteral("_st");
        // The state's value is itself a code, turned into words by the catalogue of possible
        // states. Without a valid code, or when the state is not polled, the dashes are shown
        // instead of a lookup.
        const QString value = state.code < 1 || !state.enabled ? QStringLiteral("--------")
                                                               : shortText(cat().filePossibiliStati, state.value);
        pages.frmSimplePageFrame->setLabelText(name, DiagnosisLists::composeStateLabel(value, showsDescription(name),
                                                                 shortText(cat().fileStati, state.code),
                                                                 shortDescription(name)));
    }
    for (int r = 0; r < lists.numRowsInfoSp; ++r) {
        if (!lists.rowsInfoSp[r].shown)
            continue;
        // The code and the enabled mark come from infoSp, but the text comes from info at the same
        // index. This holds because both tables are filled from the same module list in the same
        // order; sorting or filtering one of them alone would put texts under the wrong labels.
        const int index = lists.rowsInfoSp[r].index;
        const TinfoA& element = lists.infoSp[index];
        const QString name = QString::number(element.code) + QStringLiteral("_in");
        // The length is capped at 20 bytes because the text may fill its field without a closing
        // zero. After trimming, a text of blanks counts as empty and leaves the dashes standing.
        const QString read =
            QString::fromLatin1(lists.info[index].text, int(qstrnlen(lists.info[index].text, 20))).trimmed();
        // Infos are read seconds after the link, "#" while the unit is still
        // reading: the label says so, as the info page does, instead of
        // ending at its dash.
        // The sensor codes of a TPMS coding are shown in capitals, as the
        // import, the write dialogs and the report show them: one code must
        // not read as two.
        QString value = QStringLiteral("--------");
        // Outside a TPMS coding the text is shown in small letters, so "AB12" reads "ab12" there
        // and "AB12" in a coding. The "#" is tested first so that it never reaches the label.
        if (element.code >= 1 && element.enabled && !read.isEmpty()) {
            if (read == QLatin1String("#"))
                value = diagTr(QStringLiteral("In lettura"));
            else
                value = tpms.coding() ? read.toUpper() : read.toLower();
        }
        pages.frmSimplePageFrame->setLabelText(name, DiagnosisLists::composeStateLabel(value, showsDescription(name),
                                                                 shortText(cat().fileInfo, element.code),
                                                                 shortDescription(name)));
    }
}
