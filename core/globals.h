#pragma once
// Process-wide settings shared by every subsystem. They are filled by the
// main window at start-up and by the action verb that switches the product;
// lower subsystems only read them.

#include <QString>

class TFontCollector;
class QApplication;

struct TGlobalConfig
{
    unsigned char queryplatenumber = 0;
    unsigned char queryprintreport = 0;
    unsigned char queryoperator = 0;
    unsigned char querykm = 0;
    unsigned char savereferenceparameters = 0;
    QString type_database;  // null until main.ini is read; "EUROPE" when the key is missing
};

extern TGlobalConfig globalConfig;

extern float scalefactory;               // screen width / 800
extern TFontCollector* fc;
extern QString strImagesPath;            // "img" + screen width + path suffix
extern QString imageType;                // ".png"
extern QString strConfigurationDirectory;
extern QString strSubDirFiles;           // data sub-directory of the current product, "" by default
extern QString subDirLanguage;           // idlingua of the current language
extern QString strCodecName;             // codec of the current language, "" when none
extern QString strCodecNameReserve;      // codec of the reserve language
extern bool blUseReserveLanguage;
extern bool bUnconditionalWrapString;    // languages without blanks between words
extern int iKvomDelayDebug;              // main.ini [kvom] delayfordebug, -1 when missing
extern QString strDbDir;                 // root of the vehicle databases
extern QString strSubDirFilesProduct;    // product folder under strDbDir
extern QString strDirDbProduct;          // suffix after "db_autod"

// Settings of the main window, filled once at start-up (the language and
// release texts also by the language switch and the product switch).
extern QApplication* a;                  // the application object while main runs
extern QString strAppVersion;            // "7.43": the [APPLICATION_VERSION] text
extern bool rotate;                      // screen rotation; always false
extern QString strConfig;                // configuration directory of the chosen product
extern bool blMultiProd;                 // the product comes from the choice in les.ini
extern bool blSelProdLock;               // main.ini [public] SelectionProductLock
extern bool blSolvarOn;                  // PC relay enabled (characteristic solvaron)
extern bool blHideReportError;           // characteristic hidereporterror
extern QString strOwner;                 // characteristic productowner
extern QString strReserveLanguage;       // idlingua of the reserve language
extern QString strDateFormat;            // date_format of the current language
extern QString strDateFormatReserve;     // date_format of the reserve language
extern QString strReleaseDbAd;           // data releases of the current language
extern QString strReleaseDbAdMoto;
extern QString strReleaseDbAdTruck;
extern QString strReleaseDbAdReserve;    // car data release of the reserve language
extern QString strReleaseZorAd;
extern QString strReleaseZorAdReserve;
extern QString strReleaseTpmAd;
extern bool blDiagnosiNormal;            // normal diagnosis, or simple-function mode

// Service-function state shared with the control-unit scan.
extern bool blKeyONDone;                 // the ignition was left on after the last scan
