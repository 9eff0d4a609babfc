/*
 * Keeps the shared vehicle record and the values derived from it, and turns raw error codes into
 * the texts shown to the user. A vehicle goes into carDatabase first; applyScanRequestRule then
 * derives scanCarDatabase from it, and comparing that with the null record tells whether a scan is
 * wanted. For error codes the order is the same: setupForSystem sets the three layout flags from
 * the record and the layout file, and getCodeError reads them for each error it formats.
 */
#include "shell/commonarea.h"

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/tparsestrings.h"
#include "widgets/widgetlook.h"

#include <QFileInfo>

TCommonAreaA* CommonArea = nullptr;

const TCarDatabase TCarDatabase::null;
const TUserDatabase TUserDatabase::null;

// QString's own == treats a null and an empty text as equal, so every text is compared twice, by
// content and by isNull. A new text field has to go into both lists; one left out would let
// scanRequested take a record that differs only there for the null record.
bool TCarDatabase::operator==(const TCarDatabase& o) const
{
    return iPlantRef == o.iPlantRef && iCarburante == o.iCarburante
        && strMarca == o.strMarca && strModello == o.strModello && strVersione == o.strVersione
        && iCarSelected == o.iCarSelected && strDbRelease == o.strDbRelease
        && strSchemeCode == o.strSchemeCode && strPartNumber == o.strPartNumber
        && strEcuText147 == o.strEcuText147
        && strEcuTitle1 == o.strEcuTitle1 && iPlantCode == o.iPlantCode
        && strEcuKey == o.strEcuKey && strEcuTitle2 == o.strEcuTitle2
        && strEcuText61 == o.strEcuText61 && strNumeroSistema == o.strNumeroSistema
        && strVariante == o.strVariante && strSettaggioMultiplexer == o.strSettaggioMultiplexer
        && strEcuText99 == o.strEcuText99 && strErrlist == o.strErrlist
        && strConnectorPosA == o.strConnectorPosA && strConnectorPosB == o.strConnectorPosB
        && strConnectorPlace == o.strConnectorPlace && strConnectorImage == o.strConnectorImage
        && iSystemSelected == o.iSystemSelected && strCavo == o.strCavo
        && strEcuCableType == o.strEcuCableType && strCableNote == o.strCableNote
        && strCategoria == o.strCategoria && strIdVettura == o.strIdVettura
        && iTechInfoRefA == o.iTechInfoRefA && iTechInfoRefB == o.iTechInfoRefB
        && blPlantSelection == o.blPlantSelection && blElectricalSchemes == o.blElectricalSchemes
        && blDiagnosis == o.blDiagnosis && blRoadTest == o.blRoadTest
        && iGuidedMeasureRef == o.iGuidedMeasureRef
        // A null text differs from an empty one, as the selection relies on.
        && strMarca.isNull() == o.strMarca.isNull() && strModello.isNull() == o.strModello.isNull()
        && strVersione.isNull() == o.strVersione.isNull() && strDbRelease.isNull() == o.strDbRelease.isNull()
        && strEcuTitle1.isNull() == o.strEcuTitle1.isNull() && strEcuKey.isNull() == o.strEcuKey.isNull()
        && strEcuTitle2.isNull() == o.strEcuTitle2.isNull() && strEcuText61.isNull() == o.strEcuText61.isNull()
        && strNumeroSistema.isNull() == o.strNumeroSistema.isNull()
        && strVariante.isNull() == o.strVariante.isNull()
        && strSettaggioMultiplexer.isNull() == o.strSettaggioMultiplexer.isNull()
        && strEcuText99.isNull() == o.strEcuText99.isNull() && strErrlist.isNull() == o.strErrlist.isNull()
        && strConnectorPosA.isNull() == o.strConnectorPosA.isNull()
        && strConnectorPosB.isNull() == o.strConnectorPosB.isNull()
        && strConnectorPlace.isNull() == o.strConnectorPlace.isNull()
        && strConnectorImage.isNull() == o.strConnectorImage.isNull()
        && strCavo.isNull() == o.strCavo.isNull() && strEcuCableType.isNull() == o.strEcuCableType.isNull()
        && strCableNote.isNull() == o.strCableNote.isNull() && strCategoria.isNull() == o.strCategoria.isNull()
        && strIdVettura.isNull() == o.strIdVettura.isNull()
        && strSchemeCode.isNull() == o.strSchemeCode.isNull()
        && strPartNumber.isNull() == o.strPartNumber.isNull()
        && strEcuText147.isNull() == o.strEcuText147.isNull();
}

TCommonAreaA::TCommonAreaA()
{
    carDatabase = TCarDatabase::null;
    userDatabase = TUserDatabase::null;
    pKvomThread = nullptr;
    scanCarDatabase = TCarDatabase::null;
    ecuScanList.clear();
    iEcuScanIndex = -1;
    // The array has no initialiser in the class, so without this loop its entries would be
    // indeterminate.
    for (int& code : tpmsParamCodes)
        code = 0;
    tpmsParamCodes[0] = -1;
    // The widgets draw with the style of the record that exists.
    widgetlook::setStyleSource(&styleSettings);
}

TCommonAreaA::~TCommonAreaA()
{
    // A record created later may have registered its own style settings; the check keeps the
    // deletion of an older record from taking them away.
    if (widgetlook::styleSource() == &styleSettings)
        widgetlook::setStyleSource(nullptr);
}

// The copy is a snapshot, so later changes to carDatabase don't reach it until this is called
// again. It can't equal the null record, because its variant holds at least the "@".
void TCommonAreaA::applyScanRequestRule()
{
    if (carDatabase.strVariante.startsWith(QLatin1Char('@')))
        scanCarDatabase = carDatabase;
    else
        scanCarDatabase = TCarDatabase::null;
}

// clear() leaves the texts null, as in a new record. The value and id lists, the wheel and the
// parameter codes are not touched here.
void TCommonAreaA::clearTpmsImport()
{
    blTpmsFlag = 0;
    blTpmReprogram = 0;
    strReportMarca.clear();
    strReportModello.clear();
    strReportVersione.clear();
    strTpmsIdFrontRight.clear();
    strTpmsIdRearRight.clear();
    strTpmsIdRearLeft.clear();
    strTpmsIdFrontLeft.clear();
    strTpmsIdSistema.clear();
    strTpmsDataOra.clear();
}

void TCommonAreaA::setupEobd(const QString& eobdConfigPath)
{
    // Start from the null record, so that nothing of the vehicle selected before remains in the
    // fields that the section doesn't supply.
    carDatabase = TCarDatabase::null;
    TIniFiles ini(eobdConfigPath, false);
    const QString section = QStringLiteral("eobd");
    carDatabase.strNumeroSistema = ini.GetStringValue(section, QStringLiteral("numero_sistema"), QStringLiteral("100"));
    carDatabase.strVariante = ini.GetStringValue(section, QStringLiteral("variante"), QStringLiteral("-"));
    carDatabase.strSettaggioMultiplexer = ini.GetStringValue(section, QStringLiteral("settaggio_multiplexer"),
                                                             QStringLiteral("000F00100000"));
    carDatabase.strErrlist = ini.GetStringValue(section, QStringLiteral("errlist"), QStringLiteral("0"));
    carDatabase.iPlantCode = ini.GetIntegerValue(section, QStringLiteral("plant_description"), 10, 0);
    // Has to follow the reading of the variant, which decides the request. The default "-" clears
    // an earlier request; a configured variant beginning with "@" makes one.
    applyScanRequestRule();
    iEcuScanIndex = -1;
    ecuScanList.clear();
    carDatabase.iCarSelected = 0;
}

// --- error-code layout ----------------------------------------------------

namespace {

// Whether one of the entries "1".."count" of the section equals the value.
bool layoutSectionHas(const TIniFiles& ini, const QString& section, int value)
{
    // Keys are counted from 1 and the count is included: with count 2 the keys "1" and "2" are
    // read and a key "3" is ignored. A count of zero or less finds nothing.
    const int count = ini.GetIntegerValue(section, QStringLiteral("count"), 10, 0);
    for (int i = 1; i <= count; ++i) {
        if (ini.GetIntegerValue(section, QString::number(i), 10, 0) == value)
            return true;
    }
    return false;
}

// The classes are the letter's index in getCodeError's table times four: 4 is index 1 (C), 8 is 2
// (B), 12 is 3 (U). Any other value, not just 0, gives P.
QString classLetter(int letterClass)
{
    switch (letterClass) {
    case 4: return QStringLiteral("C");
    case 8: return QStringLiteral("B");
    case 12: return QStringLiteral("U");
    default: return QStringLiteral("P");
    }
}

// P0, P2, C0, C3, B0, B3, U0, U3 and P3400..P3FFF have SAE-wide texts.
bool isSaeGeneric(int code)
{
    // Bits 15 and 14 hold the letter and bits 13 and 12 the first digit, so 0x7 is C3 and 0xB is
    // B3. Under P3 the lower twelve bits decide: 0x3400 is generic, 0x33FF is not.
    const int head = (code >> 12) & 0xF;
    switch (head) {
    case 0x0: case 0x2: case 0x4: case 0x7: case 0x8: case 0xB: case 0xC: case 0xF:
        return true;
    case 0x3:
        return (code & 0xFFF) >= 0x400;
    default:
        return false;
    }
}

// Pads with zeros but never shortens: 0x1A with 4 digits gives "001A", while a larger value keeps
// all its digits. Callers therefore mask the code first.
QString hexText(unsigned int value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

} // namespace

const QList<int>& TCommonAreaA::TErrorSettingCode::builtInNoSaeLists()
{
    static const QList<int> lists = {2, 10, 13, 15, 22, 26, 27, 31, 32, 44, 47, 84, 88};
    return lists;
}

QString TCommonAreaA::TErrorSettingCode::layoutFile()
{
    return strSubDirFiles + QStringLiteral("plugins/text/sys_sae.ini");
}

void TCommonAreaA::TErrorSettingCode::getSettingCodeError(int errorListType, int systemNumber,
                                                          const QString& iniFile)
{
    const TIniFiles ini(iniFile, true);
    // Reset all three flags, as the object is reused from system to system. From here on blSae is
    // only ever turned off, so a single matching section is enough to drop the SAE form.
    blShift = 0;
    blSae = 1;
    blThreeByte = 0;
    if (layoutSectionHas(ini, QStringLiteral("sys_nosae"), systemNumber))
        blSae = 0;
    if (layoutSectionHas(ini, QStringLiteral("errlist_shift"), errorListType))
        blShift = 1;
    if (layoutSectionHas(ini, QStringLiteral("errlist_trebyte"), errorListType)) {
        blSae = 0;
        blThreeByte = 1;
    }
    const QString noSae = QStringLiteral("errlist_nosae");
    // The file's list replaces the built-in one and isn't added to it: with a count of 1 or more,
    // a type found only in the built-in list keeps the SAE form.
    if (ini.GetIntegerValue(noSae, QStringLiteral("count"), 10, 0) < 1) {
        if (builtInNoSaeLists().contains(errorListType))
            blSae = 0;
    } else if (layoutSectionHas(ini, noSae, errorListType)) {
        blSae = 0;
    }
}

bool TCommonAreaA::TErrorSettingCode::setupForSystem(const TCarDatabase& car, const QString& iniFile)
{
    if (!QFileInfo(iniFile).isFile())
        return false;
    // Blanks inside the error-list type go too, so "1 3" is read as 13, whereas the system number
    // is only trimmed. Text that isn't a number becomes 0 and is looked up as 0.
    QString errlist = car.strErrlist;
    errlist.remove(QLatin1Char(' '));
    getSettingCodeError(errlist.toInt(), car.strNumeroSistema.trimmed().toInt(), iniFile);
    return true;
}

void TCommonAreaA::TErrorSettingCode::getCodeError(const TerroriA& error, TParseErrors* saeCatalogue,
                                                   TParseErrors* systemCatalogue, QString& description,
                                                   QString& descriptionCopy, QString& codeText,
                                                   QString& kindText, QString& altCodeText,
                                                   QString& fullCodeText) const
{
    // Leave before the cast to unsigned, which would turn a negative code into a very large one.
    if (error.code < 0)
        return;
    const bool raw = error.codeLength != 0;
    const unsigned int code = static_cast<unsigned int>(error.code);
    // A missing catalogue counts as one without the text, so either pointer may be null.
    const auto lookup = [](TParseErrors* catalogue, unsigned int c) {
        return catalogue ? catalogue->getShortDescription(c).trimmed() : QString();
    };

    // Raw codes are looked up whole, before any shift, and in the system catalogue alone.
    if (raw) {
        codeText = hexText(code & 0xFFFFFF, 6);
        description = lookup(systemCatalogue, code);
        // For 0x4A1234 codeText is "4A1234". With blShift v is 0x4A12, whose top two bits are 1,
        // giving "C0A12"; without it v is 0x1234, giving "P1234". The 16-bit mask keeps v >> 14
        // within the four letters.
        const unsigned int v = blShift ? (code >> 8) & 0xFFFF : code & 0xFFFF;
        if (blSae) {
            static const char* const letters[4] = {"P", "C", "B", "U"};
            altCodeText = QLatin1String(letters[v >> 14]) + hexText(v & 0x3FFF, 4);
        } else {
            altCodeText = hexText(v, 4);
        }
    } else {
        // The system's own text wins over the SAE one, which is tried only for generic codes. The
        // letter comes from letterClass and the digits from the low 14 bits: 0x4035 with class 4
        // gives "C0035".
        description = lookup(systemCatalogue, code);
        if (description.isEmpty() && isSaeGeneric(error.code))
            description = lookup(saeCatalogue, code);
        codeText = classLetter(error.letterClass) + hexText(code & 0x3FFF, 4);
    }
    // The prefix goes on codeText alone: status2 0x1A turns "P0301" into "1A P0301". For a raw
    // code shown in its short form it survives only in fullCodeText.
    if (error.status2 != 0)
        codeText = hexText(error.status2, 2) + QLatin1Char(' ') + codeText;

    // The code the user will see stands in for a missing description; for
    // a standard code that is codeText, which the caller's altCodeText (not
    // set by this call) would not match.
    const bool showsAlt = raw && !blThreeByte;
    // A found text is trimmed, so a leading space occurs only where the code replaces a missing
    // description.
    if (!description.isEmpty())
        description = description.trimmed();
    else
        description = QLatin1Char(' ') + (showsAlt ? altCodeText : codeText);

    // Save the full form before codeText is overwritten by the short one.
    fullCodeText = codeText;
    if (showsAlt)
        codeText = altCodeText;
    descriptionCopy = description;
    // Any other status leaves kindText as the caller set it.
    switch (error.status1) {
    case 0: case 2: kindText = QStringLiteral("ATT"); break;
    case 1: kindText = QStringLiteral("MEM"); break;
    case 3: kindText = QStringLiteral("FREEZE"); break;
    case 4: kindText = QStringLiteral("NVE"); break;
    default: break;
    }
}
// --- end of error-code layout ----------------------------------------------
