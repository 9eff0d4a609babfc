#include "selection/tselfendra.h"

#include "core/globals.h"
#include "core/installedfile.h"
#include "core/offthread.h"
#include "core/runstate.h"
#include "core/tclock.h"
#include "core/tinifiles.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "selection/tarrow.h"
#include "selection/tfunctionthread.h"
#include "selection/vehiclehistory.h"
#include "services/savefailure.h"
#include "services/selectionlog.h"
#include "services/tfunctionfolder.h"
#include "shell/commonarea.h"
#include "widgets/messageboxes.h"
#include "widgets/style_types.h"
#include "widgets/tconnector.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/ttextedit.h"
#include "widgets/widgetlook.h"

#include <QBitmap>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include <utility>

namespace {

const char kSelFendraDescription[] = "/selfendra_configuration.xml";
const char kSelFendraCloseRequest[] = "requestActionEventToMainFormTimed(onSelFendraForm_requestToClose,false);";

QString trFendra(const char* italian)
{
    return TTranslator::getInstance()->getTranslation(QString::fromUtf8(italian));
}

TCarDatabase& car()
{
    return CommonArea->carDatabase;
}

int sizeFendra(int value)
{
    return CalculateScale(static_cast<float>(value), scalefactory);
}

// Blanks that pad a fixed-width database name stay in the name (it is
// matched as it stands); the header shows the names joined by one blank.
QString joined(const QStringList& parts)
{
    QStringList shown;
    for (const QString& part : parts)
        shown << part.trimmed();
    return shown.join(QLatin1Char(' '));
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The number a text starts with when the digits are followed by "_"
// ("3_1_caption" gives 3); -1 otherwise, or when it does not fit an int.
int leadingMenuNumber(QStringView text)
{
    qsizetype end = 0;
    while (end < text.size() && isAsciiDigit(text.at(end)))
        ++end;
    if (end == 0 || end == text.size() || text.at(end) != u'_')
        return -1;
    bool ok = false;
    const int n = text.left(end).toInt(&ok);
    return ok ? n : -1;
}

// The entry number of the first "functional_menu_<menu>_<entry>_<kind>"
// anywhere in the key: -1 when the key holds none, 0 when the number does
// not fit an int.
int menuEntryNumber(QStringView key, int menu, QLatin1String kind)
{
    const QString head = QStringLiteral("functional_menu_%1_").arg(menu);
    for (qsizetype at = key.indexOf(head); at >= 0; at = key.indexOf(head, at + 1)) {
        const qsizetype first = at + head.size();
        qsizetype end = first;
        while (end < key.size() && isAsciiDigit(key.at(end)))
            ++end;
        const QStringView after = key.mid(end);
        if (end == first || !after.startsWith(u'_') || !after.mid(1).startsWith(kind))
            continue;
        bool ok = false;
        const int entry = key.mid(first, end - first).toInt(&ok);
        return ok ? entry : 0;
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

TSelFendraForm::TSelFendraForm(QWidget* parent, const QByteArray& pluginDir)
    : QGenericForm(parent, "SelFendraForm", QString::fromLatin1(pluginDir))
    , m_engine(std::make_shared<TDbAdEngine>(QString()))
    , dbAdEngine(*m_engine)
{
    joinAtQuit();
    blDiagnosiNormal = true;
    iSimpleFunctionSel = 0;
    if (CommonArea)
        CommonArea->pFunctionThread = nullptr;

    createReportFolders();
    resetFunction();
    initializeGraphics();

    connect(lstbxSelectBox, &TKeySelectListBox::enterKeyPressed, this,
            [this](int row) { lstbxSelectBox_returnPressed(row); });
    connect(lstbxSelectBox, &TKeySelectListBox::leftKeyPressed, this, &TSelFendraForm::lstbxSelectBox_leftPressed);
    connect(lstbxSelectBoxHistory, &TKeySelectListBox::enterKeyPressed, this,
            &TSelFendraForm::lstbxSelectBoxHistory_returnPressed);
    connect(lstbxSelectBoxHistory, &TKeySelectListBox::leftKeyPressed, this,
            &TSelFendraForm::lstbxSelectBoxHistory_leftPressed);
    connect(lstbxSelectBoxFunction, &TKeySelectListBox::enterKeyPressed, this,
            &TSelFendraForm::lstbxSelectBoxFunction_returnPressed);
    connect(lstbxSelectBoxFunction, &TKeySelectListBox::leftKeyPressed, this,
            &TSelFendraForm::lstbxSelectBoxFunction_leftPressed);
    connect(lwFunctionResults, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { lwFunctionResults_selectionChanged(item); });

    languageChange();
}

TSelFendraForm::~TSelFendraForm()
{
    // A run's thread still ending keeps the vehicle database it works on
    // and deletes itself once it ends; the form does not wait for it.
    stopFunctionThread();
    leaveEndingThreads();
    for (int i = 0; i < kMaxMenus; ++i) {
        vFunctionMenu[i].clear();
        vFunctionMenuCfg[i].clear();
    }
    delete parseAutomap;
    parseAutomap = nullptr;
    delete parseAttiva;
    parseAttiva = nullptr;
    // The result items belong to the results tree; clearing it frees each once.
    if (lwFunctionResults)
        lwFunctionResults->clear();
    lviPlant = lviEcu = lviResult = nullptr;
    delete mbFunctionMessage;
    mbFunctionMessage = nullptr;
}

// The report folders of the service functions, each with the logo their
// pages show. The logo is copied as a file: no command line is built from
// the configured paths.
void TSelFendraForm::createReportFolders()
{
    static const char* const made[] = {"last50td", "last50ad", "last50ck"};
    for (const char* folder : made) {
        if (!QDir().mkpath(QString::fromLatin1(folder)))
            qCWarning(lcSelection, "report folder %s cannot be made", folder);
    }
    static const char* const logo[] = {"last50ck", "last50ad", "last50td"};
    const QString source = strSubDirFiles + strImagesPath + QStringLiteral("/logopnt.png");
    for (const char* folder : logo) {
        const QString target = QString::fromLatin1(folder) + QStringLiteral("/logopnt.png");
        if (!QFile::exists(target) && QFile::exists(source) && !QFile::copy(source, target))
            qCWarning(lcSelection, "the logo %s cannot be copied to %s", qPrintable(source), qPrintable(target));
    }
}

void TSelFendraForm::setListFont(QWidget* widget, int size)
{
    widgetlook::applyFont(widget, QStringLiteral("Arial"), sizeFendra(size), 75, false);
}

void TSelFendraForm::initializeGraphics()
{
    const tStyleSettings& style = widgetlook::style();
    const QString pictureFolder = strSubDirFiles + getDataDirectory() + QLatin1Char('/') + strImagesPath + QLatin1Char('/');

    // The form covers what lies under it; its widgets show its background.
    {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, style.colorBackground1);
        setPalette(pal);
        setAutoFillBackground(true);
    }
    frmMainFrame = new QFrame(this);
    frmMainFrame->setObjectName(QStringLiteral("frmMainFrame"));
    frmMainFrame->setGeometry(0, 0, 580, 580);
    frmMainFrame->setAutoFillBackground(false);

    grdloLayout = new QGridLayout(frmMainFrame);
    grdloLayout->setObjectName(QStringLiteral("grdloLayout"));
    grdloLayout->setContentsMargins(2, 2, 2, 2);
    grdloLayout->setSpacing(2);
    static const int stretches[] = {5, 5, 5, 69, 16};
    for (int row = 0; row < 5; ++row)
        grdloLayout->setRowStretch(row, stretches[row]);

    auto textPalette = [&style](QWidget* w, bool background) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, style.colorText);
        pal.setColor(QPalette::Text, style.colorText);
        if (background) {
            pal.setColor(QPalette::Window, style.colorBackground1);
            pal.setColor(QPalette::Base, style.colorBackground1);
        }
        w->setPalette(pal);
    };
    auto label = [this](const char* name, int size, int weight) {
        auto* l = new TLabel(frmMainFrame, name, {}, 0);
        widgetlook::applyFont(l, QStringLiteral("Arial"), sizeFendra(size), weight, false);
        l->setAutoFillBackground(false);
        return l;
    };
    auto listPicture = [&pictureFolder](QWidget* w, const char* file) {
        const QPixmap picture(QPixmap::fromImage(installedfile::picture(pictureFolder + QLatin1String(file))));
        if (picture.isNull())
            return false;
        QPalette pal = w->palette();
        pal.setBrush(QPalette::Base, QBrush(picture));
        pal.setBrush(QPalette::Window, QBrush(picture));
        w->setPalette(pal);
        return true;
    };
    auto list = [&](const char* name, int size, bool alwaysPicture) {
        auto* box = new TKeySelectListBox(frmMainFrame, name, 0, QString(), kPopupLength);
        widgetlook::applyFont(box, QStringLiteral("Arial"), sizeFendra(size), 75, false);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setFocusPolicy(Qt::StrongFocus);
        textPalette(box, !(alwaysPicture || blSolvarOn));
        if (alwaysPicture || blSolvarOn)
            listPicture(box, "backglist.png");
        box->hide();
        return box;
    };

    lblSelectionInfo1 = label("lblSelectionInfo1", 16, 75);
    lblSelectionInfo1->setAlignment(Qt::AlignCenter);
    lblSelectionInfo2 = label("lblSelectionInfo2", 12, 75);
    lblSelectionInfo2->setMaximumWidth(sizeFendra(800));
    lblSelectionType = label("lblSelectionType", 16, 75);
    lblSelectionType->setAlignment(Qt::AlignCenter);

    lblFunctionResultDescription = new TBlinkingLabel(frmMainFrame, "lblFunctionResultDescription");
    widgetlook::applyFont(lblFunctionResultDescription, QStringLiteral("Arial"), sizeFendra(12), 75, false);
    lblFunctionResultDescription->setAlignment(Qt::AlignCenter);
    textPalette(lblFunctionResultDescription, true);
    lblFunctionResultDescription->firstColor = style.colorText;
    lblFunctionResultDescription->secondColor = style.colorBackground1;
    lblFunctionResultDescription->hide();

    lstbxSelectBox = list("lstbxSelectBox", 18, false);
    lstbxSelectBoxHistory = list("lstbxSelectBoxHistory", 16, false);
    lstbxSelectBoxFunction = list("lstbxSelectBoxFunction", 18, true);

    lwFunctionResults = new QTreeWidget(frmMainFrame);
    lwFunctionResults->setObjectName(QStringLiteral("lwFunctionResults"));
    widgetlook::applyFont(lwFunctionResults, QStringLiteral("Arial"), sizeFendra(18), 75, false);
    lwFunctionResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textPalette(lwFunctionResults, false);
    listPicture(lwFunctionResults, "backgnlist.png");
    lwFunctionResults->setSortingEnabled(false);
    lwFunctionResults->setColumnCount(1);
    lwFunctionResults->setHeaderLabels({QString()});
    lwFunctionResults->setColumnWidth(0, sizeFendra(750));
    lwFunctionResults->header()->hide();
    lwFunctionResults->setIndentation(13);
    lwFunctionResults->hide();

    txtedRE_AreaReport = new TTextEdit(frmMainFrame, "txtedRE_AreaReport", getDataDirectory());
    widgetlook::applyFont(txtedRE_AreaReport, QStringLiteral("Arial"), sizeFendra(14), 50, false);
    txtedRE_AreaReport->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    txtedRE_AreaReport->setReadOnly(true);
    txtedRE_AreaReport->setFocusPolicy(Qt::StrongFocus);
    textPalette(txtedRE_AreaReport, true);
    txtedRE_AreaReport->hide();

    connDC_ImageCar3d = new TConnectorIndicator(frmMainFrame, "connDC_ImageCar3d");
    connDC_ImageCar3d->setScaledContents(true);
    connDC_ImageCar3d->setFocusPolicy(Qt::StrongFocus);
    connDC_ImageCar3d->hide();

    const QColor arrowColour = style.colorGradient1 == QColor(255, 255, 255) ? QColor(255, 255, 255)
                                                                               : QColor(255, 0, 0);
    const QColor grey(192, 192, 192);
    lblArrowUp1 = new TArrow(connDC_ImageCar3d, "lblArrowUp1", 0, arrowColour, grey, true);
    lblArrowDown1 = new TArrow(connDC_ImageCar3d, "lblArrowDown1", 1, arrowColour, grey, false);

    loDot1 = new QWidget(frmMainFrame);
    loDot1->setObjectName(QStringLiteral("loDot1"));
    auto* dotRow = new QHBoxLayout(loDot1);
    dotRow->setContentsMargins(0, 0, 0, 0);
    lblDC_DotConnettore = new TLabel(loDot1, "lblDC_DotConnettore", {}, 0);
    {
        QPixmap dot(12, 12);
        dot.fill(style.colorGradient3);
        QBitmap mask(12, 12);
        mask.fill(Qt::color0);
        {
            QPainter painter(&dot);
            painter.setPen(style.colorBackground);
            painter.setBrush(style.colorGradient3);
            painter.drawEllipse(0, 0, 11, 11);
            QPainter maskPainter(&mask);
            maskPainter.setPen(Qt::color1);
            maskPainter.setBrush(Qt::color1);
            maskPainter.drawEllipse(0, 0, 11, 11);
        }
        dot.setMask(mask);
        lblDC_DotConnettore->setPixmap(dot);
    }
    lblDC_PosConnettore = new TLabel(loDot1, "lblDC_PosConnettore", {}, 0);
    widgetlook::applyFont(lblDC_PosConnettore, QStringLiteral("Arial"), sizeFendra(14), 75, false);
    dotRow->addWidget(lblDC_DotConnettore, 5);
    dotRow->addWidget(lblDC_PosConnettore, 95);
    loDot1->hide();

    lblDC_Connessioni = new TCableShow(frmMainFrame, "lblDC_Connessioni");
    lblDC_Connessioni->setScaledContents(true);
    lblDC_Connessioni->hide();
    lblArrowUp2 = new TArrow(lblDC_Connessioni, "lblArrowUp2", 0, arrowColour, grey, false);
    lblArrowDown2 = new TArrow(lblDC_Connessioni, "lblArrowDown2", 1, arrowColour, grey, true);

    auto arrowGrid = [](QWidget* owner, const char* name, TArrow* up, TArrow* down) {
        auto* grid = new QGridLayout(owner);
        grid->setObjectName(QString::fromLatin1(name));
        grid->setContentsMargins(5, 5, 5, 5);
        grid->setSpacing(15);
        for (TArrow* arrow : {up, down})
            arrow->setFixedSize(20, 40);
        grid->addWidget(up, 0, 0, Qt::AlignRight);
        grid->addWidget(down, 1, 0, Qt::AlignRight);
    };
    arrowGrid(connDC_ImageCar3d, "grdloLayoutArrows", lblArrowUp1, lblArrowDown1);
    arrowGrid(lblDC_Connessioni, "grdloLayoutArrows1", lblArrowUp2, lblArrowDown2);

    // Placed after the last one is made: a later widget lies above an
    // earlier one in the same cell.
    grdloLayout->addWidget(lblSelectionInfo1, 0, 0);
    grdloLayout->addWidget(lblSelectionInfo2, 1, 0);
    grdloLayout->addWidget(lblSelectionType, 2, 0);
    grdloLayout->addWidget(lblFunctionResultDescription, 5, 0);
    grdloLayout->addWidget(lstbxSelectBox, 3, 0, 3, 1);
    grdloLayout->addWidget(lstbxSelectBoxHistory, 3, 0, 3, 1);
    grdloLayout->addWidget(lstbxSelectBoxFunction, 3, 0, 3, 1);
    grdloLayout->addWidget(lwFunctionResults, 1, 0, 4, 1);
    grdloLayout->addWidget(txtedRE_AreaReport, 3, 0, 3, 1);
    grdloLayout->addWidget(connDC_ImageCar3d, 3, 0);
    grdloLayout->addWidget(loDot1, 4, 0);
    grdloLayout->addWidget(lblDC_Connessioni, 3, 0, 3, 1);

    readDescription();
}

// ---------------------------------------------------------------------------
// UI description

void TSelFendraForm::readDescription()
{
    TEnviromentList environments;
    QStringList characteristics;
    // A missing or damaged description leaves what was read (possibly
    // nothing): the form's own widgets stand all the same.
    readUiDescription(QString::fromLatin1(kSelFendraDescription), &environments, &characteristics);
    readFunctionMenus(characteristics);
    readGenericFile();
    iEcuIdx = iPartNumberIdx = iMotorCodeIdx = -1;
    readEnvList(&environments, this);
    executeActionForEvent(QStringLiteral("onPostInstance"), false);
}

void TSelFendraForm::addPlantInMenu(int code)
{
    for (int i = 0; i < iPlantInMenuCount; ++i) {
        if (viPlantInMenu[i] == code)
            return;
    }
    if (iPlantInMenuCount < kMaxMapEntries)
        viPlantInMenu[iPlantInMenuCount++] = code;
}

void TSelFendraForm::readFunctionMenus(const QStringList& characteristics)
{
    auto keyOf = [](const QString& c) { return c.section(QLatin1Char('='), 0, 0).toLower(); };
    auto valueOf = [](const QString& c) { return c.section(QLatin1Char('='), 1, 1); };

    // First pass: menus are declared in order 0, 1, 2...; the systems the
    // entries name are collected.
    iFunctionMenuCountCfg = 0;
    for (const QString& c : characteristics) {
        const QString key = keyOf(c);
        const QString value = valueOf(c);
        if (iFunctionMenuCountCfg < kMaxMenus
            && key == QStringLiteral("functional_menu_%1_count").arg(iFunctionMenuCountCfg)) {
            int count = value.toInt();
            if (count > kMaxMenuEntries - 1)
                count = kMaxMenuEntries;
            count = qMax(0, count);
            viFunctionMenuCountCfg[iFunctionMenuCountCfg] = count;
            vFunctionMenuCfg[iFunctionMenuCountCfg] = QVector<TFunctionMenuEntry>(count);
            vFunctionMenu[iFunctionMenuCountCfg] = QVector<TFunctionMenuEntry>(count);
            ++iFunctionMenuCountCfg;
        }
        if (value.contains(QLatin1String("PLANT"))) {
            QString rest = value;
            addPlantInMenu(rest.remove(QLatin1String("PLANT")).trimmed().toInt());
        }
        if (value.contains(QLatin1String("FUNCTION"))) {
            QString rest = value;
            const int n = rest.remove(QLatin1String("FUNCTION")).trimmed().toInt();
            for (int code : TFunctionFolder::readIntList(TFunctionFolder::functionFile(n), QStringLiteral("plant")))
                addPlantInMenu(code);
        }
    }

    // Second pass: the entries. Keys of a menu that was not declared, entry
    // 0 and entries above their menu's count have no place and are dropped.
    for (const QString& c : characteristics) {
        QString key = keyOf(c);
        if (key.contains(QLatin1String("_count")))
            continue;
        const QString value = valueOf(c);
        QString rest = key;
        rest.remove(QLatin1String("functional_menu_"));
        const int n = leadingMenuNumber(rest);
        if (n < 0 || n >= iFunctionMenuCountCfg)
            continue;
        static const QLatin1String kinds[] = {QLatin1String("caption"), QLatin1String("action"), QLatin1String("note")};
        for (int kind = 0; kind < 3; ++kind) {
            const int i = menuEntryNumber(key, n, kinds[kind]);
            if (i < 0)
                continue;
            if (i >= 1 && i <= kMaxMenuEntries && i <= viFunctionMenuCountCfg[n]) {
                TFunctionMenuEntry& e = vFunctionMenuCfg[n][i - 1];
                if (kind == 0)
                    e.strCaption = value;
                else if (kind == 1) {
                    e.strAction = value;
                    e.iNote = 0;
                } else
                    e.iNote = value.toInt();
            }
            break;
        }
    }
}

bool TSelFendraForm::isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString TSelFendraForm::functionFolder()
{
    return TFunctionFolder::folder();
}

// The generic file is named by a start form's description; a name that would
// lead out of the function folder counts as missing.
void TSelFendraForm::readGenericFile()
{
    lstGenericSystems.clear();
    blGenericList = false;
    if (!isPlainFileName(strGenericFile))
        return;
    const QString path = TFunctionFolder::filePath(strGenericFile);
    if (!QFile::exists(path))
        return;
    blGenericList = true;
    lstGenericSystems = TFunctionFolder::readTextList(path, QStringLiteral("generic"));
}

// ---------------------------------------------------------------------------
// Language

void TSelFendraForm::languageChange()
{
    QGenericForm::languageChange();
    // The base constructor calls this before the widgets exist.
    if (!lstbxSelectBox)
        return;

    // The old language's names go at once: nothing shows them once the
    // texts around them are in the new language.
    delete parseAutomap;
    parseAutomap = nullptr;
    delete parseAttiva;
    parseAttiva = nullptr;

    const QString textFolder = strSubDirFiles + getDataDirectory() + QStringLiteral("/text/");
    const QString automap = textFolder + subDirLanguage + QStringLiteral("/automap.txt");
    const QString reserve = textFolder + strReserveLanguage + QStringLiteral("/automap.txt");
    const QString moduleText = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/") + getLanguageIdAd();
    // The activations' archive may hold megabytes: unpacked and read on a
    // thread of its own, their names shown at the answer.
    const quint64 serial = ++m_languageTablesAsked;
    m_languageTablesLoading = true;
    offthread::run(
        this,
        [automap, reserve, moduleText] {
            return readLanguageTables(QFile::exists(automap) ? automap : reserve, moduleText);
        },
        [this, serial](LanguageTables tables) { languageTablesRead(serial, std::move(tables)); });

    writeConnectorPositionText();
    if (lstbxSelectBoxFunction->isHidden()) {
        writeStepTexts();
    } else {
        setFunctionLst(iFunctionMenuSel);
        // The vehicle over its menus names its fuel in the new language; a
        // run's line or a report keeps what it shows.
        if (lwFunctionResults->isHidden() && txtedRE_AreaReport->isHidden())
            lblSelectionInfo1->setText(
                joined({strMarcaSel, fuelText(iCarburanteSel), strModelloSel, strVersioneSel}));
    }

    executeActionForEvent(QStringLiteral("onLanguageChange"), false);
}

TSelFendraForm::LanguageTables::LanguageTables(LanguageTables&& other) noexcept
    : automap(std::exchange(other.automap, nullptr)), attiva(std::exchange(other.attiva, nullptr))
{
}

TSelFendraForm::LanguageTables& TSelFendraForm::LanguageTables::operator=(LanguageTables&& other) noexcept
{
    if (this != &other) {
        delete automap;
        delete attiva;
        automap = std::exchange(other.automap, nullptr);
        attiva = std::exchange(other.attiva, nullptr);
    }
    return *this;
}

TSelFendraForm::LanguageTables::~LanguageTables()
{
    delete automap;
    delete attiva;
}

TSelFendraForm::LanguageTables TSelFendraForm::readLanguageTables(const QString& automapFile,
                                                                   const QString& moduleTextFolder)
{
    LanguageTables tables;
    tables.automap = new TParseStrings(automapFile, false, 10, false);
    const QString attiva = moduleTextFolder + QStringLiteral("/attiva.txt");
    if (!QFile::exists(attiva))
        uncompressFile(moduleTextFolder + QStringLiteral("/attiva.zip"), attiva);
    tables.attiva = new TParseParStates(attiva, false);
    return tables;
}

void TSelFendraForm::languageTablesRead(quint64 serial, LanguageTables tables)
{
    // An earlier change's answer: its tables are freed with it.
    if (serial != m_languageTablesAsked)
        return;
    m_languageTablesLoading = false;
    delete parseAutomap;
    delete parseAttiva;
    parseAutomap = std::exchange(tables.automap, nullptr);
    parseAttiva = std::exchange(tables.attiva, nullptr);
    showConnectorPosition(m_connectorTitle, m_connectorCode);
    if (m_runUnit)
        showAdvancedActivations(m_runUnit);
}

void TSelFendraForm::showConnectorPosition(const QString& title, qint64 code)
{
    m_connectorTitle = title;
    m_connectorCode = code;
    if (code < 0 || !parseAutomap)
        lblDC_PosConnettore->setText(title);
    else
        lblDC_PosConnettore->setText(title + QStringLiteral(": \n") + parseAutomap->getShortDescription(code));
}

void TSelFendraForm::writeConnectorPositionText()
{
    qint64 code = -1;
    if (CommonArea && car().iSystemSelected != 0) {
        const QString image = car().strConnectorPlace;
        const bool digit = image >= QLatin1String("1") && image <= QLatin1String("9");
        code = ((digit ? image : QStringLiteral("0")) + car().strConnectorPosA).toLongLong();
    }
    showConnectorPosition(trFendra("Posizione connettore"), code);
}

QString TSelFendraForm::fuelText(int code) const
{
    return descrizioneCarburante(code);
}

QString TSelFendraForm::vehicleLine() const
{
    auto* engine = const_cast<TDbAdEngine*>(&dbAdEngine);
    const int code = iCarburanteIdx >= 0 ? engine->getCarburante(static_cast<unsigned long>(iCarburanteIdx)) : -1;
    return joined({strMarcaSel, fuelText(code), strModelloSel});
}

void TSelFendraForm::writeStepTexts()
{
    switch (iStep) {
    case 0:
        lblSelectionInfo1->setText(trFendra("Selezione veicolo"));
        lblSelectionType->setText(trFendra("Marca"));
        break;
    case 1: {
        lblSelectionInfo1->setText(strMarcaSel);
        lblSelectionType->setText(trFendra("Carburante"));
        const int fuels = int(qMin<unsigned long>(dbAdEngine.getNumCarburanti(), unsigned(lstbxSelectBox->count())));
        for (int i = 0; i < fuels; ++i)
            lstbxSelectBox->item(i)->setText(fuelText(dbAdEngine.getCarburante(unsigned(i))));
        break;
    }
    case 2: {
        const int code = iCarburanteIdx >= 0 ? dbAdEngine.getCarburante(unsigned(iCarburanteIdx)) : -1;
        lblSelectionInfo1->setText(joined({strMarcaSel, fuelText(code)}));
        lblSelectionType->setText(trFendra("Modello"));
        break;
    }
    case 3:
        lblSelectionInfo1->setText(vehicleLine());
        lblSelectionType->setText(trFendra("Versione"));
        break;
    case 4:
        lblSelectionInfo1->setText(vehicleLine());
        lblSelectionType->setText(trFendra("Impianto"));
        if (blFunctionPlantList) {
            setPlantLst(false, lstbxSelectBox);
        } else if (plantList) {
            const int rows = qMin(iPlantRowCount, lstbxSelectBox->count());
            for (int i = 0; i < rows; ++i) {
                if (const TPlantTyteA* entry = plantList->at(viPlantRow[i]))
                    lstbxSelectBox->item(i)->setText(descrizioneImpianto(entry->iPlant));
            }
        }
        break;
    case 6:
        lblSelectionInfo1->setText(vehicleLine());
        lblSelectionType->setText(trFendra("Selezione part number impianto"));
        break;
    case 8:
    case 9:
        lblSelectionInfo1->setText(vehicleLine());
        if (!car().strCavo.trimmed().isEmpty())
            lblSelectionType->setText(trFendra("Cavo da utilizzare:") + QLatin1Char(' ') + car().strCavo
                                      + QStringLiteral("     ID:") + car().strCableNote);
        else
            lblSelectionType->setText(QStringLiteral("ID:") + car().strCableNote);
        break;
    default:
        break;
    }
}

void TSelFendraForm::hideComponents(char)
{
    lstbxSelectBoxFunction->hide();
    connDC_ImageCar3d->hide();
    // The dots go with the view: a count of none shows the bare picture.
    connDC_ImageCar3d->clearPoints();
    connDC_ImageCar3d->repaint();
    lblDC_Connessioni->hide();
    lblArrowUp1->hide();
    lblArrowUp2->hide();
    lblArrowDown2->hide();
    lblArrowDown1->hide();
    loDot1->hide();
}

// ---------------------------------------------------------------------------
// Vehicle steps

void TSelFendraForm::fillMakers()
{
    lstbxSelectBox->clear();
    const unsigned long n = dbAdEngine.getNumMarche();
    for (unsigned long i = 0; i < n; ++i)
        lstbxSelectBox->addItem(dbAdEngine.getMarca(i));
}

void TSelFendraForm::fillFuels()
{
    lstbxSelectBox->clear();
    const unsigned long n = dbAdEngine.getNumCarburanti();
    for (unsigned long i = 0; i < n; ++i)
        lstbxSelectBox->addItem(fuelText(dbAdEngine.getCarburante(i)));
}

void TSelFendraForm::fillModels()
{
    lstbxSelectBox->clear();
    const unsigned long n = dbAdEngine.getNumModelli();
    for (unsigned long i = 0; i < n; ++i)
        lstbxSelectBox->addItem(dbAdEngine.getModello(i));
}

void TSelFendraForm::fillVersions()
{
    lstbxSelectBox->clear();
    const unsigned long n = dbAdEngine.getNumVersioni();
    for (unsigned long i = 0; i < n; ++i) {
        const QString text = dbAdEngine.getVersione(i);
        if (!strVersioneSel.isEmpty() && text == strVersioneSel)
            iVersioneIdx = int(i);
        lstbxSelectBox->addItem(text);
    }
}

bool TSelFendraForm::reselectMarca()
{
    if (strMarcaSel.isEmpty())
        return false;
    const unsigned long n = dbAdEngine.getNumMarche();
    for (unsigned long i = 0; i < n; ++i) {
        if (dbAdEngine.getMarca(i) == strMarcaSel) {
            iMarcaIdx = int(i);
            dbAdEngine.selectMarca(i);
            return true;
        }
    }
    return false;
}

bool TSelFendraForm::reselectCarburante()
{
    if (iCarburanteSel == -1)
        return false;
    const unsigned long n = dbAdEngine.getNumCarburanti();
    for (unsigned long i = 0; i < n; ++i) {
        if (dbAdEngine.getCarburante(i) == iCarburanteSel) {
            iCarburanteIdx = int(i);
            dbAdEngine.selectCarburante(i);
            return true;
        }
    }
    return false;
}

bool TSelFendraForm::lstbxSelectBox_returnPressed(int row, bool, bool functionPlant)
{
    // Systems and control units have their own handling; the connector
    // screen's keys are the form's. A row outside the list (an empty list
    // reports -1) chooses nothing.
    if (iStep >= 4 && iStep <= 8)
        return unitStepReturn(row, functionPlant);
    if (iStep < 0 || iStep > 3)
        return true;
    if (row < 0 || row >= lstbxSelectBox->count())
        return true;
    const unsigned long r = static_cast<unsigned long>(row);

    switch (iStep) {
    case 0:
        strMarcaSel = lstbxSelectBox->item(row)->text();
        dbAdEngine.selectMarca(r);
        iMarcaIdx = row;
        setListFont(lblSelectionInfo1, 12);
        lblSelectionInfo1->setAlignment(Qt::Alignment());
        if (dbAdEngine.getNumCarburanti() > 1) {
            lblSelectionInfo1->setText(strMarcaSel);
            lblSelectionInfo2->setText(QString());
            lblSelectionType->setText(trFendra("Carburante"));
            fillFuels();
            lstbxSelectBox->setCurrentRow(0);
            iStep = 1;
            return true;
        }
        // One fuel or none: it is taken at once.
        iStep = 1;
        chooseFuel(0);
        return true;
    case 1:
        chooseFuel(r);
        return true;
    case 2:
        strModelloSel = lstbxSelectBox->item(row)->text();
        iModelloIdx = row;
        lblSelectionInfo1->setText(joined({strMarcaSel, fuelText(iCarburanteSel), strModelloSel}));
        lblSelectionInfo2->setText(QString());
        dbAdEngine.selectModello(r);
        lblSelectionType->setText(trFendra("Versione"));
        fillVersions();
        lstbxSelectBox->setCurrentRow(0);
        iStep = 3;
        return true;
    case 3: {
        resetFunction();
        blNormalEcuList = true;
        setListFont(lstbxSelectBox, 16);
        strVersioneSel = lstbxSelectBox->item(row)->text();
        iVersioneIdx = row;
        dbAdEngine.selectVersione(r);
        selectCarData(dbAdEngine.getCarId());
        car().iSystemSelected = 0;
        reselectCarburanteRow();
        if (iFunctionMenuCount != 0) {
            setFunctionLst(0);
            blFunctionListActive = true;
            iSequenceFunction = 0;
        }
        return true;
    }
    default:
        return true;
    }
}

void TSelFendraForm::chooseFuel(unsigned long row)
{
    iCarburanteIdx = int(row);
    const int code = dbAdEngine.getCarburante(row);
    lblSelectionInfo1->setText(joined({strMarcaSel, fuelText(code)}));
    lblSelectionInfo2->setText(QString());
    dbAdEngine.selectCarburante(row);
    iCarburanteSel = code;
    lblSelectionType->setText(trFendra("Modello"));
    fillModels();
    lstbxSelectBox->setCurrentRow(0);
    iStep = 2;
}

void TSelFendraForm::reselectCarburanteRow()
{
    if (iCarburanteSel == -1)
        return;
    const unsigned long n = dbAdEngine.getNumCarburanti();
    for (unsigned long i = 0; i < n; ++i) {
        if (dbAdEngine.getCarburante(i) == iCarburanteSel) {
            iCarburanteIdx = int(i);
            return;
        }
    }
}

void TSelFendraForm::requestClose()
{
    executeAction(QString::fromLatin1(kSelFendraCloseRequest));
}

void TSelFendraForm::lstbxSelectBox_leftPressed(int)
{
    if (blFunctionListActive && iFunctionMenuCount != 0) {
        bool back = false;
        if (iStep >= 5 && !blFunctionPlantList)
            back = true;
        else if (iStep == 4 && blFunctionPlantList) {
            blFunctionPlantList = false;
            back = true;
        }
        if (back) {
            // Back above the systems: a later Return is the menu's, not the
            // connector screen's.
            if (iStep > 4)
                iStep = 4;
            // Nothing of that entry is to be run again on the way back in.
            iLastFunction = 0;
            const int top = qBound(0, iSequenceFunction, kFunctionMenuStackSize - 1);
            if (setFunctionLst(viSequenceFunction[top]) != 0 && iSequenceFunction > 0)
                --iSequenceFunction;
            return;
        }
    }

    switch (iStep) {
    case 0:
        car().iCarSelected = 0;
        lstbxSelectBox->clear();
        requestClose();
        break;
    case 1:
        showMakerList();
        break;
    case 2:
        setListFont(lstbxSelectBox, 18);
        if (!dbAdEngine.marcaSelezionato())
            reselectMarca();
        lblSelectionInfo1->setText(strMarcaSel);
        lblSelectionInfo2->setText(QString());
        lblSelectionType->setText(trFendra("Carburante"));
        lstbxSelectBox->clear();
        if (dbAdEngine.getNumCarburanti() > 1) {
            fillFuels();
            lstbxSelectBox->setCurrentRow(iCarburanteIdx);
            iStep = 1;
        } else {
            iStep = 1;
            showMakerList();
        }
        break;
    case 3:
        if (!dbAdEngine.carburanteSelezionato()) {
            if (!dbAdEngine.marcaSelezionato())
                reselectMarca();
            reselectCarburante();
        }
        lblSelectionInfo1->setText(joined({strMarcaSel, fuelText(iCarburanteSel)}));
        lblSelectionInfo2->setText(QString());
        lblSelectionType->setText(trFendra("Modello"));
        fillModels();
        lstbxSelectBox->setCurrentRow(iModelloIdx);
        if (QListWidgetItem* item = lstbxSelectBox->currentItem())
            lstbxSelectBox->scrollToItem(item, QAbstractItemView::PositionAtTop);
        iStep = 2;
        break;
    case 4:
        if (cRunMode != 0) {
            lblSelectionType->setText(TTranslator::getInstance()->getTranslation(QString()));
            setListFont(lblSelectionInfo1, 18);
            lblSelectionInfo1->setText(trFendra("Ultimi 50 autoveicoli"));
            lblSelectionInfo2->setText(QString());
            Last50();
            lstbxSelectBox->hide();
            lstbxSelectBoxHistory->show();
            lstbxSelectBoxHistory->setFocus();
            break;
        }
        if (!dbAdEngine.modelloSelezionato()) {
            if (!dbAdEngine.marcaSelezionato())
                reselectMarca();
            if (!dbAdEngine.carburanteSelezionato())
                reselectCarburante();
            if (!strModelloSel.isEmpty()) {
                const unsigned long n = dbAdEngine.getNumModelli();
                for (unsigned long i = 0; i < n; ++i) {
                    if (dbAdEngine.getModello(i) == strModelloSel) {
                        iModelloIdx = int(i);
                        dbAdEngine.selectModello(i);
                        break;
                    }
                }
            }
        }
        lblSelectionInfo1->setText(joined({strMarcaSel, fuelText(iCarburanteSel), strModelloSel}));
        lblSelectionInfo2->setText(QString());
        lblSelectionType->setText(trFendra("Versione"));
        fillVersions();
        // A remembered row past the end of the list (the list may be shorter
        // than when it was chosen) starts again from the top.
        if (iVersioneIdx < 0 || iVersioneIdx >= lstbxSelectBox->count())
            iVersioneIdx = 0;
        lstbxSelectBox->setCurrentRow(iVersioneIdx);
        iStep = 3;
        break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        unitStepLeft();
        break;
    default:
        break;
    }
}

void TSelFendraForm::showMakerList()
{
    setListFont(lblSelectionInfo1, 18);
    lblSelectionInfo1->setText(trFendra("Selezione veicolo"));
    lblSelectionInfo2->setText(QString());
    lblSelectionType->setText(trFendra("Marca"));
    fillMakers();
    lstbxSelectBox->setCurrentRow(iMarcaIdx);
    if (QListWidgetItem* item = lstbxSelectBox->currentItem())
        lstbxSelectBox->scrollToItem(item, QAbstractItemView::PositionAtTop);
    iStep = 0;
}

// ---------------------------------------------------------------------------
// Vehicle record and history

void TSelFendraForm::selectCarData(const QString& idVettura)
{
    TCarDatabase& c = car();
    if (idVettura.isEmpty()
        || !dbAdEngine.selectCarById(idVettura, strMarcaSel, iCarburanteSel, strModelloSel, strVersioneSel)) {
        c.blPlantSelection = 0;
        c.iCarSelected = 0;
        c.iSystemSelected = 0;
        return;
    }
    TVersioneA version;
    dbAdEngine.getVersionDataRecord(version);
    c.strMarca = strMarcaSel;
    c.iCarburante = iCarburanteSel;
    c.strModello = strModelloSel;
    c.strVersione = strVersioneSel;
    lblSelectionInfo1->setText(joined({strMarcaSel, fuelText(iCarburanteSel), strModelloSel, strVersioneSel}));
    lblSelectionInfo2->setText(QString());
    c.iTechInfoRefA = version.iTechDataRef2;
    c.iTechInfoRefB = version.iTechDataRef;
    blTechDataPresent = version.iTechDataRef > -1;
    c.iPlantRef = version.iPlantListRef;
    c.strIdVettura = version.strIdVettura;
    c.iGuidedMeasureRef = version.iGuidedMeasureRef;
    c.iCarSelected = 1;
    QList<TSchemiVeicoliA> schemes;
    c.blPlantSelection = dbAdEngine.getDetailedCarData(schemes) ? 1 : 0;

    if (!updateHistoryFile())
        return;

    plantList = dbAdEngine.getPlantList(true);
    iStep = 4;
    if (plantList && plantList->count() > 0) {
        strVehicleCable.clear();
        for (int j = 0; j < plantList->count(); ++j) {
            strVehicleCable = dbAdEngine.getCable(unsigned(j));
            if (!strVehicleCable.isEmpty())
                break;
        }
    }
    setPlantLst(false, lstbxSelectBox);
    // The generic EOBD vehicle has no function menus.
    if (c.strMarca != QLatin1String("X EOBD"))
        createFunctionMenu();
}

bool TSelFendraForm::updateHistoryFile()
{
    const TCarDatabase& c = car();
    if (vehiclehistory::update(c.strIdVettura, c.strMarca, c.strModello, strSubDirFilesProduct))
        return true;
    qCWarning(lcSelection) << "the vehicle history" << vehiclehistory::fileName() << "cannot be written";
    // The choice goes on; only the history will not offer the vehicle.
    return savefailure::tell(this, savefailure::vehicleNotListedText(), vehiclehistory::fileName(),
                             QStringLiteral("historyNotWritten"), 450);
}

void TSelFendraForm::Last50()
{
    lstbxSelectBoxHistory->clear();
    int k = 0;
    for (const TVehicleHistoryEntry& entry : vehiclehistory::read()) {
        if (entry.db != strSubDirFilesProduct)
            continue;
        QString marca, modello, versione;
        int fuel = -1;
        // A vehicle gone from the database is not listed.
        if (!dbAdEngine.selectCarById(entry.idVettura, marca, fuel, modello, versione))
            continue;
        vettIdVettura[k].idVettura = entry.idVettura;
        vettIdVettura[k].db = entry.db;
        ++k;
        QString text;
        for (const QString& part : {marca, modello, versione, fuelText(fuel)}) {
            if (!text.isEmpty())
                text += QLatin1Char(' ');
            text += part;
        }
        lstbxSelectBoxHistory->addItem(text);
    }
    if (k > 0)
        lstbxSelectBoxHistory->setCurrentRow(0);
}

void TSelFendraForm::lstbxSelectBoxHistory_returnPressed(int row)
{
    // The row comes from a list or from the start form's choice: one outside
    // the table chooses nothing.
    if (row < 0 || row >= kVehicleHistorySize)
        return;
    setListFont(lblSelectionInfo1, 12);
    setListFont(lstbxSelectBox, 16);
    selectCarData(vettIdVettura[row].idVettura);
    car().iSystemSelected = 0;
    reselectCarburanteRow();
    if (iFunctionMenuCount != 0) {
        const int shown = setFunctionLst(0);
        blFunctionListActive = true;
        iSequenceFunction = 0;
        if (shown != 0) {
            lstbxSelectBoxHistory->hide();
            return;
        }
    }
    lstbxSelectBox->show();
    lstbxSelectBox->setFocus();
    lstbxSelectBoxHistory->hide();
}

void TSelFendraForm::lstbxSelectBoxHistory_leftPressed()
{
    car().iCarSelected = 0;
    requestClose();
}

// ---------------------------------------------------------------------------
// System list

void TSelFendraForm::setPlantLst(bool quiet, TKeySelectListBox* box)
{
    const QString fixFile = TFunctionFolder::filePath(QStringLiteral("plantfix.ini"));
    const QString outFile = TFunctionFolder::plantOutFile();
    plantList = dbAdEngine.getPlantList(true);
    if (!plantList || plantList->count() == 0) {
        iPlantRowCount = 0;
        iFunctionPlantCount = 0;
        return;
    }
    if (!quiet && box) {
        lblSelectionType->setText(trFendra("Impianto"));
        box->clear();
    }
    iPlantRowCount = 0;
    iFunctionPlantCount = 0;

    const QList<int> fixed = TFunctionFolder::readIntList(fixFile, QStringLiteral("plant"));
    const bool filtered = QFile::exists(outFile);
    const QList<int> shown = TFunctionFolder::readIntList(outFile, QStringLiteral("plant"));

    for (int p = 0; p < plantList->count(); ++p) {
        const int c = plantList->at(p)->iPlant;
        if (c == 98 || (c >= 900 && c <= 999))
            continue;
        const bool listed = !fixed.contains(c) && (!filtered || shown.contains(c));
        bool named = false;
        for (int i = 0; i < iPlantInMenuCount && !named; ++i)
            named = viPlantInMenu[i] == c;
        if (listed && iPlantRowCount < kMaxMapEntries) {
            viPlantRow[iPlantRowCount++] = p;
            if (!quiet && box)
                box->addItem(descrizioneImpianto(c));
        }
        if ((named || (listed && c == 1)) && iFunctionPlantCount < kMaxMapEntries)
            viFunctionPlantRow[iFunctionPlantCount++] = p;
    }
    if (!quiet && box)
        box->setCurrentRow(0);
}

int TSelFendraForm::sposPlantLst(int code)
{
    if (!plantList)
        return -1;
    for (int i = 0; i < iFunctionPlantCount; ++i) {
        const TPlantTyteA* entry = plantList->at(viFunctionPlantRow[i]);
        if (entry && entry->iPlant == code) {
            if (!lstbxSelectBoxFunction->isHidden())
                lstbxSelectBoxFunction->hide();
            if (lstbxSelectBox->isHidden()) {
                lstbxSelectBox->show();
                lstbxSelectBox->setFocus();
            }
            return i;
        }
    }
    return -1;
}

int TSelFendraForm::posPlantLst(int code)
{
    int r = sposPlantLst(code);
    if (r == -1 && code == 135)
        r = sposPlantLst(1);
    return r;
}

int TSelFendraForm::existPlantInFunction(int function, int* codes, bool fill)
{
    const QString path = TFunctionFolder::functionFile(function);
    if (!QFile::exists(path))
        return -1;
    pFunctionIni = new TIniFiles(path, true);
    const int count = qBound(0, pFunctionIni->GetIntegerValue(QStringLiteral("plant"), QStringLiteral("count"), 10, 0),
                             int(TFunctionFolder::kMaxListEntries));
    int found = 0;
    for (int i = 1; i <= count; ++i) {
        const int c = pFunctionIni->GetIntegerValue(QStringLiteral("plant"), QString::number(i), 10, 0);
        if (posPlantLst(c) == -1)
            continue;
        if (fill) {
            // The caller's array holds kMaxMapEntries codes.
            if (codes && found < kMaxMapEntries)
                codes[found++] = c;
        } else {
            ++found;
        }
    }
    delete pFunctionIni;
    pFunctionIni = nullptr;
    return found > 0 ? found : -1;
}

// ---------------------------------------------------------------------------
// Entry and function state

void TSelFendraForm::resetFunction()
{
    iFunctionSel = 0;
    strFunctionSel.clear();
    blMultiSelInFunction = false;
    blKeyONDone = false;
    blLaunchSystem = false;
    nStepInFunction = 0;
    iStepFunction = 0;
    iSimpleFunctionSel = 0;
    iLastFunction = 0;
    blGenericSystem = false;
    blSkipMsgCable = false;
    blEndPartNumber = false;
    blMsgExitFunction = false;
    iPointToLastDbSel = 0;
    iSisGeneric = 0;
    iLastNote = 0;
    blFunctionMode = false;
}

void TSelFendraForm::runPlugin(int mode)
{
    blFunctionMode = false;
    CommonArea->clearTpmsImport();
    if (strSubDirFilesProduct == QLatin1String("auto"))
        blProductAuto = true;
    if (!dbAdEngine.setDbDir(strSubDirFiles + strDbDir + strSubDirFilesProduct + QStringLiteral("/db_autod")
                             + strDirDbProduct))
        return;

    if (mode == 1) {
        cRunMode = 1;
        Last50();
        lstbxSelectBoxHistory->show();
        lstbxSelectBoxHistory->setFocus();
        lstbxSelectBox->hide();
        setListFont(lblSelectionInfo1, 18);
        lblSelectionInfo1->setAlignment(Qt::AlignCenter);
        lblSelectionInfo1->setText(trFendra("Ultimi 50 autoveicoli"));
        lblSelectionType->setText(QString());
        lblSelectionInfo2->setText(QString());
        resetFunction();
        return;
    }
    if (mode == 2) {
        lstbxSelectBoxHistory_returnPressed(indexVett);
        return;
    }
    if (mode == 10) {
        importTpms();
        return;
    }

    cRunMode = 0;
    lstbxSelectBox->setFocus();
    lstbxSelectBoxHistory->hide();
    if (car().iCarSelected != 0) {
        setListFont(lblSelectionInfo1, 12);
        selectCarData(car().strIdVettura);
        // Entry modes: a vehicle the database does not hold (a TPMS import,
        // a system chosen by its data) has nothing to come back to; the
        // menus or systems of another vehicle would show. The makers do.
        if (car().iCarSelected != 0) {
            setNextMenu();
            if (!lwFunctionResults->isHidden())
                lwFunctionResults->setFocus();
            return;
        }
    }
    // The makers alone: nothing of a vehicle shown before (its menus, its
    // connector screen) stays over them.
    hideComponents(0);
    blFunctionListActive = false;
    lstbxSelectBox->show();
    iStep = 0;
    iSequenceFunction = 0;
    lstbxSelectBox->clear();
    setListFont(lstbxSelectBox, 18);
    setListFont(lblSelectionInfo1, 18);
    lblSelectionInfo1->setAlignment(Qt::AlignCenter);
    lblSelectionInfo1->setText(trFendra("Selezione veicolo"));
    lblSelectionInfo2->setText(QString());
    lblSelectionType->setText(trFendra("Marca"));
    fillMakers();
    lstbxSelectBox->setCurrentRow(0);
    lstbxSelectBox->setFocus();
    resetFunction();
}

void TSelFendraForm::setNextMenu()
{
    if (iFunctionMenuCount == 0) {
        lstbxSelectBox->show();
        selectCarData(car().strIdVettura);
        int current = 0;
        if (car().iSystemSelected != 0 && plantList) {
            for (int r = 0; r < iPlantRowCount && r < lstbxSelectBox->count(); ++r) {
                const TPlantTyteA* entry = plantList->at(viPlantRow[r]);
                if (entry && entry->iPlant == car().iPlantCode) {
                    current = r;
                    break;
                }
            }
        }
        lstbxSelectBox->setCurrentRow(current);
        lstbxSelectBox->setFocus();
        return;
    }
    const int top = qBound(0, iSequenceFunction, kFunctionMenuStackSize - 1);
    // The stack outlives the form. Left on a screen a menu entry opened,
    // its top is the menu that entry was in, pushed a second time: it shows
    // and is taken off. Left on a sub-menu, its top is that sub-menu, which
    // shows and stays, so that one Left goes back one level.
    const bool entryScreen = top > 0 && viSequenceFunction[top] == viSequenceFunction[top - 1];
    setFunctionLst(viSequenceFunction[top]);
    if (entryScreen)
        --iSequenceFunction;
    if (iLastFunction != 0)
        lstbxSelectBoxFunction_returnPressed(iLastFunction);
    blFunctionListActive = true;
}

// ---------------------------------------------------------------------------
// Actions, keys and closing

const TVerbTable<TSelFendraForm>& TSelFendraForm::formVerbs()
{
    static const TVerbTable<TSelFendraForm> table = {
        {"selectsystem", &TSelFendraForm::verbSelectSystem},
        {"launchdiagnosis", &TSelFendraForm::verbLaunchDiagnosis},
        {"launchroadtest", &TSelFendraForm::verbLaunchRoadTest},
    };
    return table;
}

bool TSelFendraForm::executeAction(QString action)
{
    if (QGenericForm::executeAction(action))
        return true;
    QString verb;
    QString arguments;
    splitInstruction(action, &verb, &arguments);
    return formVerbs().run(*this, verb, arguments).value_or(true);
}

bool TSelFendraForm::verbSelectSystem(const QString& arguments)
{
    const auto field = [&arguments](int i) { return verbargs::field(arguments, i); };
    if (!CommonArea || field(0).isEmpty())
        return true;
    TCarDatabase chosen = TCarDatabase::null;
    chosen.strCategoria = car().strCategoria;
    chosen.strNumeroSistema = field(0);
    chosen.strVariante = field(1).isEmpty() ? QStringLiteral("-") : field(1);
    chosen.strSettaggioMultiplexer = field(2);
    chosen.iPlantCode = field(3).toInt();
    chosen.strDbRelease = field(4);
    chosen.iCarSelected = 1;
    chosen.iSystemSelected = 1;
    car() = chosen;
    CommonArea->applyScanRequestRule();
    return true;
}

bool TSelFendraForm::verbLaunchDiagnosis(const QString&)
{
    emit launchDiagnosis();
    return true;
}

bool TSelFendraForm::verbLaunchRoadTest(const QString&)
{
    emit launchRoadTest();
    return true;
}

bool TSelFendraForm::endScreen(TEndReason reason)
{
    switch (reason) {
    case TEndReason::Home:
        return leaveForHome();
    case TEndReason::SwitchOff:
    case TEndReason::ProgramEnd:
        return endRunForSwitchOff() && fileUnsavedReport();
    case TEndReason::Back:
    case TEndReason::Script:
        break;
    }
    clearScreen();
    return true;
}

void TSelFendraForm::clearScreen()
{
    connDC_ImageCar3d->hide();
    lstbxSelectBox->clear();
    lstbxSelectBoxHistory->clear();
    lstbxSelectBoxFunction->clear();
    txtedRE_AreaReport->clear();
    connDC_ImageCar3d->clearPoints();
    connDC_ImageCar3d->repaint();
    for (QLabel* l : std::initializer_list<QLabel*>{connDC_ImageCar3d, lblDC_DotConnettore, lblDC_PosConnettore,
                                                    lblArrowUp1, lblArrowDown1, lblArrowUp2, lblArrowDown2})
        l->clear();
}

bool TSelFendraForm::leaveForHome()
{
    const QPointer<TSelFendraForm> self = this;
    if (!endManualStepForHome())
        return false;
    if (!self)
        return true;
    if (!endRunForHome())
        return false;
    // The run's notice and report prompts wait for the mechanic: a form
    // destroyed meanwhile has nothing left to leave.
    if (!self)
        return true;
    if (reportUnsaved() && !lwFunctionResults->isHidden() && !giveUpUnsavedReport())
        return false;
    // Nothing of the run stays behind the start form: its thread, ended or
    // not started yet, goes with its results or its launch.
    if (!lwFunctionResults->isHidden())
        leaveResults();
    else if (pFunctionThread || launchPending())
        stopFunctionThread();
    return true;
}

bool TSelFendraForm::endManualStepForHome()
{
    if (!pFunctionThread || !pFunctionThread->onManualProcedure() || lwFunctionResults->isHidden()
        || blFunctionEnded)
        return true;
    // The run waits on the manual procedure in front: Inizio asks the run's
    // own stop. Kept, the procedure stays in front, still waiting.
    switch (confirmStop(runStopQuestion(), TFunctionThread::actStop, AskedBy::Home)) {
    case StopAnswer::Gone:
        return true;
    case StopAnswer::Kept:
        return false;
    case StopAnswer::Taken:
    case StopAnswer::Over:
    case StopAnswer::Refused:
        break;
    }
    // The procedure ends unanswered (the stop goes before its "not done")
    // and the run's screen comes to the front, where the run ends as its
    // own stop ends it: its notices and its report are asked there.
    emit requestActionToMainForm(QStringLiteral("destroyforms(manualprocform)"));
    emit requestActionToMainForm(QStringLiteral("showform(selfendraform)"));
    return true;
}

bool TSelFendraForm::endRunForSwitchOff()
{
    if (!pFunctionThread || lwFunctionResults->isHidden() || blFunctionEnded || runEnded())
        return true;
    // Switching off is the mechanic's stop: not asked, the run ends as its
    // own stop ends it, a manual procedure it waits on with it, and its
    // report is filed before the program ends.
    const bool manual = pFunctionThread->onManualProcedure();
    if (!m_stopAskedAt.isValid() && pFunctionThread->requestStop(TFunctionThread::actStop))
        m_stopAskedAt = TReportClock::now();
    if (manual) {
        emit requestActionToMainForm(QStringLiteral("destroyforms(manualprocform)"));
        emit requestActionToMainForm(QStringLiteral("showform(selfendraform)"));
    }
    const QPointer<TSelFendraForm> self = this;
    if (!endRunForHome())
        return false;
    // Filed, nothing of the run is left to run on while the board goes
    // down; a report still unsaved keeps its results for the question.
    if (self && blFunctionEnded && !reportUnsaved())
        leaveResults();
    return true;
}

bool TSelFendraForm::endRunForHome()
{
    if (!pFunctionThread || lwFunctionResults->isHidden() || blFunctionEnded)
        return true;
    const QPointer<TSelFendraForm> self = this;
    const auto over = [this] { return !pFunctionThread || runEnded() || pFunctionThread->isFinished(); };
    // A stop asked already is not asked again.
    if (!over() && !m_stopAskedAt.isValid()) {
        switch (confirmStop(runStopQuestion(), TFunctionThread::actStop, AskedBy::Home)) {
        case StopAnswer::Gone:
            return true;
        case StopAnswer::Kept:
            return false;
        case StopAnswer::Taken:
        case StopAnswer::Over:
        case StopAnswer::Refused:   // the thread has ended: nothing to stop
            break;
        }
    }
    if (!over()) {
        // The thread takes the stop at its next pass. Escape leaves the box
        // and calls Inizio off: the stop stays asked, and the run ends in
        // front as its own stop ends it.
        std::unique_ptr<TMessageBox> wait =
            messagebox::make(this, 450, 4, trFendra("Attendere"), trFendra("Attendere prego..."));
        wait->setObjectName(QStringLiteral("homeStopWait"));
        wait->init(false, true, true, false);
        const std::optional<int> answer = messagebox::ask(std::move(wait), this, [over] { return !over(); });
        if (!self || !answer)
            return true;
        if (!over()) {
            executeAction(QStringLiteral("displayNonBlockingMessage(IDMSGSTOP,Attendere,Attendere prego...,-1)"));
            return false;
        }
    }
    // The run's end as its own stop has it: the notice, then the report
    // filed once. A stop for a diagnosis diagnoses nothing on the way home.
    if (threadStatusIn({TFunctionThread::stStoppedForDiagnosis})) {
        m_runStep->stop();
        return true;
    }
    finishRun();
    return true;
}

bool TSelFendraForm::threadStatusIn(std::initializer_list<int> statuses) const
{
    if (!pFunctionThread)
        return false;
    const int status = pFunctionThread->getStatus();
    for (int s : statuses) {
        if (status == s)
            return true;
    }
    return false;
}

void TSelFendraForm::keyPressEvent(QKeyEvent* event)
{
    // Keys wait for the module's answer to the port opening of a run.
    if (m_portOpening) {
        event->accept();
        return;
    }
    if (!txtedRE_AreaReport->isHidden()) {
        event->ignore();
        return;
    }
    const bool resultsShown = !lwFunctionResults->isHidden();
    switch (event->key()) {
    case Qt::Key_Escape:
        if (resultsShown) {
        } else if (!lstbxSelectBoxHistory->isHidden()) {
            requestClose();
        } else if (lstbxSelectBoxFunction->isHidden()) {
            lstbxSelectBox_leftPressed(lstbxSelectBox->currentRow());
        } else {
            lstbxSelectBoxFunction_leftPressed();
        }
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        event->accept();
        return;
    case Qt::Key_Left:
        // On the connector screen of a system a menu entry chose, Left acts
        // on its release, as the lists do: acted on here, its release would
        // reach the menu that comes back and take it a level further.
        if (connectorOfMenuEntry()) {
            event->accept();
            return;
        }
        if (cRunMode == 1 && iStep <= 2) {
            requestClose();
            event->accept();
            return;
        }
        if (lstbxSelectBoxFunction->isHidden())
            lstbxSelectBox_leftPressed(lstbxSelectBox->currentRow());
        else
            lstbxSelectBoxFunction_leftPressed();
        event->ignore();
        return;
    case Qt::Key_Up:
        if (iStep == 9 && (lblArrowUp1->isVisible() || lblArrowUp2->isVisible())) {
            lblDC_Connessioni->hide();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Down:
        if (iStep == 9 && (lblArrowDown1->isVisible() || lblArrowDown2->isVisible())) {
            lblDC_Connessioni->show();
            event->accept();
            return;
        }
        break;
    case Qt::Key_F11:
        if (resultsShown && !blFunctionEnded) {
            if (!threadStatusIn({TFunctionThread::stFinished, TFunctionThread::stStopped,
                                 TFunctionThread::stStoppedForDiagnosis}))
                stopQuestion();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    event->ignore();
}

void TSelFendraForm::keyReleaseEvent(QKeyEvent* event)
{
    if (m_portOpening) {
        event->accept();
        return;
    }
    const int key = event->key();
    const bool confirm = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Right;

    if (!txtedRE_AreaReport->isHidden()) {
        QScrollBar* bar = txtedRE_AreaReport->verticalScrollBar();
        const int half = (txtedRE_AreaReport->height() + 1) / 2;
        if (key == Qt::Key_Up) {
            bar->setValue(bar->value() - half);
        } else if (key == Qt::Key_Down) {
            bar->setValue(bar->value() + half);
        } else if (key == Qt::Key_Escape && blNoteShown) {
            blNoteShown = false;
            txtedRE_AreaReport->hide();
            lstbxSelectBoxFunction->setFocus();
        } else if (confirm && blNoteShown) {
            txtedRE_AreaReport->hide();
            lstbxSelectBox->hide();
            lstbxSelectBoxFunction_returnPressed(iNoteEntry);
        } else if (key == Qt::Key_Escape || confirm) {
            printQuestion();
        } else {
            event->ignore();
            return;
        }
        event->accept();
        return;
    }

    const bool resultsShown = !lwFunctionResults->isHidden();
    const bool ended = threadStatusIn({TFunctionThread::stFinished, TFunctionThread::stStopped,
                                       TFunctionThread::stStoppedForDiagnosis});
    switch (key) {
    case Qt::Key_F1:
    case Qt::Key_1:
        // A report that could not be written is tried again first; the
        // results stay while it fails.
        if (threadStatusIn({TFunctionThread::stFinished, TFunctionThread::stStopped})
            && (!reportUnsaved() || saveReportAgain())) {
            txtedRE_AreaReport->show();
            // The keyboard goes with the report: left on the hidden results,
            // the next keys would be lost there.
            txtedRE_AreaReport->setFocus();
            lwFunctionResults->hide();
        }
        break;
    case Qt::Key_Escape:
        if (!resultsShown) {
            if (!lstbxSelectBoxHistory->isHidden())
                requestClose();
            else if (lstbxSelectBoxFunction->isHidden())
                lstbxSelectBox_leftPressed(lstbxSelectBox->currentRow());
            else
                lstbxSelectBoxFunction_leftPressed();
        } else if (!ended) {
            stopQuestion();
        } else if (blFunctionEnded && (!reportUnsaved() || giveUpUnsavedReport())) {
            leaveResults();
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        if (iStep == 9) {
            // After a completion that found no unit the system list stays
            // and nothing starts.
            if (blUnitChosen)
                launchFromConnectorScreen();
        } else if (iStep == 10) {
            lwFunctionResults_returnPressed(lwFunctionResults->currentItem());
        }
        break;
    case Qt::Key_F11:
        if (resultsShown && !blFunctionEnded) {
            if (!ended)
                stopQuestion();
            break;
        }
        event->ignore();
        return;
    case Qt::Key_Left:
        if (!connectorOfMenuEntry()) {
            event->ignore();
            return;
        }
        lstbxSelectBox_leftPressed(lstbxSelectBox->currentRow());
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

bool TSelFendraForm::connectorOfMenuEntry() const
{
    return !connDC_ImageCar3d->isHidden() && blFunctionListActive && iFunctionMenuCount != 0 && !blFunctionPlantList
        && iStep >= 5;
}

void TSelFendraForm::launchFromConnectorScreen()
{
    iStep = 10;
    hideComponents(2);
    // The picture had the keyboard and nothing else of the form is shown to
    // take it: Qt would leave it on the hidden picture until the next
    // screen takes it. The form holds it meanwhile; a key pressed before
    // that screen is in front is dropped (the main window's, or the port
    // opening's, rule), never taken as one for the connector screen.
    setFocus(Qt::OtherFocusReason);
    if (blFunctionMode)
        functionManager();
    else if (blRoadTestRequested)
        emit launchRoadTest();
    else
        emit launchDiagnosis();
}

QString TSelFendraForm::runStopQuestion() const
{
    QString running = trFendra("in corso...");
    running.replace(QStringLiteral("..."), QStringLiteral(":"));
    return strMacroFunctionSel + QLatin1Char(' ') + running + QLatin1Char('\n') + trFendra("terminare?");
}

void TSelFendraForm::stopQuestion()
{
    askToStopRun(runStopQuestion(), TFunctionThread::actStop);
}

TSelFendraForm::StopAnswer TSelFendraForm::confirmStop(const QString& question, int stopAction, AskedBy asked)
{
    // The run goes on while the question waits: one that ended meanwhile
    // has nothing left to stop.
    const QPointer<TSelFendraForm> self = this;
    // Asked from the run's screen (its keys, its activation), the form's
    // own box: it waits while another screen is in front, as every box of
    // a screen does, and goes with the form. Inizio asks it over whatever
    // is in front (the manual procedure the run waits on): the shell's
    // way out, which must not wait for a screen it is ending.
    const std::optional<int> answer =
        messagebox::warn(asked == AskedBy::RunScreen ? this : nullptr, 450, question, 1);
    if (!self)
        return StopAnswer::Gone;
    if (answer != 1)
        return StopAnswer::Kept;
    if (blFunctionEnded || runEnded())
        return StopAnswer::Over;
    if (!pFunctionThread->requestStop(TFunctionThread::emThreadAction(stopAction)))
        return StopAnswer::Refused;
    m_stopAskedAt = TReportClock::now();
    return StopAnswer::Taken;
}

void TSelFendraForm::askToStopRun(const QString& question, int stopAction)
{
    switch (confirmStop(question, stopAction)) {
    case StopAnswer::Refused:
        // The wait box stands for a stop the thread has: one it could not
        // take is told as such, never waited for. Nothing follows the
        // notice: the form may go while it waits.
        static_cast<void>(showNotice(trFendra("Arresto non accettato: la funzione prosegue")));
        return;
    case StopAnswer::Taken:
        executeAction(QStringLiteral("displayNonBlockingMessage(IDMSGSTOP,Attendere,Attendere prego...,-1)"));
        return;
    case StopAnswer::Gone:
    case StopAnswer::Kept:
    case StopAnswer::Over:
        // A wait box for an end that has already been would stay up for good.
        return;
    }
}

void TSelFendraForm::leaveResults()
{
    lwFunctionResults->hide();
    m_unsavedReport = UnsavedReport();
    // A request the ended thread left behind goes with it: no box of the
    // old run opens over the menu.
    stopFunctionThread();
    // The run's counter goes with the run.
    lblSelectionInfo1->setText(joined({strMarcaSel, fuelText(iCarburanteSel), strModelloSel, strVersioneSel}));
    lblFunctionResultDescription->hide();
    lstbxSelectBoxFunction->show();
    lstbxSelectBoxFunction->setFocus();
    lblSelectionType->show();
    setFunctionLst(0);
    blFunctionEnded = false;
    blFunctionListActive = true;
    iSequenceFunction = 0;
}

void TSelFendraForm::printQuestion()
{
    auto box = messagebox::make(this, 450, 1, trFendra("Attenzione"), trFendra("Vuoi stampare il report?"));
    box->setButtonImage(1, strImagesPath + QStringLiteral("/pnok.png"));
    const std::optional<int> answer = messagebox::ask(std::move(box));
    if (!answer)
        return;
    if (*answer == 1)
        emit LaunchPrintReport(iPrintReportKind);
    txtedRE_AreaReport->clear();
    txtedRE_AreaReport->hide();
    lblSelectionInfo1->setText(joined({strMarcaSel, fuelText(iCarburanteSel), strModelloSel, strVersioneSel}));
    lblFunctionResultDescription->hide();
    lblSelectionType->show();
    setFunctionLst(0);
    blFunctionListActive = true;
    iSequenceFunction = 0;
}
