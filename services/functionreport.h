#pragma once
// The HTML report of a service-function run and the lubrication-service
// certificate: the document text built from the run's plan and what the
// user typed, the report's file name, the write and the entry in the
// last-fifty index of its kind. The selection form gathers the inputs and
// shows the result; everything here works without a screen.
//
// Every text that comes from outside (owner, workshop, vehicle, plate,
// units, error rows) is written as decimal character references, so no
// markup gets into a report and it renders the same in any viewer.

#include "services/last50index.h"

#include <QDateTime>
#include <QString>

#include <functional>

class TScanEcuItem;
class TScanPlantList;

// The date and time the reports show and are named by. Tests fix it so a
// report's bytes are known in advance.
class TReportClock
{
public:
    static QDateTime now();
    // An invalid time returns to the system clock.
    static void setFixed(const QDateTime& when);
};

// The workshop lines of the report head, from the section dati_officina of
// the workshop file (UTF-8 values; a missing file or key gives empty lines).
struct TWorkshopLines
{
    QString strRagioneSociale;
    QString strIndirizzo;
    QString strCitta;
    QString strProvincia;
    QString strTelefono;

    static TWorkshopLines read(const QString& path = QStringLiteral("./officina.ini"));
};

// What a report or a certificate shows besides the plan.
struct TReportData
{
    int iFunction = 0;
    QString strTitle;          // the function's name as the menu shows it
    QString strOwner;          // product owner, first line of the page
    bool blCarSelected = false;
    QString strMarca;
    QString strModello;
    QString strVersione;
    int iCarburante = -1;
    QString strFuel;           // description of iCarburante
    TWorkshopLines workshop;
    QString strPlate;          // service report: empty already replaced by underscores
    int iMileage = -1;         // service report: -1 when none was given
    QString strMileage;        // certificate: as typed
    QString strOilType;        // certificate
    QString strOilQuantity;    // certificate
    QDateTime when;
    // When the mechanic stopped the run; invalid for a run that ended on
    // its own.
    QDateTime stoppedAt;
    QString strDateFormat;
    QString strFont;           // family the language gives for "Arial"
};

class TFunctionReport
{
public:
    using Translate = std::function<QString(const QString&)>;

    // Underscores standing for an empty plate and for the signature line.
    static const QString kBlankLine;
    // The workshop file, read as UTF-8.
    static const QString kWorkshopFile;
    // The engine-oil names offered by the certificate, one a line.
    static const QString kOilListFile;

    // The end of a run files the lubrication-service certificate instead of
    // the report for function 11 of the product owner that offers it.
    static bool certificateInstead(int function, const QString& owner);

    // Texts pass through translate, or the translator when none is given.
    explicit TFunctionReport(const TScanPlantList& plan, Translate translate = Translate());

    // The service-function report.
    QString buildReport(const TReportData& data) const;
    // The certificate followed by the run's summary.
    QString buildCertificate(const TReportData& data) const;

    // Each character as "&#<code>;".
    static QString encode(const QString& text);
    // An attribute's value: ASCII kept, markup characters and the rest as
    // "&#<code>;", one per character.
    static QString attributeText(const QString& text);
    // "<maker> <model> yyyy-MM-dd hh-mm-ss.htm", maker and model without
    // the blanks around them (the database's padding), without path
    // separators, control characters or leading dots.
    static QString fileName(const QString& marca, const QString& modello, const QDateTime& when);
    // folder + name, or the first of "name (2).htm", "name (3).htm", ... that
    // is not taken yet.
    static QString freePath(const QString& folder, const QString& name);
    // Writes the document as UTF-8 through a temporary file renamed into
    // place; false, and no file, when it cannot be written.
    static bool writeDocument(const QString& path, const QString& text);
    // The oil names of the list file; empty when there is none.
    static QStringList oilNames(const QString& path = kOilListFile);

    // Files a document: writes it under the folder of its kind (in the
    // working folder, or under base when given) and, when written, adds
    // the entry to the index of that kind. Answers the report path
    // relative to base (the index's File value), empty when the document
    // could not be written; *written tells the same. *listed tells whether
    // the entry is in the index: a report written whose index could not be
    // stays, unlisted, for the caller to say so.
    static QString file(TLast50Index::Kind kind, const TReportData& data, const QString& document,
                        bool* written, const QString& base = QString(), bool* listed = nullptr);

private:
    QString tr(const char* italian) const;
    QString trText(const QString& text) const;
    QString workshopLines(const TReportData& data) const;
    QString dateCells(const TReportData& data) const;
    // The row under a unit's line telling why it got its result; empty
    // when the result tells it alone.
    QString reasonRow(const TScanEcuItem& unit, const QString& indent) const;
    // The mechanic's answers to the run's questions, then the line of a
    // run the mechanic stopped; empty when there is neither.
    QString runNotes(const TReportData& data) const;

    const TScanPlantList& m_plan;
    Translate m_translate;
};
