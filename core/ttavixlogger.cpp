/*
 * Keeps the usage counts by finding or adding a row in a table, remembering its number, and
 * raising fields in it. setActualTest chooses the test row and sets the identifier, counters and
 * code list that setActualTestStart, addInfo and addUnknownErrorCode then work from, so it has to
 * run before them. addZorViews and addEOBDSysLaunch stand apart from the test: each remembers its
 * own row and the last system it was given, and searches its table again only when the system
 * changes. Updates go to a table's current record, so the methods move the cursor to the
 * remembered row first.
 */
#include "core/ttavixlogger.h"
#include "core/logging.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace {

// Checked in this order; logging is on only when all five are there.
const char* const kErrorTable = "plugins/log/error.dbf";
const char* const kInfoTable = "plugins/log/info.dbf";
const char* const kTestTable = "plugins/log/test.dbf";
const char* const kEobdTable = "plugins/log/eobd.dbf";
const char* const kInfotecnTable = "plugins/log/infotecn.dbf";

// The report name keeps its last characters, the part that tells tests apart.
constexpr int kReportChars = 23;

// Identifiers and counters are read as 64-bit values: a 10-digit field
// already passes a 32-bit long, as the board has.
qint64 numberOf(const TDbfEngine& table, const char* field, int record)
{
    // Text that is not a whole number reads as 0, so a counter field left blank becomes 1 at its
    // first raise.
    bool ok = false;
    const qint64 v = table.getRecord(field, record).toLongLong(&ok);
    return ok ? v : 0;
}

// A counter one up; a counter already at the largest value stays there
// rather than wrapping to a negative count.
qint64 oneMore(qint64 value)
{
    // The limit is tested before adding because overflow of a signed integer is undefined
    // behaviour.
    return value < std::numeric_limits<qint64>::max() ? value + 1 : value;
}

} // namespace

TTavixLogger::TTavixLogger(const QString& installDir)
{
    const QDir base(installDir.isEmpty() ? QStringLiteral(".") : installDir);
    auto path = [&](const char* relative) {
        return installDir.isEmpty() ? QString::fromLatin1(relative) : base.filePath(QString::fromLatin1(relative));
    };

    bool allThere = true;
    for (const char* table : {kErrorTable, kInfoTable, kTestTable, kEobdTable, kInfotecnTable})
        allThere = allThere && QFileInfo::exists(path(table));

    // No table is opened unless all five exist, so an incomplete set is left untouched.
    if (allThere) {
        m_test = std::make_unique<TDbfEngine>(path(kTestTable));
        m_info = std::make_unique<TDbfEngine>(path(kInfoTable));
        m_error = std::make_unique<TDbfEngine>(path(kErrorTable));
        m_eobd = std::make_unique<TDbfEngine>(path(kEobdTable));
        m_infotecn = std::make_unique<TDbfEngine>(path(kInfotecnTable));
        // A table that is there but cannot be used (read-only, corrupt
        // header) turns logging off as a missing one does: half of the rows
        // of a test are worse than none.
        m_loggingOn = m_test->isOpen() && m_info->isOpen() && m_error->isOpen() && m_eobd->isOpen()
                      && m_infotecn->isOpen();
    }
    // Replaces all five engines, including any that did open, with ones bound to no file. The
    // pointers are thus never null, which matters because addInfo, addUnknownErrorCode and
    // addEOBDSysLaunch use them without looking at m_loggingOn.
    if (!m_loggingOn) {
        m_test = std::make_unique<TDbfEngine>();
        m_info = std::make_unique<TDbfEngine>();
        m_error = std::make_unique<TDbfEngine>();
        m_eobd = std::make_unique<TDbfEngine>();
        m_infotecn = std::make_unique<TDbfEngine>();
    }
}

TTavixLogger::~TTavixLogger() = default;

int TTavixLogger::newCurrentRecord(TDbfEngine& table, const TDbfEngine::FieldValues& values)
{
    const int record = table.insertNewRecordset(values);
    // The insert result is tested first, so the cursor is never sent to a negative row.
    if (record < 0 || !table.gotoRecordset(record))
        return -1;
    return record;
}

// The codes already logged for the current test, as error.dbf holds them.
void TTavixLogger::reloadLoggedCodes()
{
    // Needs m_testId to be set already. Identifiers are compared as text, so a row counts only
    // when its field reads exactly like the decimal form, such as "12". The whole error table is
    // read, which is why the caller does this only on a change of test.
    m_loggedCodes.clear();
    const QString id = QString::number(m_testId);
    const int count = m_error->getNumRecordset();
    for (int r = 0; r < count; ++r) {
        if (m_error->getRecord("ID_TEST", r) == id)
            m_loggedCodes.append(m_error->getRecord("ERROR_CODE", r));
    }
}

// Returns -1 on every path, found, added or refused, so the result tells a caller nothing about
// success.
int TTavixLogger::setActualTest(QString systemId, QString time, QString reportName, QString subDir)
{
    if (!m_loggingOn)
        return -1;

    // System and time together identify a test; a match reuses its row instead of adding a second
    // one.
    const int found = m_test->selectRecordsetByValue("ID_SYS;TIME", false, systemId, time);
    if (found >= 0) {
        m_test->gotoRecordset(found);
        // Has to be worked out before m_testRow is overwritten on the next line, or every test
        // would look unchanged and the codes would never be reloaded.
        const bool sameRow = found == m_testRow;
        m_testRow = found;
        m_testId = numberOf(*m_test, "ID_TEST", found);
        m_failedStarts = numberOf(*m_test, "N_KO", found);
        // Choosing a known test counts as a start in itself: a stored 3 is written back as 4.
        m_starts = oneMore(numberOf(*m_test, "N_START", found));
        m_test->updateCurrentRecordValue("N_START", m_starts);
        // Going back to another test: its codes are those error.dbf holds
        // for it, not those of the test left.
        if (!sameRow)
            reloadLoggedCodes();
        return -1;
    }

    // A stored identifier at the largest value leaves none for a new test:
    // the test is not logged rather than given an identifier that wraps.
    const qint64 largest = m_test->getMax("ID_TEST", false).toLongLong();
    if (largest == std::numeric_limits<qint64>::max()) {
        qCWarning(lcCore, "usage log: no test identifier is left after %lld; this test is not logged",
                  static_cast<long long>(largest));
        return -1;
    }
    const qint64 newId = largest + 1;
    const int row = newCurrentRecord(*m_test, {{"ID_SYS", systemId},
                                               {"TIME", time},
                                               {"ID_TEST", QString::number(newId)},
                                               {"N_START", QStringLiteral("1")},
                                               {"REPORT", reportName.right(kReportChars)},
                                               {"N_KO", QStringLiteral("0")},
                                               {"SUBDIR", subDir}});
    if (row < 0) {
        qCWarning(lcCore, "usage log: the test %lld could not be added to the test table", static_cast<long long>(newId));
        return -1;
    }
    // The members change only once the row is in place, and they mirror the values just written to
    // it.
    m_testRow = row;
    m_testId = newId;
    m_starts = 1;
    m_failedStarts = 0;
    m_loggedCodes.clear();
    return -1;
}

int TTavixLogger::setActualTestStart(bool started)
{
    // The row is -1 until a test has been found or added, which also covers logging being off.
    if (m_testRow < 0 || !m_test->gotoRecordset(m_testRow))
        return 0;
    // The raised value goes into the member and the row together, so the next call continues from
    // it without reading the table: 4 becomes 5, then 6.
    if (started)
        m_test->updateCurrentRecordValue("N_START", m_starts = oneMore(m_starts));
    else
        m_test->updateCurrentRecordValue("N_KO", m_failedStarts = oneMore(m_failedStarts));
    return 0;
}

int TTavixLogger::addInfo(QString code, QString value)
{
    // Each call adds a row, even for a code already noted for this test.
    newCurrentRecord(*m_info, {{"ID_TEST", QString::number(m_testId)}, {"COD_INFO", code}, {"INFO_VAL", value}});
    return -1;
}

int TTavixLogger::addUnknownErrorCode(QString code)
{
    // A code is written once per test. The list starts empty for a new test and is refilled from
    // the table on a return to an earlier one.
    if (m_loggedCodes.contains(code))
        return 0;
    m_loggedCodes.append(code);
    newCurrentRecord(*m_error, {{"ERROR_CODE", code}, {"ID_TEST", QString::number(m_testId)}});
    return -1;
}

int TTavixLogger::addZorViews(QString systemId, tZORViews kind)
{
    if (m_loggingOn && systemId != m_lastZorSystem) {
        const int found = m_infotecn->selectRecordsetByValue("ID_SYS", false, systemId);
        if (found < 0) {
            m_infotecnRow = newCurrentRecord(*m_infotecn, {{"ID_SYS", systemId}, {"NSTART", QStringLiteral("1")}});
            // The new row holds only NSTART, so the first view of any page writes 1.
            m_nGenerali = m_nSchemi = m_nPelvaro = m_nCinghie = m_nOrdinaria = m_nStart = m_nSchElettr = 1;
        } else {
            m_infotecnRow = found;
            m_infotecn->gotoRecordset(found);
            // The raised values are prepared here once per change of system. With NSCHEMI stored
            // as 4, every view of that page writes 5 until another system comes in between, so
            // repeated views count once.
            m_nGenerali = oneMore(numberOf(*m_infotecn, "NGENERALI", found));
            m_nOrdinaria = oneMore(numberOf(*m_infotecn, "NORDINARIA", found));
            m_nCinghie = oneMore(numberOf(*m_infotecn, "NCINGHIE", found));
            m_nSchemi = oneMore(numberOf(*m_infotecn, "NSCHEMI", found));
            m_nPelvaro = oneMore(numberOf(*m_infotecn, "NPELVARO", found));
            m_nStart = oneMore(numberOf(*m_infotecn, "NSTART", found));
            m_nSchElettr = oneMore(numberOf(*m_infotecn, "NSCHELETTR", found));
            m_infotecn->updateCurrentRecordValue("NSTART", m_nStart);
        }
        m_lastZorSystem = systemId;
    }

    if (m_infotecnRow < 0 || !m_infotecn->gotoRecordset(m_infotecnRow))
        return -1;
    switch (kind) {
    case ZOR_GENERALI: m_infotecn->updateCurrentRecordValue("NGENERALI", m_nGenerali); break;
    case ZOR_ORDINARIA: m_infotecn->updateCurrentRecordValue("NORDINARIA", m_nOrdinaria); break;
    case ZOR_CINGHIE: m_infotecn->updateCurrentRecordValue("NCINGHIE", m_nCinghie); break;
    case ZOR_SCHEMI: m_infotecn->updateCurrentRecordValue("NSCHEMI", m_nSchemi); break;
    case ZOR_PELVARO: m_infotecn->updateCurrentRecordValue("NPELVARO", m_nPelvaro); break;
    case ZOR_SCHELETTR: m_infotecn->updateCurrentRecordValue("NSCHELETTR", m_nSchElettr); break;
    default: break;
    }
    return -1;
}

int TTavixLogger::addEOBDSysLaunch(QString systemId, tEOBDLaunch kind)
{
    // Only the row number is kept between calls, not the counts.
    if (systemId != m_lastEobdSystem) {
        const int found = m_eobd->selectRecordsetByValue("ID_SYS", false, systemId);
        if (found < 0) {
            m_eobdRow = newCurrentRecord(*m_eobd, {{"ID_SYS", systemId},
                                                   {"N_START", QStringLiteral("0")},
                                                   {"N_TOT", QStringLiteral("0")},
                                                   {"ID_TEST", QStringLiteral("0")}});
        } else {
            m_eobdRow = found;
            m_eobd->gotoRecordset(found);
        }
        m_lastEobdSystem = systemId;
    }

    if (m_eobdRow < 0 || !m_eobd->gotoRecordset(m_eobdRow))
        return -1;
    const char* counter = kind == EOBD_START ? "N_START" : (kind == EOBD_TOT ? "N_TOT" : nullptr);
    if (counter) {
        // Reads the stored count afresh, so unlike the page views every launch counts: 7 becomes
        // 8, and the next launch makes it 9.
        const qint64 next = oneMore(numberOf(*m_eobd, counter, m_eobdRow));
        m_eobd->updateCurrentRecordValue(counter, QString::number(next));
    }
    return -1;
}
