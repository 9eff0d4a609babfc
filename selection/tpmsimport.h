#pragma once
// The report of a TPMS tool, read from a USB key: REPORT.INF holds one
// block per vehicle, each opened by a line starting with "*****" and made
// of ini sections (INFO_CAR with MARCA, MODELLO, ANNO, DATAORA, IDSISTEMA;
// TPM_ID with the sensor ids AD, PD, PS, AS). The blocks are written, last
// block first, into REPORT_TPMS.INF with numbered section names
// ("INFO_CAR_1", "TPM_ID_1", ...), which is then read as an ini file.
// Lines and values are bounded: the report comes from outside.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TIniFiles;

struct TTpmsVehicle
{
    QString strMarca;
    QString strModello;
    QString strAnno;
    QString strDataOra;
    QString strIdSistema;
    QString strIdAD;   // front right
    QString strIdPD;   // rear right
    QString strIdPS;   // rear left
    QString strIdAS;   // front left

    // The row of the choice: maker, model, year, " > ", date and time.
    QString row() const;
};

namespace tpmsreport {

constexpr const char* kReportFile = "REPORT.INF";
constexpr const char* kNumberedFile = "REPORT_TPMS.INF";
constexpr const char* kSystemsFile = "sp_tpms.ini";

// Bounds on what is read of a report.
constexpr int kMaxLines = 10000;
constexpr int kMaxLineLength = 512;
constexpr int kMaxValueLength = 64;
constexpr int kMaxVehicles = 200;

// What is copied of the key's report: more than the bounded reading takes
// is never read, and would only fill the working folder.
constexpr qint64 kMaxReportBytes = qint64(kMaxLines) * (kMaxLineLength + 2);

// Copies the report on the key into target, at most maxBytes of it, through
// a temporary file. False, and no target, when the key's report is no
// regular file or does not open, or target cannot be written.
bool copyReport(const QString& from, const QString& target, qint64 maxBytes = kMaxReportBytes);

// The lines of a report (line ends and a carriage return before them
// dropped; longer lines cut, lines past the bound not read). ok is false
// when the file does not open.
QStringList readLines(const QString& path, bool* ok = nullptr);

// The numbered text of the lines and the number of vehicles in it.
QByteArray numberedText(const QStringList& lines, int* vehicles);

// Writes the numbered text of report into target, replacing whatever an
// interrupted import left there. Answers the number of vehicles, -1 when
// the report does not open or the target cannot be written.
int writeNumbered(const QString& report, const QString& target);

// Vehicle k (1..n) of the numbered file; missing values are empty.
TTpmsVehicle vehicle(const TIniFiles& numbered, int k);

// A system id of one to five decimal digits.
bool isValidSystemId(const QString& id);

} // namespace tpmsreport
