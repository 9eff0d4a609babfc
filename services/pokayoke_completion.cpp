// Completing the plan: each system becomes the list of its control units
// (one item per unit, part number and engine code) with the unit's database
// record, its note and its function page; the units and systems the function
// must pass over are marked, and the user is told about connector limits.
// selectDatabase makes one item the tester's current control unit.

#include "core/installedfile.h"
#include "services/pokayoke_types.h"

#include "core/globals.h"
#include "core/runstate.h"
#include "core/tinifiles.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "services/cablesettings.h"
#include "services/selectionlog.h"
#include "services/tfunctionfolder.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "shell/languagestate.h"

#include <QFile>
#include <QHash>
#include <QTextCodec>

#include <memory>
#include <optional>

#include <cstring>

namespace {

const int kMaintenanceFunction = 11;

// One completion reads the same notes, looks for the same archives and
// unpacks the same function page for many units: each is done once per
// completion (a large vehicle has a thousand units over a few dozen files).
struct TCompletionCache
{
    QHash<QString, bool> exists;
    QHash<QString, std::optional<QString>> notes;
    // The page of an archive, or null when it does not unpack.
    QHash<QString, std::shared_ptr<const TScanSimplePageA>> pages;
    // The archive found for a function and system, by unit system text.
    QHash<QPair<int, int>, QHash<QString, QString>> archives;
};
thread_local TCompletionCache* completionCache = nullptr;

// Makes a cache current for the thread while it lives.
class TCompletionScope
{
public:
    TCompletionScope() : m_previous(completionCache) { completionCache = &m_cache; }
    ~TCompletionScope() { completionCache = m_previous; }
    TCompletionScope(const TCompletionScope&) = delete;
    TCompletionScope& operator=(const TCompletionScope&) = delete;

private:
    TCompletionCache m_cache;
    TCompletionCache* m_previous;
};

bool fileExists(const QString& path)
{
    if (!completionCache)
        return QFile::exists(path);
    auto it = completionCache->exists.constFind(path);
    if (it == completionCache->exists.constEnd())
        it = completionCache->exists.insert(path, QFile::exists(path));
    return it.value();
}
const int kGenericSystem = 99;
const int kManualUnitsLastSystem = 21;

// Functions that run only over the standard diagnosis cable.
bool isCableCheckFunction(int function)
{
    return function == 12 || function == 15;
}

// The vehicle error search and erasing reach some systems through other
// system numbers.
bool isVehicleErrorMacro()
{
    const QString macro = TFunctionSettings::current().macroFunctionSel;
    return macro == QLatin1String("RICERCA ERRORI VEICOLO") || macro == QLatin1String("CANCELLAZIONE ERRORI VEICOLO");
}

// Impulsive systems the maintenance functions may still run.
bool isKeptImpulsive(const QString& system)
{
    return system == QLatin1String("88") || system == QLatin1String("117")
           || system == QLatin1String("349");
}

// Writes text and a terminating NUL into the record at offset.
void putText(TEcuItemA& record, int offset, const char* text)
{
    const size_t length = std::strlen(text);
    std::memcpy(record.data + offset, text, length);
    record.data[offset + length] = '\0';
}

// The system number after the two leading quotes of a unit name; strtol
// reading, 0 without digits.
int quotedSystemNumber(const QString& name)
{
    const QString rest = name.mid(2);
    int end = 0;
    while (end < rest.size() && rest.at(end).isDigit() && rest.at(end).unicode() < 128)
        ++end;
    return end == 0 ? 0 : rest.left(end).toInt();
}

QString unitLabel(const TEcuTypeA* entry)
{
    const QChar blank(QLatin1Char(' '));
    if (!entry->strName.startsWith(QLatin1String("\"\"")))
        return entry->strMaker + blank + entry->strName + blank + entry->strVersion
               + QStringLiteral(" (") + entry->strMotorCode + QLatin1Char(')');
    return entry->strMaker + blank + QGenericForm::nomePlant(quotedSystemNumber(entry->strName))
           + blank + entry->strVersion + blank + entry->strMotorCode + blank
           + entry->strPartNumber + blank + entry->strMotorType;
}

// Appends the item unless an equal one is there already.
void appendUnique(TScanEcuList* units, TScanEcuItem* item)
{
    if (units->find(item) >= 0)
        delete item;
    else
        units->append(item);
}

// The note of the unit, read whole, line feeds as blanks, decoded with the
// language's codec when it has one. Names that cannot be a plain file name
// count as a missing note.
bool readNoteFile(const QString& name, QString* text)
{
    const TFunctionSettings settings = TFunctionSettings::current();
    QFile file(settings.subDirFiles + QStringLiteral("plugins/text/") + settings.languageIdAd
               + QStringLiteral("/note/") + name + QStringLiteral(".txt"));
    if (!installedfile::open(file))
        return false;
    if (name == QLatin1String("NOTA1"))
        nota1_loaded = true;
    QByteArray bytes = file.readAll();
    bytes.replace('\n', ' ');
    QTextCodec* codec = TLanguageState::codecForName(settings.codecName);
    *text = codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes);
    return true;
}

bool readNote(const QString& name, QString* text)
{
    if (name.isEmpty() || name == QLatin1String("NOTA23") || !isSafeDataName(name))
        return false;
    if (!completionCache)
        return readNoteFile(name, text);
    auto it = completionCache->notes.constFind(name);
    if (it == completionCache->notes.constEnd()) {
        QString read;
        it = completionCache->notes.insert(name, readNoteFile(name, &read) ? std::optional<QString>(read)
                                                                          : std::nullopt);
    }
    if (!it.value())
        return false;
    *text = *it.value();
    return true;
}

// Digits only: anything else cannot be part of an archive name.
bool isDecimalText(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

void readActivations(const TIniFiles& ini, const QString& section, TScanOwningList<TspAttivaA>& list)
{
    QStringList entries;
    ini.readAllKey(section, &entries);
    for (const QString& entry : std::as_const(entries)) {
        const int equals = entry.indexOf(QLatin1Char('='));
        const QString key = entry.left(equals);
        bool ok = false;
        const int code = key.toInt(&ok, 10);
        if (!ok)
            continue;
        auto* activation = new TspAttivaA;
        activation->iActivationCode = code;
        activation->blEnabled = stringToBool(equals < 0 ? QString() : entry.mid(equals + 1), false);
        list.append(activation);
    }
}

// The function page of an archive, read from its unpacked "tipo.ini" in
// memory; null when the archive does not unpack.
std::shared_ptr<const TScanSimplePageA> readSimplePage(const QString& archive)
{
    QByteArray scrambled;
    {
        QFile file(archive);
        if (!installedfile::open(file))
            return nullptr;
        scrambled = file.readAll();
    }
    QByteArray plain;
    if (!uncompressCryptedData(scrambled, &plain, crypt_constants::contentMaskA))
        return nullptr;
    auto page = std::make_shared<TScanSimplePageA>();
    page->strArchive = archive;
    TIniFiles ini(true);
    ini.LoadFromData(plain);
    page->strImmagine = ini.GetStringValue(QStringLiteral("immagine"), QStringLiteral("nome"), QString());
    page->iTipoFunction = ini.GetIntegerValue(QStringLiteral("configuration"), QStringLiteral("tipo_function"), 10, 0);
    page->blFastTimePreAtt =
        ini.GetBooleanValue(QStringLiteral("configuration"), QStringLiteral("fast_time_pre_att"), true);
    readActivations(ini, QStringLiteral("attivazioni"), page->lstAttivazioni);
    readActivations(ini, QStringLiteral("attivazioni_adv"), page->lstAttivazioniAdv);
    return page;
}

void copyActivations(const TScanOwningList<TspAttivaA>& from, TScanOwningList<TspAttivaA>& to)
{
    for (const TspAttivaA* entry : from)
        to.append(new TspAttivaA(*entry));
}

// Every unit gets a page of its own: the run files answers into it.
TScanSimplePageA* copyPage(const TScanSimplePageA& page)
{
    auto* copy = new TScanSimplePageA;
    copy->strArchive = page.strArchive;
    copy->iTipoFunction = page.iTipoFunction;
    copy->blFastTimePreAtt = page.blFastTimePreAtt;
    copy->strImmagine = page.strImmagine;
    copyActivations(page.lstAttivazioni, copy->lstAttivazioni);
    copyActivations(page.lstAttivazioniAdv, copy->lstAttivazioniAdv);
    return copy;
}

} // namespace

// ---------------------------------------------------------------- plant

void TScanPlantType::completeSelection(TDbAdEngine* engine)
{
    if (blSkip)
        return;
    // A system the engine cannot select would list the units of the system
    // selected before it.
    if (!engine || plantRec.iIndex < 0 || !engine->selectPlant((unsigned long)plantRec.iIndex)) {
        strPlantCable.clear();
        return;
    }
    engine->setModeEcuList(false);

    TEcuList* list = nullptr;
    if (plantNumber() == kGenericSystem) {
        const QString generic = TFunctionSettings::current().functionFile(QStringLiteral("gen.ini"));
        if (QFile::exists(generic)) {
            const QStringList names = TFunctionFolder::readTextList(generic, QStringLiteral("generic"));
            list = engine->getEcuList(true, true, &names);
        } else {
            const QStringList none;
            list = engine->getEcuList(true, false, &none);
        }
    } else {
        list = engine->getEcuList(true, false, nullptr);
    }

    // A unit is paired with its own part numbers only, and a part number
    // with its own engine codes, as the control-unit choice offers them.
    const int units = list ? list->count() : 0;
    for (int i = 0; i < units; ++i) {
        const TEcuTypeA* entry = list->at(i);
        if (entry->lRecord == -1)
            continue;
        const QString label = unitLabel(entry);
        auto makeItem = [&](int partNumber, int motorCode) {
            auto* item = new TScanEcuItem;
            item->pPlant = this;
            item->iEcuIndex = i;
            item->iPartNumberIndex = partNumber;
            item->iMotorCodeIndex = motorCode;
            item->strEcuDescription = label;
            if (entry->blHasPartNumbers)
                item->strEcuPartNumber = engine->ecuEntry(TDbAdEngine::ecuPartNumbers, partNumber)->strPartNumber;
            if (entry->blHasPartNumbers && entry->blHasMotorCodes)
                item->strEcuMotorCode = engine->ecuEntry(TDbAdEngine::ecuMotorCodes, motorCode)->strMotorType;
            appendUnique(pEcuList, item);
        };
        if (!entry->blHasPartNumbers) {
            makeItem(0, 0);
            continue;
        }
        for (const int j : engine->childRows(TDbAdEngine::ecuPartNumbers, i)) {
            if (!entry->blHasMotorCodes) {
                makeItem(j, 0);
                continue;
            }
            for (const int m : engine->childRows(TDbAdEngine::ecuMotorCodes, j))
                makeItem(j, m);
        }
    }

    if (plantNumber() == kManualUnitsLastSystem)
        pEcuList->moveToEnd([](const TScanEcuItem* unit) {
            return unit->strEcuDescription.contains(QLatin1String("manual"), Qt::CaseInsensitive);
        });

    for (TScanEcuItem* unit : *pEcuList) {
        int row = 0;
        // A unit the engine cannot select keeps an empty record rather than
        // the one of the unit selected before it.
        if (engine->selectEcu((unsigned long)unit->iEcuIndex, (unsigned long)unit->iPartNumberIndex,
                              (unsigned long)unit->iMotorCodeIndex, row))
            engine->getAdDataRecord(unit->ecuRecord);

        const QString system = unit->systemNumberText();
        if (system == QLatin1String("601") || system == QLatin1String("628")) {
            putText(unit->ecuRecord, 76, "489");
            unit->ecuRecord.data[81] = '\0';
        }
        if (isVehicleErrorMacro()) {
            const char* replacement = nullptr;
            if (system == QLatin1String("88"))
                replacement = "1925";
            else if (system == QLatin1String("117"))
                replacement = "1926";
            else if (system == QLatin1String("349"))
                replacement = "1929";
            if (replacement) {
                std::memcpy(unit->ecuRecord.data + 76, replacement, 4);
                unit->ecuRecord.data[80] = '\0';
                unit->ecuRecord.data[81] = '\0';
                putText(unit->ecuRecord, 14, "125");
            }
        }
        if (unit->ecuDataAsString().contains(QLatin1String("eobd"), Qt::CaseInsensitive))
            unit->strForcedEcuData = translated("gestione motore/controllo emissioni");

        QString note;
        if (readNote(unit->ecuRecord.text(261, 16).trimmed(), &note))
            unit->lstNotes.append(note);
    }

    strPlantCable = engine->getCable((unsigned long)plantRec.iIndex);
}

// ---------------------------------------------------------------- plan

void TScanPlantList::completeSelection()
{
    const TCompletionScope cache;
    pCurrentEcu = nullptr;
    pCurrentPlant = nullptr;
    // One table per completion: completing the plan again must not ask
    // every confirmation twice.
    lstPlantMessages.clear();
    loadPlantMessagges();
    QString cable;

    const TFunctionSettings settings = TFunctionSettings::current();
    const QStringList impulsive = TFunctionFolder::readTextList(settings.functionFile(QStringLiteral("impulsive.ini")),
                                                                QStringLiteral("sys"));
    const bool cableCheck = isCableCheckFunction(iFunction);
    const bool truckProduct = settings.subDirFilesProduct.startsWith(QLatin1String("camion"));

    for (TScanPlantType* plant : std::as_const(items)) {
        plant->blSkip = false;
        plant->completeSelection(pDbAdEngine);
        if (!plant->strPlantCable.isEmpty() && cableCheck) {
            plant->blSkip = true;
            if (cable.isEmpty())
                cable = plant->strPlantCable;
        }
        for (TScanEcuItem* unit : *plant->pEcuList) {
            const QString system = unit->systemNumberText();
            if (impulsive.contains(system)) {
                if (isVehicleErrorMacro() || !isKeptImpulsive(system)) {
                    unit->iResult = erSkipImpulsive;
                    unit->blSkip = true;
                }
            } else if (cableCheck) {
                if (system == QLatin1String("299")) {
                    unit->iResult = erSkip;
                    unit->blSkip = true;
                    continue;
                }
                if (unit->isManualProcedure()) {
                    unit->iResult = erSkipManualProcedure;
                    unit->blSkip = true;
                    continue;
                }
                if (unit->ecuRecord.text(197, 16) != QLatin1String("641") && !truckProduct) {
                    unit->iResult = erSkipCable;
                    unit->blSkip = true;
                }
            }
            unit->loadSimplePage(findFunctionArchive(iFunction, plant->plantNumber(), system));
        }
    }

    if (!cable.isEmpty()) {
        if (cable == QLatin1String("#2"))
            showMessage(translated(
                "Su alcuni veicoli prodotti ta il 2000 e il 2003, sono presenti 2 differenti "
                "connettori diagnosi, in questo caso collegandosi al connettore EOBD 16 pin, sara "
                "possibile diagnosticare solo con la centralina motore. Per diagnosticare gli altri "
                "impianti, utilizzare la Diagnosi Impianti Veicolo"),
                kMessageQuestion);
        else
            showMessage(translated(
                "Le funzioni Ricerca Errori Veicolo e Cancellazione Errori Veicolo possono essere "
                "effettuate solo su vetture con connettore EOBD 16 pin! Per le vetture con altri "
                "connettori diagnosi, utilizzare la Diagnosi Impianti Veicolo"),
                kMessageQuestion);
    }
    if (iFunction == kMaintenanceFunction)
        showMessage(translated("Verificare di aver eseguite tutte le operazioni di manutenzione "
                               "relative alla percorrezza del veicolo"),
                    kMessageNotice);
}

void TScanPlantList::completeSelectionRicercaEcu()
{
    const TCompletionScope cache;
    pCurrentEcu = nullptr;
    pCurrentPlant = nullptr;
    for (TScanPlantType* plant : std::as_const(items)) {
        plant->blSkip = false;
        for (TScanEcuItem* unit : *plant->pEcuList)
            unit->loadSimplePage(
                findFunctionArchive(iFunction, plant->plantNumber(), unit->systemNumberText()));
    }
}

QString TScanPlantList::findFunctionArchive(int function, int plant, const QString& systemNumber)
{
    if (completionCache) {
        QHash<QString, QString>& found = completionCache->archives[qMakePair(function, plant)];
        auto it = found.constFind(systemNumber);
        if (it != found.constEnd())
            return it.value();
        TCompletionCache* const cache = completionCache;
        // Looked up once without the cache, then remembered.
        completionCache = nullptr;
        const QString archive = findFunctionArchive(function, plant, systemNumber);
        completionCache = cache;
        if (!archive.isEmpty())
            cache->exists.insert(archive, true);
        found.insert(systemNumber, archive);
        return archive;
    }
    const TFunctionSettings settings = TFunctionSettings::current();
    const QString base = settings.subDirFiles + QStringLiteral("plugins/diagnosi/") + settings.subDirFilesProduct
                         + QStringLiteral("/tiposp") + settings.dirDbProduct;
    QStringList candidates;
    // The unit's system number enters a file name only as a plain number.
    if (isDecimalText(systemNumber))
        candidates << base
                          + QStringLiteral("/function%1_%2_%3.zip")
                                .arg(function)
                                .arg(plant)
                                .arg(systemNumber.toLongLong());
    candidates << base + QStringLiteral("/function%1_%2.zip").arg(function).arg(plant)
               << base + QStringLiteral("/function%1.zip").arg(function);
    for (const QString& candidate : std::as_const(candidates)) {
        if (fileExists(candidate))
            return candidate;
    }
    return QString();
}

// ---------------------------------------------------------------- page

void TScanEcuItem::loadSimplePage(const QString& archive)
{
    if (archive.isEmpty() || !fileExists(archive))
        return;
    std::shared_ptr<const TScanSimplePageA> page;
    if (completionCache) {
        auto it = completionCache->pages.constFind(archive);
        if (it == completionCache->pages.constEnd())
            it = completionCache->pages.insert(archive, readSimplePage(archive));
        page = it.value();
    } else {
        page = readSimplePage(archive);
    }
    if (!page)
        return;
    delete pSimplePage;
    pSimplePage = copyPage(*page);
}

// ---------------------------------------------------------------- selection

void TScanPlantList::selectDatabase(TScanEcuItem* item)
{
    if (item)
        pCurrentEcu = item;
    item = pCurrentEcu;
    if (!item || !CommonArea)
        return;
    const TEcuItemA& r = item->ecuRecord;
    TCarDatabase& car = CommonArea->carDatabase;
    car.strEcuKey = r.text(0, 14);
    car.strEcuTitle2 = r.text(30, 16);
    car.strPartNumber = r.text(46, 15);
    car.strEcuText99 = r.text(99, 7);
    car.strDbRelease = r.text(181, 16);
    car.blDiagnosis = 1;
    car.strSettaggioMultiplexer = r.text(83, 16);

    // A custom cable names its multiplexer setting through the catalogue
    // entry that the record's second setting character picks; without the
    // catalogue or the entry the record's own setting stands.
    QString settings = strSubDirFiles + QStringLiteral("adcable.ini");
    if (!QFile::exists(settings))
        settings = QStringLiteral("./adcable.ini");
    const QString cableType = readCableType(settings, cableSettingsSection(QString()));
    const char pick = r.data[84];
    if (cableType != QLatin1String("standard") && pick >= '1' && pick <= '9'
        && isSafeDataName(cableType)) {
        const QString catalogue = strSubDirFiles + QStringLiteral("plugins/text/") + cableType
                                  + QStringLiteral(".zip");
        const QString copy = uniqueTempCopyPath(QStringLiteral("cable.ini"));
        if (QFile::exists(catalogue) && uncompressCryptedFile(catalogue, copy, crypt_constants::contentMaskA)) {
            QString text;
            {
                TParseStrings cables(copy, false, 16, false);
                text = cables.getShortDescription(pick - '0');
            }
            if (!text.isEmpty())
                car.strSettaggioMultiplexer = text;
        }
        if (QFile::exists(copy) && !QFile::remove(copy))
            qCWarning(lcSelection, "the cable catalogue copy %s cannot be removed", qPrintable(copy));
    }

    car.strEcuText61 = r.text(61, 15);
    car.strNumeroSistema = r.text(76, 5);
    car.strVariante = r.text(81, 2);
    car.strErrlist = r.text(106, 3);
    car.strConnectorPosA = r.text(109, 3);
    car.strConnectorPosB = r.text(112, 3);
    car.strConnectorPlace = r.text(115, 16);
    car.strConnectorImage = r.text(131, 16);
    car.strEcuText147 = r.text(147, 16);
    car.strCavo = r.text(197, 16);
    car.strEcuCableType = r.text(213, 16);
    car.strCableNote = r.text(245, 16);
    if (item->pPlant)
        car.iPlantCode = item->pPlant->plantNumber();
    CommonArea->applyScanRequestRule();
}
