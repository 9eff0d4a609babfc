#pragma once
// Command-line arguments as a table of keys and values, and the fixed-slot
// tables behind it.
//
// Keys live in slots of 128 bytes (at most 127 characters) and values in slots
// of 256 bytes (at most 255); longer keys and values are cut to their slot,
// and a key that is looked up is cut the same way, so a long key is known by
// its first 127 bytes.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>

class QCoreApplication;

class TDictionary
{
public:
    static constexpr int keySize = 128;    // slot bytes, terminator included
    static constexpr int valueSize = 256;
    static constexpr int minCapacity = 128;

    explicit TDictionary(int capacity = minCapacity);
    ~TDictionary();
    TDictionary(const TDictionary&) = delete;
    TDictionary& operator=(const TDictionary&) = delete;

    // The stored value of the key, or def when it is missing (or key is null).
    const char* get(const char* key, const char* def) const;
    bool exists(const char* key) const;
    // Replaces the value of an existing key (a null value empties it) or adds
    // the key in the first empty slot, doubling the capacity when full.
    // A null or empty key does nothing.
    void set(const char* key, const char* value);
    // Empties the key's slot; the count of entries stays, and the slot is the
    // first a later set() reuses.
    void unset(const char* key);
    int getint(const char* key, int def) const;
    double getdouble(const char* key, double def) const;
    void setint(const char* key, int value);
    void setdouble(const char* key, double value);
    void copyFrom(const TDictionary* other);

    // Key and value of slot i; null past the number of entries or the capacity.
    const char* key_at(int i) const;
    const char* val_at(int i) const;

    // Walks the keys that begin with a prefix. A call with a prefix starts a
    // new walk from the first slot; a call with a null prefix continues after
    // the key found last. The key found is copied into out (outSize bytes,
    // cut to fit). False when no further key matches or no walk was begun.
    // Each dictionary keeps its own walk, so two walks never disturb each other.
    bool match(const char* prefix, char* out, std::size_t outSize = keySize);

    // Section lines "[key]" for the leading keys without "_", then "key=value"
    // lines from the first key holding "_" on.
    void write(FILE* file) const;

    int size() const { return n; }
    int capacity() const { return cap; }

    // A new buffer of 2 * count * size bytes holding the old buffer's
    // count * size bytes followed by zeros; the old buffer (from new[]) is freed.
    // Null (old buffer kept) when the new size does not fit in memory terms.
    static char* mem_double(char* buffer, int count, int size);

private:
    int findSlot(const char* key) const;
    bool grow();
    char* keyAt(int i) const { return keys + static_cast<std::size_t>(i) * keySize; }
    char* valAt(int i) const { return vals + static_cast<std::size_t>(i) * valueSize; }

    int n = 0;
    int cap = 0;
    char* keys = nullptr;
    char* vals = nullptr;
    // The prefix walk: its pattern and the slot after the key found last.
    char* pattern = nullptr;
    int walkPos = -1;
};

class TArgs
{
public:
    // Reads every argument of the application, the program name included.
    explicit TArgs(QCoreApplication* application);
    explicit TArgs(const QStringList& arguments);
    ~TArgs();
    TArgs(const TArgs&) = delete;
    TArgs& operator=(const TArgs&) = delete;

    bool FindEntry(const QString& key) const;
    QString GetStringValue(const QString& key, const QString& def) const;
    int GetIntegerValue(const QString& key, int ignored, int def) const;
    bool GetBooleanValue(const QString& key, bool def) const;

    const TDictionary* dictionary() const { return dict; }

private:
    static const char* getstring(const TDictionary* d, const QString& key, const char* def);
    static bool find_entry(const TDictionary* d, const QString& key);
    static int getint(const TDictionary* d, const QString& key, int def);
    static int getboolean(const TDictionary* d, const QString& key, int def);
    static void add_entry(TDictionary* d, const QByteArray& key, const QByteArray& value);
    void load(const QStringList& arguments);

    TDictionary* dict;
};

// A table of named dictionaries.
class THeader
{
public:
    static constexpr int nameSize = 64;
    static constexpr int minCapacity = 16;

    explicit THeader(int capacity = minCapacity);
    ~THeader();
    THeader(const THeader&) = delete;
    THeader& operator=(const THeader&) = delete;

    TDictionary* get(const char* name) const;
    // Copies the dictionary into the named slot (adding the name when new);
    // a null dictionary empties the slot's dictionary.
    void set(const char* name, const TDictionary* dictionary);
    void unset(const char* name);
    void copyFrom(const THeader* other);
    // Name and dictionary of slot i; null out of range or for a free slot.
    const char* key_at(int i) const;
    TDictionary* dict_at(int i) const;
    void write(FILE* file) const;

    int size() const { return n; }
    int capacity() const { return cap; }

private:
    int findSlot(const char* name) const;
    bool grow();
    void clear();

    int n = 0;
    int cap = 0;
    char* names = nullptr;
    TDictionary** dicts = nullptr;
};

class TByteArray : public QByteArray
{
public:
    TByteArray() = default;
    explicit TByteArray(int size);
    TByteArray(const TByteArray& other) = default;
    TByteArray& operator=(const TByteArray& other) = default;
    TByteArray(const unsigned char* data, unsigned length);
};
