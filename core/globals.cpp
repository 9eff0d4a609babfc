#include "core/globals.h"

TGlobalConfig globalConfig;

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
QString strDbDir = QStringLiteral("plugins/veicoli/");
QString strSubDirFilesProduct = QStringLiteral("auto");
QString strDirDbProduct;
