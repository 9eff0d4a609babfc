/*
 * Defines the single copy of each process-wide setting, with the value it holds until something
 * assigns another. The QString objects are constructed at run time, in no fixed order relative to
 * other source files, so another file's static initialiser must not read them.
 */
#include "core/globals.h"

TGlobalConfig globalConfig;

// 320 / 800 = 0.4, so this default agrees with the img320 folder below.
float scalefactory = 0.4f;
TFontCollector* fc = nullptr;
QString strImagesPath = QStringLiteral("img320");
QString imageType = QStringLiteral(".png");
QString strConfigurationDirectory = QStringLiteral("default_configuration");
QString strSubDirFiles;
QString subDirLanguage;
QString strCodecName;
QString strCodecNameReserve;
bool blUseReserveLanguage = false;
bool bUnconditionalWrapString = false;
int iKvomDelayDebug = -1;
// Keeps its trailing slash, while the product folder "auto" below carries none.
QString strDbDir = QStringLiteral("plugins/veicoli/");
QString strSubDirFilesProduct = QStringLiteral("auto");
QString strDirDbProduct;

QApplication* a = nullptr;
QString strAppVersion = QStringLiteral("7.43");
bool rotate = false;
QString strConfig;
bool blMultiProd = true;
bool blSelProdLock = false;
bool blSolvarOn = false;
bool blHideReportError = false;
QString strOwner;
QString strReserveLanguage;
QString strDateFormat = QStringLiteral("gg/MM/yyyy");
QString strDateFormatReserve = QStringLiteral("gg/MM/yyyy");
QString strReleaseDbAd;
QString strReleaseDbAdMoto;
QString strReleaseDbAdTruck;
QString strReleaseDbAdReserve;
QString strReleaseZorAd;
QString strReleaseZorAdReserve;
QString strReleaseTpmAd;
bool blDiagnosiNormal = true;

bool blKeyONDone = false;
