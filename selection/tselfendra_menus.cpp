// Function menus of the selection form: the menus the description declares,
// filtered for the chosen vehicle, shown one at a time with the stack of
// the menus the user went through, the usage notes shown before an entry
// runs, the dispatch of a chosen entry, and the chooser of alternative
// systems.

#include "core/installedfile.h"
#include "selection/tselfendra.h"

#include "core/globals.h"
#include "core/runstate.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "services/techdata.h"
#include "services/tfunctionfolder.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "widgets/messageboxes.h"
#include "widgets/style_types.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/messageboxes.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"
#include "widgets/ttextedit.h"
#include "widgets/widgetlook.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTextCodec>

#include <algorithm>

namespace {

// A separator row of the function list is no entry.
constexpr int kSeparatorRole = Qt::UserRole + 1;
// A usage note is a short text; more than this is not read.
constexpr qint64 kMaxNoteBytes = 256 * 1024;

QString trText(const QString& italian)
{
    return TTranslator::getInstance()->getTranslation(italian);
}

QString trMenus(const char* italian)
{
    return trText(QString::fromUtf8(italian));
}

TCarDatabase& menuCar()
{
    return CommonArea->carDatabase;
}

// The number of an action: what is left when every occurrence of the
// keyword is removed, 0 when that is no number.
int actionNumber(const QString& action, const QLatin1String& keyword)
{
    QString rest = action;
    rest.remove(keyword);
    return rest.trimmed().toInt();
}

const QLatin1String kMenu("MENU");
const QLatin1String kHtml("HTML");
const QLatin1String kMenuPlant("PLANT");
const QLatin1String kSel("SEL");
const QLatin1String kRoad("ROAD");
const QLatin1String kFunction("FUNCTION");

int menuIndex(int menu)
{
    return qBound(0, menu, TSelFendraForm::kMaxMenus - 1);
}

} // namespace

// ---------------------------------------------------------------------------
// Filtering for the vehicle

bool TSelFendraForm::keepMenuEntry(const TFunctionMenuEntry& entry)
{
    const QString& action = entry.strAction;
    if (action.contains(kHtml))
        return blTechDataPresent && CheckPresenceHtml(actionNumber(action, kHtml));
    if (action.contains(kMenuPlant))
        return posPlantLst(actionNumber(action, kMenuPlant)) != -1;
    if (action.contains(kFunction))
        return existPlantInFunction(actionNumber(action, kFunction), nullptr, false) != -1;
    if (action.contains(kSel))
        return iPlantRowCount != 0;
    return true;
}

void TSelFendraForm::createFunctionMenu()
{
    QPointer<TMessageBox> wait = new TMessageBox(this, strImagesPath, 750, 450, scalefactory, -1, 0, true);
    wait->setObjectName(QStringLiteral("mbFunctionMenuWait"));
    wait->setCaption(trMenus("Attendere prego"));
    wait->setText(trMenus("Caricamento dati\nin corso..."), false);
    wait->moveCenterParentWidget(false);
    wait->init(true, true, true, true);
    wait->show();
    // Painted once; keys wait until the menus are built.
    wait->repaint();

    iFunctionMenuCount = iFunctionMenuCountCfg;
    for (int m = 0; m < iFunctionMenuCountCfg; ++m) {
        vFunctionMenu[m] = vFunctionMenuCfg[m];
        viFunctionMenuCount[m] = int(vFunctionMenu[m].size());
    }

    // One look per data file for all the entries that ask for it.
    QHash<int, int> lookups;
    pTechDataLookups = &lookups;
    int removed = 0;
    for (int m = 0; m < iFunctionMenuCountCfg; ++m) {
        QVector<TFunctionMenuEntry>& entries = vFunctionMenu[m];
        for (int i = 0; i < entries.size();) {
            if (keepMenuEntry(entries.at(i))) {
                ++i;
                continue;
            }
            entries.remove(i);
            ++removed;
        }
        viFunctionMenuCount[m] = int(entries.size());
    }
    pTechDataLookups = nullptr;

    // The files missing for the entries that asked for them, in one box:
    // the mechanic reads once what is not there, not a box per entry.
    QList<int> missing;
    for (auto it = lookups.cbegin(); it != lookups.cend(); ++it) {
        if (it.value() == techdata::Unreadable)
            missing << it.key();
    }
    std::sort(missing.begin(), missing.end());

    // Menus left empty go, with every MENU entry naming them; a menu that
    // thereby empties goes in the next pass. Every declared menu is looked
    // at for such entries.
    if (removed > 0) {
        QVector<bool> collected(iFunctionMenuCountCfg, false);
        for (;;) {
            QVector<int> pass;
            for (int m = 0; m < iFunctionMenuCountCfg; ++m) {
                if (viFunctionMenuCount[m] == 0 && !collected[m]) {
                    collected[m] = true;
                    pass << m;
                }
            }
            if (pass.isEmpty())
                break;
            for (int m = 0; m < iFunctionMenuCountCfg; ++m) {
                QVector<TFunctionMenuEntry>& entries = vFunctionMenu[m];
                for (int i = 0; i < entries.size();) {
                    const QString& action = entries.at(i).strAction;
                    const int n = action.contains(kMenu) ? actionNumber(action, kMenu) : 0;
                    if (n != 0 && pass.contains(n))
                        entries.remove(i);
                    else
                        ++i;
                }
                viFunctionMenuCount[m] = int(entries.size());
            }
            iFunctionMenuCount = qMax(0, iFunctionMenuCount - int(pass.size()));
        }
    }

    if (wait) {
        wait->hide();
        delete wait.data();
    }
    if (!missing.isEmpty())
        reportMissingTechData(missing);
}

bool TSelFendraForm::CheckPresenceHtml(int kind)
{
    if (!CommonArea || menuCar().iTechInfoRefB < 0)
        return false;
    const QString path = techdata::filePath(kind);
    if (path.isEmpty())
        return false;

    int lookup = -1;
    if (pTechDataLookups && pTechDataLookups->contains(kind))
        lookup = pTechDataLookups->value(kind);
    else
        lookup = techdata::findRecord(path, menuCar().strIdVettura);
    if (pTechDataLookups)
        pTechDataLookups->insert(kind, lookup);

    if (lookup == techdata::Unreadable) {
        // A menu build reports all the files it missed at its end.
        if (!pTechDataLookups)
            reportMissingTechData({kind});
        return false;
    }
    return lookup == techdata::Found;
}

void TSelFendraForm::reportMissingTechData(const QList<int>& kinds)
{
    static const char* const names[] = {"dati generali", "manutenzione ordinaria", "dati TPMS"};
    QStringList lines;
    for (const int kind : kinds)
        lines << trMenus(names[kind - 1]) + QStringLiteral(" (") + techdata::fileName(kind) + QLatin1Char(')');
    const QString text = kinds.size() == 1 ? trMenus("Manca il file dei dati tecnici:\n%1\nCONTATTARE SERVICE")
                                           : trMenus("Mancano i file dei dati tecnici:\n%1\nCONTATTARE SERVICE");
    auto box = messagebox::make(this, 450, 0, trMenus("ERRORE"), QString());
    box->setObjectName(QStringLiteral("mbTechDataMissing"));
    // One line a file: as written, not run together by the box's wrapping.
    box->setText(text.arg(lines.join(QLatin1Char('\n'))), true);
    static_cast<void>(messagebox::ask(std::move(box)));
}

// ---------------------------------------------------------------------------
// Showing a menu

int TSelFendraForm::setFunctionLst(int menu)
{
    iFunctionMenuSel = menu;
    const int m = menuIndex(menu);
    const QVector<TFunctionMenuEntry>& entries = vFunctionMenu[m];
    const int count = qMin(viFunctionMenuCount[m], int(entries.size()));
    if (count <= 0)
        return 0;

    lblSelectionType->setText(trMenus("Funzionalità"));
    lstbxSelectBoxFunction->clear();

    const QString pictures = strSubDirFiles + getDataDirectory() + QLatin1Char('/') + strImagesPath + QLatin1Char('/');
    const bool submenu = menu != 0;
    setListFont(lstbxSelectBoxFunction, submenu ? 16 : 18);
    QPalette pal = lstbxSelectBoxFunction->palette();
    QString background;
    if (submenu)
        background = QStringLiteral("backglist.png");
    else if (blSolvarOn)
        background = QStringLiteral("backgnlist.png");
    const QPixmap picture = background.isEmpty() ? QPixmap() : QPixmap::fromImage(installedfile::picture(pictures + background));
    if (!picture.isNull()) {
        pal.setBrush(QPalette::Base, QBrush(picture));
        pal.setBrush(QPalette::Window, QBrush(picture));
    } else {
        const QColor colour = widgetlook::style().colorBackground1;
        pal.setBrush(QPalette::Base, colour);
        pal.setBrush(QPalette::Window, colour);
    }
    lstbxSelectBoxFunction->setPalette(pal);

    const int plain = blSolvarOn ? 2 : 1;
    const QIcon mark(QPixmap::fromImage(installedfile::picture(pictures + QStringLiteral("markoklist.png"))));
    for (int i = 0; i < count; ++i) {
        const TFunctionMenuEntry& entry = entries.at(i);
        const QString caption = trText(entry.strCaption).toUpper();
        if (!submenu && i < count - plain) {
            auto* item = new QListWidgetItem(mark, caption);
            item->setData(Qt::UserRole, QStringLiteral("markoklist.png"));
            lstbxSelectBoxFunction->addItem(item);
            continue;
        }
        if (entry.strAction == kSel && blDgnSep) {
            auto* separator = new QListWidgetItem(QString());
            separator->setData(kSeparatorRole, true);
            lstbxSelectBoxFunction->addItem(separator);
        }
        lstbxSelectBoxFunction->addItem(caption);
    }

    // The menu comes in front of whatever the form showed: a list, or the
    // connector screen of a system a menu entry chose (Left or Escape there
    // goes back to the menu).
    connDC_ImageCar3d->hide();
    lblDC_Connessioni->hide();
    loDot1->hide();
    if (lstbxSelectBoxFunction->isHidden()) {
        lstbxSelectBoxHistory->hide();
        lstbxSelectBox->hide();
        lstbxSelectBoxFunction->show();
        lblSelectionInfo2->setText(QString());
    }
    lstbxSelectBoxFunction->setCurrentRow(0);
    // A menu refilled while the form is hidden or covered by the screen in
    // front (a language change behind the start form, or under the editor
    // opened over the menus) takes no keys: they belong to that screen.
    const auto* window = qobject_cast<const frmMainForm*>(parentWidget());
    const QGenericForm* front = window ? window->keyForm() : nullptr;
    if (isVisible() && (!front || front == this))
        lstbxSelectBoxFunction->setFocus();
    return count;
}

// ---------------------------------------------------------------------------
// Choosing an entry

void TSelFendraForm::pushMenu(int menu)
{
    // The stack holds kFunctionMenuStackSize menus; once full, a push
    // replaces the top entry.
    if (iSequenceFunction < kFunctionMenuStackSize - 1)
        ++iSequenceFunction;
    else
        iSequenceFunction = kFunctionMenuStackSize - 1;
    if (iSequenceFunction < 0)
        iSequenceFunction = 0;
    viSequenceFunction[iSequenceFunction] = menu;
}

bool TSelFendraForm::showUsageNote(int number)
{
    const QString path = strSubDirFiles + QStringLiteral("plugins/text/") + getLanguageIdAd()
        + QStringLiteral("/note/notauso") + QString::number(number) + QStringLiteral(".txt");
    QFile file(path);
    if (!installedfile::open(file))
        return false;
    const QByteArray bytes = file.read(kMaxNoteBytes);
    QString text;
    if (QTextCodec* codec = strCodecName.isEmpty() ? nullptr : QTextCodec::codecForName(strCodecName.toLatin1()))
        text = codec->toUnicode(bytes);
    else
        text = QString::fromLatin1(bytes);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));

    txtedRE_AreaReport->clear();
    QFont font = txtedRE_AreaReport->font();
    font.setPointSize(12);
    txtedRE_AreaReport->document()->setDefaultFont(font);
    // Shown as written: a note is text, not a page.
    txtedRE_AreaReport->setPlainText(text);
    txtedRE_AreaReport->show();
    txtedRE_AreaReport->setFocus();
    return true;
}

void TSelFendraForm::lstbxSelectBoxFunction_returnPressed(int row)
{
    resetFunction();
    if (row < 0 || row >= lstbxSelectBoxFunction->count())
        return;
    if (lstbxSelectBoxFunction->item(row)->data(kSeparatorRole).toBool())
        return;
    int index = 0;
    for (int r = 0; r < row; ++r) {
        if (!lstbxSelectBoxFunction->item(r)->data(kSeparatorRole).toBool())
            ++index;
    }
    const int menu = menuIndex(viSequenceFunction[qBound(0, iSequenceFunction, kFunctionMenuStackSize - 1)]);
    if (index >= qMin(viFunctionMenuCount[menu], int(vFunctionMenu[menu].size())))
        return;
    const TFunctionMenuEntry entry = vFunctionMenu[menu].at(index);

    iNoteNumber = entry.iNote;
    strMacroFunctionSel = trText(entry.strCaption);
    if (!blNoteShown && iNoteNumber != 0) {
        iNoteEntry = row;
        if (showUsageNote(iNoteNumber)) {
            blNoteShown = true;
            return;
        }
    }
    blNoteShown = false;

    const QString& action = entry.strAction;
    if (action.contains(kMenu)) {
        const int n = actionNumber(action, kMenu);
        if (n == 0 || setFunctionLst(n) == 0)
            return;
        pushMenu(n);
    } else if (action.contains(kHtml)) {
        static const char* const events[] = {"onSelfendrForm_launchInfoTecnDg", "onSelfendrForm_launchInfoTecnMn",
                                             "onSelfendrForm_launchInfoTecnTp"};
        const int k = actionNumber(action, kHtml);
        if (k >= 1 && k <= 3)
            executeAction(QStringLiteral("requestActionEventToMainFormTimed(%1,false);")
                              .arg(QLatin1String(events[k - 1])));
        // Nothing is pushed: the page opens over this menu and its closing
        // shows the form again as it was, with no step back that would pop
        // a second entry for this menu. Pushed, every page opened would cost
        // one more Left before the menu below.
    } else if (action.contains(kMenuPlant)) {
        const int p = actionNumber(action, kMenuPlant);
        iSimpleFunctionSel = p;
        blDiagnosiNormal = false;
        const int r = posPlantLst(p);
        if (r != -1) {
            iStep = 4;
            lstbxSelectBox_returnPressed(r, false, true);
        }
        pushMenu(iFunctionMenuSel);
    } else if (action.contains(kSel) || action.contains(kRoad)) {
        const bool road = !action.contains(kSel);
        iLastFunction = row;
        setPlantLst(false, lstbxSelectBox);
        iStep = 4;
        lstbxSelectBoxFunction->hide();
        lstbxSelectBox->show();
        lstbxSelectBox->setFocus();
        blFunctionPlantList = true;
        blDiagnosiNormal = true;
        blRoadTestRequested = road;
        pushMenu(iFunctionMenuSel);
    } else if (action.contains(kFunction)) {
        launchServiceFunction(actionNumber(action, kFunction));
        pushMenu(iFunctionMenuSel);
    } else {
        pushMenu(0);
    }
}

void TSelFendraForm::lstbxSelectBoxFunction_leftPressed()
{
    resetFunction();
    lblSelectionInfo2->setText(QString());
    if (iSequenceFunction > 0) {
        iSequenceFunction = qMin(iSequenceFunction - 1, kFunctionMenuStackSize - 1);
        setFunctionLst(viSequenceFunction[iSequenceFunction]);
        return;
    }
    lstbxSelectBoxFunction->clear();
    lstbxSelectBoxFunction->hide();
    blFunctionListActive = false;
    if (cRunMode == 1) {
        lstbxSelectBox->hide();
        lstbxSelectBoxHistory->show();
        lstbxSelectBoxHistory->setFocus();
        return;
    }
    lstbxSelectBox->show();
    lstbxSelectBox->setFocus();
    iStep = 4;
    lstbxSelectBox_leftPressed(0);
}

// ---------------------------------------------------------------------------
// Alternative systems

int TSelFendraForm::selectFunction(QString systems)
{
    if (!QFile::exists(TFunctionFolder::filePath(QStringLiteral("plantfunction.ini"))))
        return 0;
    QStringList entries;
    for (const QString& part : systems.mid(1).split(QLatin1Char(';'))) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (ok)
            entries << QString::number(n);
    }
    if (entries.isEmpty())
        return 0;
    const QList<QPair<int, int>> choices =
        TFunctionFolder::plantChoices(menuCar().iPlantCode, menuCar().strNumeroSistema, entries);
    if (choices.size() < 2)
        return 0;

    // The list sits in the form's frame: a form destroyed while it waits
    // takes it along, and nothing of it is touched after.
    auto box = std::make_unique<TSelectBox>(frmMainFrame, strImagesPath, scalefactory,
                                            descrizioneImpianto(menuCar().iPlantCode), 1);
    box->setObjectName(QStringLiteral("sbSelectFunction"));
    for (const auto& choice : choices)
        box->InserItem(descrizioneImpianto(choice.first));
    box->setSelected(0);
    box->moveCenterParentWidget(false);
    const std::optional<int> answer = messagebox::ask(std::move(box), this);
    if (!answer)
        return -1;
    const int row = *answer;
    if (row < 0 || row >= choices.size())
        return 0;
    menuCar().strNumeroSistema = QString::number(choices.at(row).second);
    return 1;
}
