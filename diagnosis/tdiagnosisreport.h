#pragma once
// The diagnosis report as it grows: its rows, the errors already in it, the
// file it goes to and whether it got there, and the vehicle data asked for.

#include "diagnosis/tlist.h"
#include "link/kvomtypes.h"

#include <QString>

class QDateTime;

struct DiagnosisReport
{
    // A parameter's value cell. savedRows: the rows saved on the user's
    // request, whose text view writes "0" for the module's zero mark.
    static QString reportValueCell(const TparametriA& parameter, bool simplePage, bool savedRows);
    // The placeholder caption NN's source text; empty outside 01-22.
    static QString reportCaption(int number);
    // The report file: "last50ad/" + maker + " " + model (both trimmed) + " " + stamp
    // "yyyy-MM-dd hh-mm-ss" + ".htm", every "/", "\", control character
    // and leading dot of the name turned into "-".
    static QString reportFileName(const QString& maker, const QString& model, const QDateTime& when);

    TList rows;
    // The errors the report already holds.
    TList listErroriReport;
    QString strReportFile;
    // The session's start ("yy-MM-dd hh-mm-ss").
    QString strStartTime;
    QString strPlate, strKm, strOperator;
    // The operator was asked for this form's reports.
    bool operatorAsked = false;
    // queryClose wrote the report: a session started again on the form
    // begins another.
    bool filedOnClose = false;
    // Whether the last report reached its file, and whether queryClose
    // filed it in last50diagnosi.dat.
    bool written = false;
    bool filed = false;
    // The session has rows the report does not hold yet: it is written
    // when the form stops.
    bool blReportPending = false;
    bool blFirstReadingDone = false;
};
