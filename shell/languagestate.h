#pragma once
// The language state of the tester: which installed language is current,
// which is the reserve language, their date formats and text codecs, and the
// releases of the data packages installed in each (language.ini and
// syslang.ini, read under strSubDirFiles). The main window calls these at
// start-up and on a change of language; the verb changesubdir re-reads the
// reserve language and the releases under a new product sub-directory; the
// check of a vehicle system decides whether its texts come from the current
// or the reserve language.

#include "core/globals.h"

#include <QString>

class QTextCodec;
class QWidget;
class TCarDatabase;
class TIniFiles;

namespace TLanguageState {

inline const QString defaultDateFormat() { return QStringLiteral("gg/MM/yyyy"); }

// Section of language number n: "lingua" followed by n.
QString languageSection(int number);

// Sections taken in order, the first whose reserve key is 1 gives the
// reserve identifier, date format and codec; without one they keep their
// values. True when one was found.
bool readReserveLanguage(const TIniFiles& languageIni);

// The current language from section lingua<number>: its translation file
// installed, the identifier, date format, codec and word-wrap rule set, the
// font collector told; then the reserve language read.
void applyLanguage(const TIniFiles& languageIni, int number);

// The releases of the current language (ad, admoto_files, adtruck_files,
// zor, the TPMS one) and of the reserve language (ad, zor), each "0" when
// missing.
void readReleases(const TIniFiles& syslangIni);

// The language steps of the main window's start-up after the choice of the
// number: applyLanguage on strSubDirFiles + "language.ini", then the
// releases of strSubDirFiles + "syslang.ini". A missing file reads as empty.
void loadLanguageAtStartup(int number);

// The verb changesubdir: switches the product sub-directory, the product
// and database folders and the configuration directory, and re-reads the
// reserve language and the releases under the new sub-directory.
void changeSubDirectory(const QString& subDir, const QString& product, const QString& dbProduct,
                        const QString& configurationDirectory);

// Whether a vehicle system can be shown: in the current language (the
// reserve flag cleared), in the reserve language (after a box that closes
// by itself after 5 s; the reserve flag set), or not at all (a box; false).
// The vehicle kind is that of the selected vehicle of the shared record.
bool checkLanguageSysCompatibility(QWidget* parent, const TCarDatabase& car);

// The release of the current language that a vehicle kind compares: cars
// (also "auto_usa"), motorbikes (also "moto_usa"), every other kind trucks.
QString currentReleaseForCategory(const QString& category);

// The main window's answer to a change of language after the screen base's:
// its caption becomes the null string.
void mainFormLanguageChange(QWidget* mainForm);

// The codec of a language by its unicodeCodecName; null for an empty name
// and, with a trace, for a name the codec registry lacks (no conversion).
QTextCodec* codecForName(const QString& name);

// Milliseconds after which the box of the reserve language closes by itself.
constexpr int reserveNoticeMs = 5000;

} // namespace TLanguageState
