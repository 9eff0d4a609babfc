#pragma once
// Counts how the tester is used, in five dBASE tables of the installation:
// tests of control units, information values read, unknown error codes,
// launches of EOBD systems and views of technical-information pages.
//
// The tables are never created: when one of them is missing (or cannot be
// opened) logging is off for the whole run and nothing is written anywhere.
// One logger per process, used from the GUI thread only.

#include "core/tdbfengine.h"

#include <QString>
#include <QStringList>

#include <memory>

// Page of the technical information whose view is counted. Any other value
// (0 when the form starts) only finds or adds the system's row.
enum tZORViews {
    ZOR_START = 0,
    ZOR_GENERALI = 1,    // general data
    ZOR_ORDINARIA = 2,   // ordinary maintenance
    ZOR_CINGHIE = 3,     // timing belts
    ZOR_SCHEMI = 4,      // wiring schemes
    ZOR_PELVARO = 5,     // defect repair
    ZOR_SCHELETTR = 6
};

// What an EOBD launch raises: 0 "N_START", 1 "N_TOT", anything else nothing.
enum tEOBDLaunch {
    EOBD_START = 0,
    EOBD_TOT = 1
};

class TTavixLogger
{
public:
    // The tables are looked up under plugins/log of installDir (the working
    // directory when empty).
    explicit TTavixLogger(const QString& installDir = QString());
    ~TTavixLogger();
    TTavixLogger(const TTavixLogger&) = delete;
    TTavixLogger& operator=(const TTavixLogger&) = delete;

    int setActualTest(QString systemId, QString time, QString reportName, QString subDir);
    int setActualTestStart(bool started);
    int addInfo(QString code, QString value);
    int addUnknownErrorCode(QString code);
    int addZorViews(QString systemId, tZORViews kind);
    int addEOBDSysLaunch(QString systemId, tEOBDLaunch kind);

    bool isLoggingOn() const { return m_loggingOn; }

private:
    // A record placed in a table and made current; -1 when none could be
    // placed, so nothing is written over the row the cursor stood on.
    // The record holds the values from the start (see insertNewRecordset).
    static int newCurrentRecord(TDbfEngine& table, const TDbfEngine::FieldValues& values);
    void reloadLoggedCodes();

    std::unique_ptr<TDbfEngine> m_test;
    std::unique_ptr<TDbfEngine> m_info;
    std::unique_ptr<TDbfEngine> m_error;
    std::unique_ptr<TDbfEngine> m_eobd;
    std::unique_ptr<TDbfEngine> m_infotecn;

    bool m_loggingOn = false;

    qint64 m_testId = -1;
    int m_testRow = -1;

    int m_eobdRow = -1;
    int m_infotecnRow = -1;

    // Counters of the current technical-information row, each one more than
    // the stored value.
    qint64 m_nGenerali = 0;
    qint64 m_nSchemi = 0;
    qint64 m_nPelvaro = 0;
    qint64 m_nCinghie = 0;
    qint64 m_nOrdinaria = 0;
    qint64 m_nStart = 0;
    qint64 m_nSchElettr = 0;

    // Starts and failed starts of the current test row.
    qint64 m_starts = 0;
    qint64 m_failedStarts = 0;

    QString m_lastZorSystem;
    QString m_lastEobdSystem;
    QStringList m_loggedCodes;
};
