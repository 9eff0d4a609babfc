#pragma once
// Reader and writer of the tester's ini files.
//
// The whole file is held in memory as a list of sections, each with its list
// of entries, and is written back in one piece. Names are stored folded to
// lower case (ASCII only) and compared case-insensitively; values are kept as
// the bytes read. Two key modes exist: plain keys (the key r of section main
// is stored as "r") and section-prefixed keys (stored as "main_r"); the file
// carries no mark of its mode.
//
// Dialect as read: lines of at most 2047 bytes (a longer line is taken in
// pieces); a line holding "[name]" (no blanks inside) opens a section; other
// lines split at the first "="; a line without "=", with an empty value or
// before the first section is kept as a nameless entry (or ignored) and never
// written back. Loaded sections are sorted by name, and the keys of every
// loaded section but the last one of the file are sorted by name.

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <vector>

class TIniHeader;
class TIniFiles;

// One entry of a section: a named key with its value, or a nameless line.
class TIniKey
{
public:
    TIniKey(TIniHeader* header, const char* line, qsizetype length);
    TIniKey(TIniHeader* header, const QByteArray& line);

    bool hasName() const { return m_hasName; }
    // Stored (lower-case) name; empty for a nameless entry.
    const QByteArray& name() const { return m_name; }
    // Value as stored; empty for a nameless entry.
    const QByteArray& value() const { return m_value; }
    TIniHeader* header() const { return m_header; }

    // Replaces the name as given (callers pass it in lower case); a nameless
    // entry becomes a named one.
    void modifyKeyName(const QByteArray& name);
    void modifyKeyValue(const QByteArray& value);

private:
    TIniHeader* m_header;
    QByteArray m_name;
    QByteArray m_value;
    bool m_hasName = false;
};

// A section with the entries it owns.
class TIniHeader
{
public:
    explicit TIniHeader(const QByteArray& name);
    TIniHeader(const TIniHeader&) = delete;
    TIniHeader& operator=(const TIniHeader&) = delete;

    const QByteArray& name() const { return m_name; }
    int count() const
    {
        parse();
        return int(m_keys.size());
    }
    TIniKey* key(int index) const;

    // First named entry whose stored name equals foldedName.
    TIniKey* find(const QByteArray& foldedName) const;
    // Parses the line as an entry and appends it.
    TIniKey* append(const char* line, qsizetype length);
    bool remove(TIniKey* key);
    // Orders the entries by name in byte order, keeping the order of equal names.
    void sortKeys();
    // Makes the entries and their index now rather than at the first lookup.
    void buildIndex() const;

private:
    friend class TIniKey;
    friend class TIniFiles;
    void setName(const QByteArray& name) { m_name = name; }
    void invalidateIndex() { m_indexValid = false; }
    // A loaded section keeps its lines as the bytes [from, to) of the file's
    // text and makes its entries from them at first use: most callers open a
    // file to read a few keys of a few sections. `sort` orders them as the
    // load would have.
    void setSource(const QByteArray& text, qsizetype from, qsizetype to, bool sort);
    void parse() const
    {
        if (m_pending)
            parsePending();
    }
    void parsePending() const;

    QByteArray m_name;
    mutable std::vector<std::unique_ptr<TIniKey>> m_keys;
    mutable QByteArray m_source; // the whole file's text, shared by its sections
    qsizetype m_from = 0;
    qsizetype m_to = 0;
    mutable bool m_pending = false;
    bool m_sortWhenParsed = false;
    // Lookups answer the first matching entry in list order; the index keeps
    // that answer without walking the list each time.
    mutable QHash<QByteArray, TIniKey*> m_index;
    mutable bool m_indexValid = false;
};

class TIniFiles
{
public:
    explicit TIniFiles(bool plainKeys);
    TIniFiles(const QString& fileName, bool plainKeys);
    TIniFiles(const char* fileName, bool plainKeys);
    // Writes the file back to its remembered name when anything was written.
    ~TIniFiles();

    TIniFiles(const TIniFiles&) = delete;
    TIniFiles& operator=(const TIniFiles&) = delete;

    // The section a line opens as this dialect reads it (name folded and
    // cut as a loaded section's), or false when the line is no section
    // line. A line is one whole line of at most one read piece, without its
    // line break.
    static bool sectionOfLine(const QByteArray& line, QByteArray* name = nullptr);

    bool LoadFromFile(const QString& fileName);
    // Reads text already in memory (an unpacked archive member); the object
    // then has no file name, so nothing is ever written back.
    bool LoadFromData(const QByteArray& data);
    // Written through a temporary file renamed into place (TAtomicFile): a
    // failed write leaves the previous file as it was, and copies left by
    // stopped saves are swept. A successful write to the remembered
    // file clears the modified flag, so the destructor does not write it again.
    bool WriteToFile(const QString& fileName);
    bool WriteToFile();
    // The whole file as WriteToFile writes it.
    QByteArray text() const;
    QString fileName() const { return m_fileName; }
    bool plainKeys() const { return m_plainKeys; }
    bool modified() const { return m_modified; }

    // Sections
    unsigned sections() const { return unsigned(m_headers.size()); }
    QString sectionName(unsigned index) const;
    int getSections(QStringList* list) const;
    bool existsSection(const QString& section) const;
    bool removeHeader(const QString& section);
    // Every section with its own entries, duplicates of a name included.
    void readAllSections(QStringList* list) const;
    void readAllKey(const QString& section, QStringList* list) const;

    // Keys
    bool existsKey(const QString& section, const QString& key) const;
    bool removeKey(const QString& section, const QString& key);
    void matchKey(const QString& section, const QString& prefix, QStringList* list) const;
    void SortSectionIni();

    // Builds now what the first lookups would build: the index of the
    // sections, and the entries and index of each section named. A file
    // read off the GUI thread is made ready there, so that the lookups
    // where it is used do not pay for a file as large as it may be.
    // Lookups answer the same either way.
    void buildIndex(const QStringList& sections = QStringList()) const;

    // Getters: the default when the key is missing.
    QString GetStringValue(const QString& section, const QString& key, const QString& defaultValue) const;
    // The value decoded as UTF-8; a missing key answers the default exactly
    // as given (it is text already, and decoding it again would garble any
    // accented default).
    QString GetUtf8StringValue(const QString& section, const QString& key, const QString& defaultValue) const;
    int GetIntegerValue(const QString& section, const QString& key, int ignored, int defaultValue) const;
    bool GetBooleanValue(const QString& section, const QString& key, bool defaultValue) const;
    double GetDoubleValue(const QString& section, const QString& key, double defaultValue) const;
    QDate GetDateValue(const QString& section, const QString& key, const QDate& defaultValue) const;
    QColor GetColorValue(const QString& section, const QString& key, const QColor& defaultValue) const;
    QFont GetFontValue(const QString& section, const QString& key, const QFont& defaultValue) const;
    // Copies the value (or the default) into out, at most outSize - 1 bytes
    // and a terminating zero.
    void GetStringValue(const char* section, const char* key, const char* defaultValue,
                        char* out, std::size_t outSize) const;

    // Setters: false, and nothing stored, when the text would not read back
    // as the same key (see writeKey).
    bool WriteStringValue(const QString& section, const QString& key, const QString& value);
    bool WriteUtf8StringValue(const QString& section, const QString& key, const QString& value);
    bool WriteIntegerValue(const QString& section, const QString& key, int value);
    bool WriteBooleanValue(const QString& section, const QString& key, bool value);
    bool WriteDoubleValue(const QString& section, const QString& key, double value);
    bool WriteDateValue(const QString& section, const QString& key, const QDate& value);
    bool WriteColorValue(const QString& section, const QString& key, const QColor& value);
    bool WriteFontValue(const QString& section, const QString& key, const QFont& value);

    // Building blocks
    TIniHeader* getHeader(const QString& section) const;
    TIniKey* getKey(const QString& section, const QString& key) const;
    // Stores text under the key, creating section and entry where missing,
    // and sets the modified flag. Refuses (false, nothing changed) a section
    // or key name or a text that would come back as another key or section:
    // line breaks, "=" in a name, blanks in a section name, a "[...]" on the
    // written line, a zero byte, or a line longer than one read piece.
    bool writeKey(const QString& section, const QString& key, const QByteArray& text);

private:
    void clear();
    void loadText(const QByteArray& data);
    QByteArray storedKeyName(const QString& section, const QString& key) const;
    TIniHeader* findHeader(const QByteArray& foldedName) const;
    void buildHeaderIndex() const;
    TIniHeader* appendHeader(const QByteArray& foldedName);
    void invalidateIndex()
    {
        m_indexValid = false;
        m_lastHeader = nullptr;
    }

    QString m_fileName;
    bool m_plainKeys;
    bool m_modified = false;
    std::vector<std::unique_ptr<TIniHeader>> m_headers;
    mutable QHash<QByteArray, TIniHeader*> m_index;
    mutable bool m_indexValid = false;
    // First section of the name looked up last; valid while the index is.
    mutable TIniHeader* m_lastHeader = nullptr;
};
