// The language globals until the main window's settings define them beside
// the other process-wide settings (then this file goes).
#include "shell/languagestate.h"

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
