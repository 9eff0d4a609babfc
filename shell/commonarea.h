#pragma once
// The record of shared state that every screen of the tester reads and writes:
// the selected vehicle, the customer, the module thread of the running
// diagnosis, the usage logger, the current style and a few work areas.
// One instance lives behind the global CommonArea; it is created by the first
// base widget and deleted by the main window.

#include "link/kvomtypes.h"
#include "widgets/style_types.h"

#include <QList>
#include <QString>
#include <QStringList>

class kvomThread;
class TParseErrors;
class TTavixLogger;
class TServiceFunctionRun;

// One vehicle and one of its systems (control units).
class TCarDatabase
{
public:
    TCarDatabase() = default;
    TCarDatabase(const TCarDatabase&) = default;
    TCarDatabase& operator=(const TCarDatabase&) = default;

    bool operator==(const TCarDatabase& other) const;
    bool operator!=(const TCarDatabase& other) const { return !(*this == other); }

    // A record in its default state; assigning it clears a record.
    static const TCarDatabase null;

    int iPlantRef = -1;
    int iCarburante = -1;
    QString strMarca;
    QString strModello;
    QString strVersione;
    int iCarSelected = 0;
    QString strDbRelease;
    QString strSchemeCode;               // scheme bytes 169-174 of the chosen unit's wiring scheme
    QString strEcuTitle1;
    int iPlantCode = -1;
    QString strEcuKey;
    QString strEcuTitle2;
    QString strPartNumber;               // control-unit record bytes 46-60
    QString strEcuText61;
    QString strNumeroSistema;
    QString strVariante;
    QString strSettaggioMultiplexer;
    QString strEcuText99;
    QString strErrlist;
    QString strConnectorPosA;
    QString strConnectorPosB;
    QString strConnectorPlace;
    QString strEcuText147;               // control-unit record bytes 147-162
    QString strConnectorImage;
    int iSystemSelected = 0;
    QString strCavo;
    QString strEcuCableType;
    QString strCableNote;
    QString strCategoria;
    QString strIdVettura;
    int iTechInfoRefA = -1;
    int iTechInfoRefB = -1;
    unsigned char blPlantSelection = 0;
    unsigned char blElectricalSchemes = 0;
    unsigned char blDiagnosis = 0;
    unsigned char blRoadTest = 0;
    int iGuidedMeasureRef = -1;
};

// The customer and the customer's vehicle.
class TUserDatabase
{
public:
    TUserDatabase() = default;
    TUserDatabase(const TUserDatabase&) = default;
    TUserDatabase& operator=(const TUserDatabase&) = default;

    static const TUserDatabase null;

    QString strNome;
    QString strCognome;
    QString strCarId;
    QString strCarMarca;
    QString strCarModello;
    QString strCarVersione;
    int iCarCarburante = -1;
    QString strCarReportText;
};

class TCommonAreaA
{
public:
    // --- error-code layout ---------------------------------------------
    // How the error codes of the current system are shown and described;
    // set up per system from the code-layout file, then asked for every
    // error shown or written into a report.
    class TErrorSettingCode
    {
    public:
        // Error-list types shown without SAE form when the layout file names
        // none of its own.
        static const QList<int>& builtInNoSaeLists();
        // strSubDirFiles + "plugins/text/sys_sae.ini".
        static QString layoutFile();

        // Sets the three flags for one system from the layout file; a
        // missing file or section reads as empty.
        void getSettingCodeError(int errorListType, int systemNumber, const QString& iniFile);
        // The callers' setup for the selected system: error-list type
        // (blanks stripped) and system number of the record, read as
        // decimals; only when the layout file exists, else the flags keep
        // their values. Answers whether the file was read.
        bool setupForSystem(const TCarDatabase& car, const QString& iniFile = layoutFile());
        // Formats one error into the six texts; texts it does not set keep
        // what the caller put in them, and a negative code changes nothing.
        void getCodeError(const TerroriA& error, TParseErrors* saeCatalogue, TParseErrors* systemCatalogue,
                          QString& description, QString& descriptionCopy, QString& codeText, QString& kindText,
                          QString& altCodeText, QString& fullCodeText) const;

        unsigned char blShift = 0;      // three-byte code reduced to its upper two bytes
        unsigned char blSae = 0;        // shown in SAE form
        unsigned char blThreeByte = 0;  // shown with all three bytes
    };
    // --- end of error-code layout ----------------------------------------

    TCommonAreaA();
    ~TCommonAreaA();
    TCommonAreaA(const TCommonAreaA&) = delete;
    TCommonAreaA& operator=(const TCommonAreaA&) = delete;

    // Whoever puts a system into carDatabase calls this next: a variant that
    // begins with "@" asks for a control-unit scan before the diagnosis, so
    // the vehicle is copied into scanCarDatabase; any other clears the request.
    void applyScanRequestRule();
    // A scan is asked while scanCarDatabase differs from the null record.
    bool scanRequested() const { return scanCarDatabase != TCarDatabase::null; }

    // The generic EOBD system in place of the selected vehicle, from section
    // "eobd" of eobdconfig.ini (path given, normally strSubDirFiles +
    // "eobdconfig.ini"); missing keys give the generic system 100.
    void setupEobd(const QString& eobdConfigPath);

    // The TPMS import's vehicle, sensor ids and mark belong to the one
    // diagnosis the import starts: they go when it ends, and before any
    // other choice of a vehicle.
    void clearTpmsImport();

    unsigned char blCustomerSelected = 0;
    unsigned char blCustomerCarInUse = 0;
    TCarDatabase carDatabase;
    TUserDatabase userDatabase;
    TCarDatabase scanCarDatabase;        // equal to TCarDatabase::null when no scan is asked
    int iEcuScanIndex = -1;
    kvomThread* pKvomThread = nullptr;   // not owned: the main window makes and deletes it
    QList<TEcuScanTypeA> ecuScanList;    // control units found by the last scan
    TTavixLogger* pLogger = nullptr;     // not owned
    TServiceFunctionRun* pFunctionThread = nullptr; // not owned: the running service function
    tStyleSettings styleSettings;
    TErrorSettingCode errorSettingCode;
    int tpmsParamCodes[36];
    QStringList tpmsValueList;
    QStringList tpmsIdList;
    QString strTpmsWheel;
    int iTpmsParamCount = 0;
    unsigned char blTpmsFlag = 0;
    QString strReportMarca;
    QString strReportModello;
    QString strReportVersione;
    QString strTpmsIdFrontRight;
    QString strTpmsIdRearRight;
    QString strTpmsIdRearLeft;
    QString strTpmsIdFrontLeft;
    // What a TPMS report import brings besides the maker, model, year
    // (strReportMarca, strReportModello, strReportVersione), the four sensor
    // ids and the import mark (blTpmsFlag).
    unsigned char blTpmReprogram = 0;    // sensor reprogramming requested
    QString strTpmsIdSistema;            // system number of the imported report
    QString strTpmsDataOra;              // date and time of the imported report
};

// Null until the first screen exists.
extern TCommonAreaA* CommonArea;
