#pragma once
// Text catalogues: numeric codes to short and long texts in the current
// language.
//
// Three layouts, each with its reader:
//  - line catalogues ("code;short;long" per line, or plain lines counted by
//    number), read whole into memory: TParseStrings, TParseBollettini;
//  - fixed-width catalogues, mapped when opened (the pages are shared with
//    the file cache, so a large one costs no copy), their code column read
//    at opening and each text taken from the mapping when asked for:
//    TParseErrors and its kin TParseParStates, TParseTipoatt, TParseIsto;
//  - the control-unit name catalogue (8 hex digits, 25-character name per
//    line): TParseEcu.
//
// Zipped or scrambled twins are unpacked by the caller (uncompressFile,
// uncompressCryptedFile) into getTemporanyPath() and opened with the remove
// flag, so the copy disappears with the catalogue.
//
// All catalogues of the process share one text codec that follows the
// language settings (strCodecName, or strCodecNameReserve while
// blUseReserveLanguage is set); texts are Latin-1 when the language names no
// codec.
//
// Codes in code mode must be sorted in ascending numeric order: lookups are
// a binary search (TParseBollettini excepted, which scans).

#include <QByteArray>
#include <QString>
#include <vector>

class QFile;
class QTextCodec;

// Codes are qint64, not long: catalogues hold codes up to FFFFFFFF and more,
// which a 32-bit long of the board cannot carry.

class TParseStrings
{
public:
    // A line catalogue loaded from the file.
    TParseStrings(const QString& fileName, bool lineNumberMode, int base, bool removeFile);
    // An empty line catalogue (code mode, base 10), filled by loadFromFile.
    explicit TParseStrings(bool removeFile);

    virtual ~TParseStrings();
    virtual bool loadFromFile(const QString& fileName);
    virtual bool codeExists(qint64 code);
    virtual QString getShortDescription(qint64 code);
    virtual QString getLongDescription(qint64 code);
    virtual void initVariables(bool removeFile);
    virtual int getCodePos(qint64 code);
    virtual void freeMemory();
    virtual void checkForCodec();

    QString fileName() const { return strFileName; }
    int numRecords() const { return iNumRecords; }

    // Set directly by the owners of empty catalogues before a load.
    int iBase = 10;                  // code base, 10 or 16
    bool blLineNumberMode = false;   // codes are line numbers counted from 0
    // Path of the file loaded last (null before the first load), recorded
    // even when that file could not be read.
    QString strFileName;

    TParseStrings(const TParseStrings&) = delete;
    TParseStrings& operator=(const TParseStrings&) = delete;

    // Reads a code written in the base: blanks around it and a sign are
    // allowed; anything else, or a number beyond 64 bits, gives 0.
    static qint64 codeFromText(const char* text, int length, int base);

protected:
    struct TStringRecord
    {
        qint64 code = 0;
        QByteArray shortText;
        QByteArray longText;
    };

    // The record position of the code: line-number mode, or a binary search
    // over readCodeAt. Every catalogue keeps its codes in memory, so a search
    // costs no file access and needs no memo of earlier answers.
    int findPosition(qint64 code);
    // Code of the record at a position; false when it cannot be read.
    virtual bool readCodeAt(int position, qint64* code);
    // Position of the code for a text lookup, served by the code asked last.
    int lookupPosition(qint64 code);
    // One text of the record of the code in the shared codec; empty when the
    // code is not found.
    QString recordText(qint64 code, QByteArray TStringRecord::*text);
    // Bytes of a text in the shared codec, or Latin-1 without one.
    static QString convertText(const QByteArray& bytes);

    // Splits a buffer at its line ends (CR or LF, plus one CR or LF right
    // after it). Text after the last line end is not a line. Answers the
    // start and length of each line and, when asked, the length of the
    // first line with its line end.
    static std::vector<std::pair<int, int>> splitLines(const QByteArray& data,
                                                       int* firstLineWithEnd = nullptr);
    static QByteArray cutAtNul(const QByteArray& bytes);

    int iNumRecords = 0;
    int iLastPos = -1;          // position of the code asked last
    qint64 lLastCode = -1;        // the code asked last
    int iRecordSize = 0;        // fixed-width and control-unit catalogues
    bool blNotInMemory = true;  // records not loaded yet
    bool blRemoveFile = false;  // delete the catalogue's file at destruction
    std::vector<TStringRecord> records;
    QFile* file = nullptr;      // fixed-width catalogues: open for the catalogue's life
    const char* mappedData = nullptr;   // the file's bytes while it is open and mapped
    qint64 mappedSize = 0;

    static QTextCodec* scdTextCodec;
    static QString strOldCodecName;
};

// Fixed-width catalogue: records of iRecordSize bytes; the code in the first
// iSizeCode - 1 characters, then the short text field, then the long text
// field (each read as field width - 1 characters, padding included).
// A fixed-width record: the code, then the short and the long text, each
// field ending in a separator; codes in base 10 or 16.
struct TRecordLayout
{
    int recordSize;
    int sizeCode;
    int sizeShortDescription;
    int sizeLongDescription;
    int base;
};

// The code column is read once when the file is opened, so a lookup searches
// memory; the texts are taken from the file's mapping (or read from the open
// file where it cannot be mapped) when asked for. The kinds below differ
// only in their layout.
class TParseErrors : public TParseStrings
{
public:
    TParseErrors(const QString& fileName, bool removeFile);
    explicit TParseErrors(bool removeFile);

    bool loadFromFile(const QString& fileName) override;
    QString getShortDescription(qint64 code) override;
    QString getLongDescription(qint64 code) override;
    void initVariables(bool removeFile) override;
    int getCodePos(qint64 code) override;

    int recordSize() const { return iRecordSize; }
    int sizeShortDescription() const { return iSizeShortDescription; }

protected:
    static const TRecordLayout kLayout;
    // The catalogue of that layout, opened on *fileName unless it is null.
    TParseErrors(const TRecordLayout& layout, const QString* fileName, bool removeFile);

    bool readCodeAt(int position, qint64* code) override;
    QString readField(qint64 code, qint64 fieldOffset, int fieldWidth);
    // Fills codeColumn from the open file; a failed read leaves the records
    // after it without a code, so a search reaching them finds nothing.
    void readCodeColumn();

    std::vector<qint64> codeColumn;

    const TRecordLayout& layout;
    int iSizeCode = 9;
    int iSizeShortDescription = 71;
    int iSizeLongDescription = 0;
};

// Parameters, states, activations, infos and control units: 107-byte records.
class TParseParStates : public TParseErrors
{
public:
    TParseParStates(const QString& fileName, bool removeFile);
    explicit TParseParStates(bool removeFile);

private:
    static const TRecordLayout kLayout;
};

// Activation types: 13-byte records.
class TParseTipoatt : public TParseErrors
{
public:
    TParseTipoatt(const QString& fileName, bool removeFile);
    explicit TParseTipoatt(bool removeFile);

private:
    static const TRecordLayout kLayout;
};

// 33-byte records.
class TParseIsto : public TParseErrors
{
public:
    TParseIsto(const QString& fileName, bool removeFile);
    explicit TParseIsto(bool removeFile);

private:
    static const TRecordLayout kLayout;
};

// Control-unit names: per line 8 hex digits, one character, 25-character
// name; every line as long as the first.
class TParseEcu : public TParseStrings
{
public:
    TParseEcu(const QString& fileName, bool removeFile);
    explicit TParseEcu(bool removeFile);
    bool loadFromFile(const QString& fileName) override;
    void initVariables(bool removeFile) override;
};

// Bulletin texts: a line catalogue whose lookup takes the first record of
// the code in file order, so the file need not be sorted.
class TParseBollettini : public TParseStrings
{
public:
    TParseBollettini(const QString& fileName, bool lineNumberMode, int base, bool removeFile);
    explicit TParseBollettini(bool removeFile);
    int getCodePos(qint64 code) override;
};
