#pragma once
// The sample store of one chart: up to nine data sets (curves) of float
// samples in one fixed matrix, with the range of columns each set has been
// written in. Set s, column c lives in cell s x columns + c. The matrix is
// allocated once, with the block; storing or reading a sample never
// allocates, so the drawing code may query cells freely while painting.
//
// Every operation that addresses a cell checks it against the shape and the
// matrix: a set past the count, a column outside 0..columns-1 or a cell past
// the matrix is ignored (setters) or answered with a neutral value (getters).
// GUI thread only.

#include <QByteArray>
#include <QString>

#include <vector>

class TIniFiles;

class TChartData
{
public:
    static constexpr unsigned kMaxDataSets = 9;
    // The product's matrix; a larger one serves measurements only.
    static constexpr unsigned kDefaultCapacity = 4500;

    explicit TChartData(const char* name, unsigned capacity = kDefaultCapacity);
    ~TChartData();

    TChartData(const TChartData&) = delete;
    TChartData& operator=(const TChartData&) = delete;

    void init() {}

    // Cursor to cell 0, shape 0 x 0, the ranges of sets 0..n-1 to 0..0, no sets.
    void clear(unsigned n);
    // n above 9 changes nothing; otherwise clear(n), n sets, each with a valid range.
    void setDataSets(unsigned n);
    // Stored as given; addressing checks it against the matrix.
    void setSize(int rows, int columns);

    int rows() const { return m_rows; }
    int data() const { return m_columns; }
    int cols() const { return m_columns - 1; }
    unsigned dataSets() const { return m_dataSets; }
    unsigned capacity() const { return unsigned(m_cells.size()); }
    QString name() const { return QString::fromLatin1(m_name); }

    bool hasValidDataRange(unsigned set) const;
    // Outputs untouched for a set past the count.
    void dataSetRange(unsigned& start, unsigned& end, unsigned set) const;
    void setDataSetStart(unsigned col, unsigned set);
    void setDataSetEnd(unsigned col, unsigned set);
    void setDataSetRange(unsigned start, unsigned end, unsigned set);

    // Stores one sample of column 0..columns-1; the set's range ends at the
    // last column written (also when it moves back) and starts at the lowest.
    void setValue(unsigned set, int col, float value);
    void seek(unsigned set, int col);
    float getValue() const;
    // Column 1 of the set (callers index it with column - 1); null for a set
    // past the count. Moves the cursor there.
    float* getDataSet(unsigned set);
    // The stored value of one cell; null outside the shape or the matrix.
    const float* cell(unsigned set, int col) const;

    // Smallest / largest value of the whole row and its first column; column
    // -1 and 0.0 for a set past the count.
    void minValue(float& value, int& column, unsigned set) const;
    void maxValue(float& value, int& column, unsigned set) const;

    void clearAllValues();
    void copyFrom(const TChartData& other);
    bool operator==(const TChartData& other) const;

    // Quadratic through the three cells before `col`, evaluated at `col`.
    void intrpf(int set, int col);
    // The same for columns 3 .. range end - 1 in order, each on cells already replaced.
    void intrpf(int set);

    // Shape, count, valid flags and ranges in the section named after the
    // block; the cells are not stored.
    void save(TIniFiles* ini) const;
    void load(TIniFiles* ini);

private:
    // Cells of the used sets that exist in the matrix.
    unsigned usedCells() const;
    bool cellIndex(unsigned set, int col, unsigned& index) const;

    char m_name[256];
    int m_rows = 0;
    int m_columns = 0;
    unsigned m_dataSets = 0;
    bool m_valid[kMaxDataSets];
    unsigned m_start[kMaxDataSets];
    unsigned m_end[kMaxDataSets];
    std::vector<float> m_cells;
    unsigned m_cursor = 0;
};
