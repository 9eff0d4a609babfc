#include "shell/commonarea.h"

#include "core/tinifiles.h"
#include "widgets/widgetlook.h"

TCommonAreaA* CommonArea = nullptr;

const TCarDatabase TCarDatabase::null;
const TUserDatabase TUserDatabase::null;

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
    for (int& code : tpmsParamCodes)
        code = 0;
    tpmsParamCodes[0] = -1;
    // The widgets draw with the style of the record that exists.
    widgetlook::setStyleSource(&styleSettings);
}

TCommonAreaA::~TCommonAreaA()
{
    if (widgetlook::styleSource() == &styleSettings)
        widgetlook::setStyleSource(nullptr);
}

void TCommonAreaA::applyScanRequestRule()
{
    if (carDatabase.strVariante.startsWith(QLatin1Char('@')))
        scanCarDatabase = carDatabase;
    else
        scanCarDatabase = TCarDatabase::null;
}

void TCommonAreaA::setupEobd(const QString& eobdConfigPath)
{
    carDatabase = TCarDatabase::null;
    TIniFiles ini(eobdConfigPath, false);
    const QString section = QStringLiteral("eobd");
    carDatabase.strNumeroSistema = ini.GetStringValue(section, QStringLiteral("numero_sistema"), QStringLiteral("100"));
    carDatabase.strVariante = ini.GetStringValue(section, QStringLiteral("variante"), QStringLiteral("-"));
    carDatabase.strSettaggioMultiplexer = ini.GetStringValue(section, QStringLiteral("settaggio_multiplexer"),
                                                             QStringLiteral("000F00100000"));
    carDatabase.strErrlist = ini.GetStringValue(section, QStringLiteral("errlist"), QStringLiteral("0"));
    carDatabase.iPlantCode = ini.GetIntegerValue(section, QStringLiteral("plant_description"), 10, 0);
    applyScanRequestRule();
    iEcuScanIndex = -1;
    ecuScanList.clear();
    carDatabase.iCarSelected = 0;
}
