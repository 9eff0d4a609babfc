#pragma once
// The diagnosis report as it grows: its rows, the errors already in it, the
// file it goes to and whether it got there, and the vehicle data asked for.

#include "diagnosis/tlist.h"

#include <QString>

struct DiagnosisReport
{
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
