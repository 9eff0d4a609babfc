/*
 * Keeps the samples of a chart's curves in one flat float vector and finds them again by set and
 * column. setDataSets fixes the number of sets but also zeroes the shape, so setSize has to follow
 * it before setValue can store a sample. Most access to a cell goes through cellIndex, which
 * checks set, column and matrix size; seek and getValue share a cursor that getDataSet moves too.
 * save and load carry the shape and the ranges through an ini section, not the samples.
 */
#include "roadtest/tchartdata.h"

#include "core/tinifiles.h"

#include <algorithm>
#include <cstring>

namespace {
const char kChartDataKeyRows[] = "nRows";
const char kChartDataKeyColumns[] = "nData";
const char kChartDataKeyDataSets[] = "nDataSets";

// The stem brings its own dot: "nDataSetStart." with set 2 gives "nDataSetStart.2".
QString chartDataSetKey(const char* stem, unsigned set)
{
    return QString::fromLatin1(stem) + QString::number(set);
}
}

// The matrix gets its final size here, filled with zeros, while the shape stays 0 x 0, so cell
// access is refused until sets and size are given.
TChartData::TChartData(const char* name, unsigned capacity)
    : m_cells(capacity, 0.0f)
{
    // Zeroing first keeps the name terminated: strncpy copies at most 255 characters and the last
    // byte stays 0.
    std::memset(m_name, 0, sizeof m_name);
    if (name)
        std::strncpy(m_name, name, sizeof m_name - 1);
    std::fill(std::begin(m_valid), std::end(m_valid), false);
    std::fill(std::begin(m_start), std::end(m_start), 0u);
    std::fill(std::begin(m_end), std::end(m_end), 0u);
}

TChartData::~TChartData() = default;

// The samples and the valid flags stay in place; an n past the range arrays is capped.
void TChartData::clear(unsigned n)
{
    m_cursor = 0;
    m_rows = 0;
    m_columns = 0;
    for (unsigned s = 0; s < std::min(n, kMaxDataSets); ++s) {
        m_start[s] = 0;
        m_end[s] = 0;
    }
    m_dataSets = 0;
}

void TChartData::setDataSets(unsigned n)
{
    if (n > kMaxDataSets)
        return;
    // The count must be set after this call, because clear() puts it back to 0.
    clear(n);
    m_dataSets = n;
    for (unsigned s = 0; s < n; ++s)
        m_valid[s] = true;
}

void TChartData::setSize(int rows, int columns)
{
    m_rows = rows;
    m_columns = columns;
}

unsigned TChartData::usedCells() const
{
    if (m_columns <= 0)
        return 0;
    // The product is taken in 64 bits and capped at the matrix: 600 columns in 9 sets make 5400
    // cells, of which a matrix of 4500 has 4500.
    const qint64 n = qint64(m_columns) * qint64(m_dataSets);
    return unsigned(std::min<qint64>(n, qint64(m_cells.size())));
}

bool TChartData::cellIndex(unsigned set, int col, unsigned& index) const
{
    if (set >= m_dataSets || col < 0 || col >= m_columns)
        return false;
    // With 100 columns, set 2 column 5 is cell 205. setSize stores its numbers unchecked, so the
    // sum needs 64 bits and the matrix test after it.
    const qint64 i = qint64(set) * qint64(m_columns) + col;
    if (i >= qint64(m_cells.size()))
        return false;
    index = unsigned(i);
    return true;
}

bool TChartData::hasValidDataRange(unsigned set) const
{
    return set < m_dataSets && set < kMaxDataSets && m_valid[set];
}

void TChartData::dataSetRange(unsigned& start, unsigned& end, unsigned set) const
{
    if (set >= m_dataSets)
        return;
    start = m_start[set];
    end = m_end[set];
}

void TChartData::setDataSetStart(unsigned col, unsigned set)
{
    if (set < m_dataSets)
        m_start[set] = col;
}

void TChartData::setDataSetEnd(unsigned col, unsigned set)
{
    if (set < m_dataSets)
        m_end[set] = col;
}

void TChartData::setDataSetRange(unsigned start, unsigned end, unsigned set)
{
    if (set < m_dataSets) {
        m_start[set] = start;
        m_end[set] = end;
    }
}

void TChartData::setValue(unsigned set, int col, float value)
{
    // Column `columns` would be column 0 of the next set: refused with the
    // other columns outside the row.
    if (set >= m_dataSets || col < 0 || col >= m_columns)
        return;
    // The end follows the write while the start can only go down: a range of 5..9 becomes 3..3
    // after a write to column 3.
    m_end[set] = unsigned(col);
    if (unsigned(col) <= m_start[set])
        m_start[set] = unsigned(col);
    unsigned index;
    if (cellIndex(set, col, index))
        m_cells[index] = value;
}

// A refused position leaves the cursor where it was, so getValue() then still reads the earlier
// cell.
void TChartData::seek(unsigned set, int col)
{
    unsigned index;
    if (cellIndex(set, col, index))
        m_cursor = index;
}

float TChartData::getValue() const
{
    return m_cursor < m_cells.size() ? m_cells[m_cursor] : 0.0f;
}

float* TChartData::getDataSet(unsigned set)
{
    if (set >= m_dataSets)
        return nullptr;
    // The + 1 selects column 1: with 100 columns, set 1 starts at cell 101. A negative column
    // count is taken as 0.
    const qint64 i = qint64(set) * qint64(std::max(m_columns, 0)) + 1;
    if (i >= qint64(m_cells.size()))
        return nullptr;
    m_cursor = unsigned(i);
    return &m_cells[m_cursor];
}

const float* TChartData::cell(unsigned set, int col) const
{
    unsigned index;
    return cellIndex(set, col, index) ? &m_cells[index] : nullptr;
}

// Scans the row until cellIndex refuses a column, whatever the set's range says. The strict
// comparison keeps the first of equal values: 5, 3, 3 gives 3 at column 1. A set within the count
// but without a readable cell gives column 0 and 0.0.
void TChartData::minValue(float& value, int& column, unsigned set) const
{
    column = -1;
    value = 0.0f;
    unsigned index;
    if (!cellIndex(set, 0, index)) {
        if (set < m_dataSets)
            column = 0;
        return;
    }
    column = 0;
    value = m_cells[index];
    for (int k = 1; cellIndex(set, k, index); ++k) {
        if (m_cells[index] < value) {
            value = m_cells[index];
            column = k;
        }
    }
}

// Same scan as minValue with the comparison turned round. A NaN in column 0 stays the answer,
// since no comparison with it is true.
void TChartData::maxValue(float& value, int& column, unsigned set) const
{
    column = -1;
    value = 0.0f;
    unsigned index;
    if (!cellIndex(set, 0, index)) {
        if (set < m_dataSets)
            column = 0;
        return;
    }
    column = 0;
    value = m_cells[index];
    for (int k = 1; cellIndex(set, k, index); ++k) {
        if (m_cells[index] > value) {
            value = m_cells[index];
            column = k;
        }
    }
}

// Zeroes just the cells the present shape covers; shape and ranges stay.
void TChartData::clearAllValues()
{
    std::fill(m_cells.begin(), m_cells.begin() + usedCells(), 0.0f);
}

// The shape is taken over first because usedCells() depends on it; the smaller of both counts then
// bounds the copy when the matrices differ in size. Name and cursor remain this block's own.
void TChartData::copyFrom(const TChartData& other)
{
    m_rows = other.m_rows;
    m_columns = other.m_columns;
    m_dataSets = other.m_dataSets;
    const unsigned n = std::min(usedCells(), other.usedCells());
    std::copy(other.m_cells.begin(), other.m_cells.begin() + n, m_cells.begin());
    for (unsigned s = 0; s < m_dataSets; ++s) {
        m_valid[s] = other.m_valid[s];
        m_start[s] = other.m_start[s];
        m_end[s] = other.m_end[s];
    }
}

// Name and cursor don't count. Samples are compared exactly, so a NaN makes a block differ even
// from itself.
bool TChartData::operator==(const TChartData& other) const
{
    if (m_rows != other.m_rows || m_columns != other.m_columns || m_dataSets != other.m_dataSets)
        return false;
    const unsigned n = usedCells();
    if (n != other.usedCells())
        return false;
    for (unsigned i = 0; i < n; ++i) {
        if (!(m_cells[i] == other.m_cells[i]))
            return false;
    }
    for (unsigned s = 0; s < m_dataSets; ++s) {
        if (m_valid[s] != other.m_valid[s] || m_start[s] != other.m_start[s] || m_end[s] != other.m_end[s])
            return false;
    }
    return true;
}

void TChartData::intrpf(int set, int col)
{
    if (set < 0 || col < 3)
        return;
    unsigned i0, i1, i2, target;
    // All four cells are resolved before anything is written, so a refused one leaves the row
    // unchanged.
    if (!cellIndex(unsigned(set), col, target) || !cellIndex(unsigned(set), col - 3, i0)
        || !cellIndex(unsigned(set), col - 2, i1) || !cellIndex(unsigned(set), col - 1, i2))
        return;
    const int n = col;
    const float c1 = float((n - 3) * (n - 2) / 2);
    const float c2 = float(-(n - 3) * (n - 1));
    const float c3 = float((n - 2) * (n - 1) / 2);
    m_cells[target] = (c1 * m_cells[i0] + c2 * m_cells[i1]) + c3 * m_cells[i2];
}

void TChartData::intrpf(int set)
{
    if (set < 0 || unsigned(set) >= m_dataSets)
        return;
    // A range end past the row stops at the row's last column.
    const qint64 end = std::min<qint64>(m_end[set], std::max(m_columns, 0));
    for (int col = 3; col < end; ++col)
        intrpf(set, col);
}

void TChartData::save(TIniFiles* ini) const
{
    if (!ini)
        return;
    const QString section = name();
    ini->WriteIntegerValue(section, QString::fromLatin1(kChartDataKeyRows), m_rows);
    ini->WriteIntegerValue(section, QString::fromLatin1(kChartDataKeyColumns), m_columns);
    ini->WriteIntegerValue(section, QString::fromLatin1(kChartDataKeyDataSets), int(m_dataSets));
    for (unsigned s = 0; s < m_dataSets; ++s) {
        ini->WriteBooleanValue(section, chartDataSetKey("bHasValidDataRange.", s), m_valid[s]);
        ini->WriteIntegerValue(section, chartDataSetKey("nDataSetStart.", s), int(m_start[s]));
        ini->WriteIntegerValue(section, chartDataSetKey("nDataSetEnd.", s), int(m_end[s]));
    }
}

// The current members are handed over as fallbacks. The order matters: the count is bounded first,
// then the columns, then the ranges that depend on both.
void TChartData::load(TIniFiles* ini)
{
    if (!ini)
        return;
    const QString section = name();
    m_rows = std::max(0, ini->GetIntegerValue(section, QString::fromLatin1(kChartDataKeyRows), 10, m_rows));
    m_columns = std::max(0, ini->GetIntegerValue(section, QString::fromLatin1(kChartDataKeyColumns), 10, m_columns));
    const int count = ini->GetIntegerValue(section, QString::fromLatin1(kChartDataKeyDataSets), 10, int(m_dataSets));
    // Clamped while still signed, so a negative count becomes 0 and not a huge unsigned number.
    m_dataSets = unsigned(std::clamp(count, 0, int(kMaxDataSets)));
    // A saved shape larger than the matrix keeps the sets and shortens the rows.
    if (m_dataSets > 0 && qint64(m_columns) * m_dataSets > qint64(m_cells.size()))
        m_columns = int(m_cells.size() / m_dataSets);
    // Ranges are held within the shortened row: 600 columns for 9 sets in 4500 cells become 500,
    // so a saved end of 599 becomes 499.
    const unsigned lastColumn = m_columns > 0 ? unsigned(m_columns - 1) : 0u;
    for (unsigned s = 0; s < m_dataSets; ++s) {
        m_valid[s] = ini->GetBooleanValue(section, chartDataSetKey("bHasValidDataRange.", s), m_valid[s]);
        const int start = ini->GetIntegerValue(section, chartDataSetKey("nDataSetStart.", s), 10, int(m_start[s]));
        const int end = ini->GetIntegerValue(section, chartDataSetKey("nDataSetEnd.", s), 10, int(m_end[s]));
        m_start[s] = std::min(unsigned(std::max(start, 0)), lastColumn);
        m_end[s] = std::min(unsigned(std::max(end, 0)), lastColumn);
    }
    // The old cursor belonged to the former shape.
    m_cursor = 0;
}
