/*
 * Parses program arguments into a dictionary and offers typed lookups on it, along with a table of
 * named dictionaries. TDictionary keeps keys and values in two parallel arrays of fixed-size
 * slots, where an empty key marks a free slot. TArgs fills one dictionary from its constructor
 * through load(), which clips, trims and lower-cases names, and the getters fold the asked name
 * the same way before they search. THeader applies the slot scheme to names and owns a separate
 * dictionary for each. Pointers handed out by the lookups point into these tables and last only
 * until the entry or table is replaced.
 */
#include "core/targs.h"

#include "core/strlib.h"

#include <QCoreApplication>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Copies text into a slot of slotSize bytes, cut to fit and terminated.
void putSlot(char* slot, std::size_t slotSize, const char* text)
{
    // A null text clears the slot. The rest of the slot is always zeroed, so nothing of a longer
    // former text remains and a cleared key reads as free.
    std::size_t len = text ? ::strnlen(text, slotSize - 1) : 0;
    std::memcpy(slot, text ? text : "", len);
    std::memset(slot + len, 0, slotSize - len);
}

// A stored key matches the asked one cut to the slot: a long key is known by
// its first keySize - 1 bytes.
bool sameKey(const char* stored, const char* key)
{
    return std::strncmp(stored, key, TDictionary::keySize - 1) == 0;
}

// Cuts UTF-8 bytes to at most maxBytes without splitting a character.
QByteArray clipUtf8(const QByteArray& bytes, int maxBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes;
    // Steps back while the first byte to be dropped is a continuation byte. "aé" is 61 C3 A9; with
    // maxBytes 2 the byte at 2 is A9, so cut goes to 1 and only "a" is kept.
    int cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    return bytes.left(cut);
}

bool isArgBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int clampToInt(long v)
{
    // long is wider than int on 64-bit Linux, where a plain cast would turn a large number into an
    // unrelated one.
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

} // namespace

// ---------------------------------------------------------------- TDictionary

TDictionary::TDictionary(int capacity)
{
    // The trailing () on the arrays zeroes them, which makes every slot free from the start.
    cap = capacity < minCapacity ? minCapacity : capacity;
    keys = new char[static_cast<std::size_t>(cap) * keySize]();
    vals = new char[static_cast<std::size_t>(cap) * valueSize]();
}

TDictionary::~TDictionary()
{
    delete[] keys;
    delete[] vals;
    delete[] pattern;
}

char* TDictionary::mem_double(char* buffer, int count, int size)
{
    // Answers a zeroed buffer of twice the size with the old contents in front, and frees the old
    // one. On failure it answers null and the old buffer stays valid, so the caller must keep its
    // pointer until the result is tested.
    if (count < 0 || size <= 0)
        return nullptr;
    const std::size_t old = static_cast<std::size_t>(count) * static_cast<std::size_t>(size);
    // Keeps 2 * old from wrapping around.
    if (old > (static_cast<std::size_t>(-1) / 4))
        return nullptr;
    char* fresh = new (std::nothrow) char[2 * old]();
    if (!fresh)
        return nullptr;
    if (buffer)
        std::memcpy(fresh, buffer, old);
    delete[] buffer;
    return fresh;
}

bool TDictionary::grow()
{
    if (cap > INT_MAX / 2)
        return false;
    // Values first: should the keys then fail to grow, a larger value table
    // under the old capacity is harmless.
    char* v = mem_double(vals, cap, valueSize);
    if (!v)
        return false;
    vals = v;
    char* k = mem_double(keys, cap, keySize);
    if (!k)
        return false;
    keys = k;
    // Raised only after both tables have grown, since every scan trusts cap for keys and values
    // alike.
    cap *= 2;
    return true;
}

int TDictionary::findSlot(const char* key) const
{
    // An empty key marks a free slot, so it can never be looked up or stored.
    if (!key || !*key)
        return -1;
    // Runs over the whole capacity, because unset() leaves free slots between used ones.
    for (int i = 0; i < cap; ++i) {
        const char* k = keyAt(i);
        if (*k && sameKey(k, key))
            return i;
    }
    return -1;
}

const char* TDictionary::get(const char* key, const char* def) const
{
    const int i = findSlot(key);
    // The pointer leads into the value table: a later set() may overwrite the text or, by growing,
    // free the table.
    return i < 0 ? def : valAt(i);
}

bool TDictionary::exists(const char* key) const
{
    return findSlot(key) >= 0;
}

void TDictionary::set(const char* key, const char* value)
{
    if (!key || !*key)
        return;
    // A known key keeps its slot and only its value changes. A new key takes the first free slot,
    // so slot order need not be the order of insertion. When the table cannot grow, the new pair
    // is not stored.
    int i = findSlot(key);
    if (i >= 0) {
        putSlot(valAt(i), valueSize, value);
        return;
    }
    if (n >= cap && !grow())
        return;
    for (i = 0; i < cap; ++i)
        if (!*keyAt(i))
            break;
    if (i == cap)
        return;
    putSlot(keyAt(i), keySize, key);
    putSlot(valAt(i), valueSize, value);
    ++n;
}

void TDictionary::unset(const char* key)
{
    const int i = findSlot(key);
    if (i < 0)
        return;
    // The other entries stay where they are, so their slot numbers remain valid.
    putSlot(keyAt(i), keySize, nullptr);
    putSlot(valAt(i), valueSize, nullptr);
}

int TDictionary::getint(const char* key, int def) const
{
    const int i = findSlot(key);
    // def stands only for a missing key. A stored value without a leading number gives 0, and
    // "12abc" gives 12.
    return i < 0 ? def : clampToInt(std::strtol(valAt(i), nullptr, 10));
}

double TDictionary::getdouble(const char* key, double def) const
{
    const int i = findSlot(key);
    return i < 0 ? def : std::strtod(valAt(i), nullptr);
}

void TDictionary::setint(const char* key, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    set(key, text);
}

void TDictionary::setdouble(const char* key, double value)
{
    char text[64];
    // %g keeps six significant digits: 1234567 is stored as "1.23457e+06" and read back as
    // 1234570.
    std::snprintf(text, sizeof text, "%g", value);
    set(key, text);
}

void TDictionary::copyFrom(const TDictionary* other)
{
    if (!other || other == this)
        return;
    // Both new tables are allocated before the old ones are freed. Whole tables are copied, free
    // slots included, so each entry keeps its slot number.
    char* k = new char[static_cast<std::size_t>(other->cap) * keySize];
    char* v = new char[static_cast<std::size_t>(other->cap) * valueSize];
    std::memcpy(k, other->keys, static_cast<std::size_t>(other->cap) * keySize);
    std::memcpy(v, other->vals, static_cast<std::size_t>(other->cap) * valueSize);
    delete[] keys;
    delete[] vals;
    keys = k;
    vals = v;
    cap = other->cap;
    n = other->n;
    // Ends a walk begun by match(), whose position belonged to the old contents; the next walk
    // must start with a prefix.
    walkPos = -1;
}

const char* TDictionary::key_at(int i) const
{
    // A free slot within the range answers an empty string, not null, so a caller that walks the
    // slots must test the first character.
    return (i < 0 || i > n || i >= cap) ? nullptr : keyAt(i);
}

const char* TDictionary::val_at(int i) const
{
    return (i < 0 || i > n || i >= cap) ? nullptr : valAt(i);
}

bool TDictionary::match(const char* prefix, char* out, std::size_t outSize)
{
    // A prefix starts a new walk and a null prefix continues the last one. With the keys "ab", "b"
    // and "ac", match("a") finds "ab", the next call with null finds "ac" and the one after
    // answers false. An empty prefix matches every stored key.
    if (prefix) {
        if (!pattern)
            pattern = new char[keySize]();
        putSlot(pattern, keySize, prefix);
        walkPos = 0;
    } else if (walkPos < 0) {
        return false;
    }
    const std::size_t plen = std::strlen(pattern);
    // set() raises n for each new key and unset() does not lower it, so the walk still reaches
    // entries that lie behind an emptied slot.
    for (; walkPos < n && walkPos < cap; ++walkPos) {
        const char* k = keyAt(walkPos);
        if (*k && std::strncmp(k, pattern, plen) == 0) {
            if (out && outSize > 0)
                putSlot(out, outSize, k);
            // Moves past the hit, or the next call would find the same key again.
            ++walkPos;
            return true;
        }
    }
    return false;
}

void TDictionary::write(FILE* file) const
{
    if (!file)
        return;
    // Keys before the first one with an underscore are written as section lines, and all from that
    // one on as key=value. The slots "body", "body_type" and "year" give "[body]", "body_type=..."
    // and "year=...".
    bool keyLines = false;
    for (int i = 0; i < cap; ++i) {
        const char* k = keyAt(i);
        if (!*k)
            continue;
        if (!keyLines && !std::strchr(k, '_')) {
            std::fprintf(file, "[%s]\n", k);
        } else {
            keyLines = true;
            std::fprintf(file, "%s=%s\n", k, valAt(i));
        }
    }
}

// ---------------------------------------------------------------------- TArgs

TArgs::TArgs(QCoreApplication* application) : dict(new TDictionary(TDictionary::minCapacity))
{
    // The arguments are the application's; they are read through the class so
    // that any application object (or none) will do.
    (void)application;
    // Without an application object there are no arguments to ask for, and the dictionary stays
    // empty.
    load(QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList());
}

TArgs::TArgs(const QStringList& arguments) : dict(new TDictionary(TDictionary::minCapacity))
{
    load(arguments);
}

TArgs::~TArgs()
{
    delete dict;
}

void TArgs::add_entry(TDictionary* d, const QByteArray& key, const QByteArray& value)
{
    d->set(key.constData(), value.constData());
}

// Splits "key = value", "key = \"value\"" or "key = 'value'" (a ";" or "#"
// ends an unquoted value). Both parts must be non-empty.
static bool splitArgument(const QByteArray& arg, QByteArray* key, QByteArray* value)
{
    const int eq = arg.indexOf('=');
    // Turns away both a missing "=" and an empty key.
    if (eq <= 0)
        return false;
    int i = eq + 1;
    while (i < arg.size() && isArgBlank(arg.at(i)))
        ++i;
    const QByteArray rest = arg.mid(i);
    for (const char quote : {'"', '\''}) {
        if (rest.startsWith(quote)) {
            const int end = rest.indexOf(quote, 1);
            // Without a closing quote the value runs to the end of the argument. Inside quotes ";"
            // and "#" are ordinary characters, so name="a;b" gives a;b.
            const QByteArray v = rest.mid(1, end < 0 ? -1 : end - 1);
            if (!v.isEmpty()) {
                *key = arg.left(eq);
                *value = v;
                return true;
            }
        }
    }
    int end = 0;
    // For "n=5 # five" this stops at "#" and leaves "5 "; load() crops the blank.
    while (end < rest.size() && rest.at(end) != ';' && rest.at(end) != '#')
        ++end;
    if (end == 0)
        return false;
    *key = arg.left(eq);
    *value = rest.left(end);
    return true;
}

void TArgs::load(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        const QByteArray given = argument.toUtf8();
        // Makes a copy of its own, without the leading blanks, because strskp() answers a pointer
        // into given.
        const QByteArray arg(strskp(given.constData()));
        QByteArray key, value;
        if (splitArgument(arg, &key, &value)) {
            // Clipped here first, so the slot's plain byte cut has nothing left to cut and cannot
            // split a character. The QByteArray takes the text out of strcrop()'s buffer before
            // the next line uses that buffer again.
            const QByteArray k(strlwc(strcrop(clipUtf8(key, TDictionary::keySize - 1).constData())));
            const QByteArray v(strcrop(clipUtf8(value, TDictionary::valueSize - 1).constData()));
            // A name given twice keeps its last value: "a=1" followed by "a=2" leaves 2.
            add_entry(dict, k, v);
        } else {
            // An argument that does not split, such as "-v", becomes a key with an empty value.
            add_entry(dict, clipUtf8(given, TDictionary::keySize - 1), QByteArray());
        }
    }
}

const char* TArgs::getstring(const TDictionary* d, const QString& key, const char* def)
{
    // Clipped to the same length as in load(), so an overlong name is cut at the same byte and
    // still matches.
    const QByteArray asked = clipUtf8(key.toUtf8(), TDictionary::keySize - 1);
    return d->get(strlwc(asked.constData()), def);
}

bool TArgs::find_entry(const TDictionary* d, const QString& key)
{
    // Null can only mean a missing key here, since a key without a value answers an empty string
    // and counts as found.
    return getstring(d, key, nullptr) != nullptr;
}

int TArgs::getint(const TDictionary* d, const QString& key, int def)
{
    const char* v = getstring(d, key, nullptr);
    return v ? clampToInt(std::strtol(v, nullptr, 10)) : def;
}

int TArgs::getboolean(const TDictionary* d, const QString& key, int def)
{
    const char* v = getstring(d, key, nullptr);
    if (!v)
        return def;
    // Only the first character decides: "yes" and "True" give 1, "no" gives 0. An empty value or a
    // word such as "on" falls to def.
    switch (v[0]) {
    case 'Y': case 'y': case '1': case 'T': case 't':
        return 1;
    case 'N': case 'n': case '0': case 'F': case 'f':
        return 0;
    default:
        return def;
    }
}

bool TArgs::FindEntry(const QString& key) const
{
    return find_entry(dict, key);
}

QString TArgs::GetStringValue(const QString& key, const QString& def) const
{
    const char* v = getstring(dict, key, nullptr);
    // fromUtf8() copies the text, so the result does not depend on the dictionary.
    return v ? QString::fromUtf8(v) : def;
}

int TArgs::GetIntegerValue(const QString& key, int ignored, int def) const
{
    (void)ignored;
    return getint(dict, key, def);
}

bool TArgs::GetBooleanValue(const QString& key, bool def) const
{
    return getboolean(dict, key, def ? 1 : 0) != 0;
}

// -------------------------------------------------------------------- THeader

THeader::THeader(int capacity)
{
    cap = capacity < minCapacity ? minCapacity : capacity;
    names = new char[static_cast<std::size_t>(cap) * nameSize]();
    dicts = new TDictionary*[cap]();
}

THeader::~THeader()
{
    clear();
}

void THeader::clear()
{
    // Deletes the dictionaries before the array that points to them. With n and cap at 0 the scans
    // end at once and do not touch the null tables.
    if (dicts)
        for (int i = 0; i < cap; ++i)
            delete dicts[i];
    delete[] dicts;
    delete[] names;
    dicts = nullptr;
    names = nullptr;
    n = cap = 0;
}

bool THeader::grow()
{
    if (cap > INT_MAX / 2)
        return false;
    char* fresh = TDictionary::mem_double(names, cap, nameSize);
    if (!fresh)
        return false;
    names = fresh;
    TDictionary** d = new (std::nothrow) TDictionary*[static_cast<std::size_t>(cap) * 2]();
    if (!d)
        return false;  // the names grew alone, harmless under the old capacity
    // Only the pointers move, so a dictionary obtained from get() stays valid when the table
    // grows.
    for (int i = 0; i < cap; ++i)
        d[i] = dicts[i];
    delete[] dicts;
    dicts = d;
    cap *= 2;
    return true;
}

int THeader::findSlot(const char* name) const
{
    if (!name || !*name)
        return -1;
    for (int i = 0; i < cap; ++i) {
        const char* s = names + static_cast<std::size_t>(i) * nameSize;
        // A long name is known by its first nameSize - 1 bytes.
        if (*s && std::strncmp(s, name, nameSize - 1) == 0)
            return i;
    }
    return -1;
}

TDictionary* THeader::get(const char* name) const
{
    const int i = findSlot(name);
    // The dictionary still belongs to this object and must not be deleted by the caller; set() on
    // the same name, unset() and copyFrom() destroy it.
    return i < 0 ? nullptr : dicts[i];
}

void THeader::set(const char* name, const TDictionary* dictionary)
{
    if (!name || !*name)
        return;
    int i = findSlot(name);
    if (i < 0) {
        if (n >= cap && !grow())
            return;
        for (i = 0; i < cap; ++i)
            if (!names[static_cast<std::size_t>(i) * nameSize])
                break;
        if (i == cap)
            return;
        putSlot(names + static_cast<std::size_t>(i) * nameSize, nameSize, name);
        ++n;
    }
    // The stored dictionary is replaced by a deep copy, or by an empty one for null. The caller
    // keeps its own object, which must not be the one stored under this name.
    delete dicts[i];
    dicts[i] = new TDictionary(dictionary ? dictionary->capacity() : TDictionary::minCapacity);
    if (dictionary)
        dicts[i]->copyFrom(dictionary);
}

void THeader::unset(const char* name)
{
    const int i = findSlot(name);
    if (i < 0)
        return;
    putSlot(names + static_cast<std::size_t>(i) * nameSize, nameSize, nullptr);
    delete dicts[i];
    dicts[i] = nullptr;
    // n counts the names in use, not the last used slot, so the loops over names run to cap.
    --n;
}

void THeader::copyFrom(const THeader* other)
{
    if (!other || other == this)
        return;
    clear();
    cap = other->cap;
    n = other->n;
    names = new char[static_cast<std::size_t>(cap) * nameSize];
    std::memcpy(names, other->names, static_cast<std::size_t>(cap) * nameSize);
    dicts = new TDictionary*[cap]();
    for (int i = 0; i < cap; ++i) {
        // Each dictionary is copied into the slot of the same number, so it still lines up with
        // its name; free slots stay null.
        if (other->dicts[i]) {
            dicts[i] = new TDictionary(other->dicts[i]->capacity());
            dicts[i]->copyFrom(other->dicts[i]);
        }
    }
}

const char* THeader::key_at(int i) const
{
    if (i < 0 || i >= cap)
        return nullptr;
    const char* s = names + static_cast<std::size_t>(i) * nameSize;
    // Unlike in TDictionary, a free slot answers null here; dict_at() and write() rely on that to
    // skip it.
    return *s ? s : nullptr;
}

TDictionary* THeader::dict_at(int i) const
{
    return key_at(i) ? dicts[i] : nullptr;
}

void THeader::write(FILE* file) const
{
    if (!file)
        return;
    for (int i = 0; i < cap; ++i) {
        const char* name = key_at(i);
        if (!name)
            continue;
        std::fprintf(file, "[%s]\n", name);
        if (dicts[i])
            dicts[i]->write(file);
    }
}

// ----------------------------------------------------------------- TByteArray

TByteArray::TByteArray(int size) : QByteArray(size < 0 ? 0 : size, Qt::Uninitialized) {}

// Null data gives an empty array whatever length says. Otherwise exactly length bytes are copied,
// zero bytes included.
TByteArray::TByteArray(const unsigned char* data, unsigned length)
    : QByteArray(data ? reinterpret_cast<const char*>(data) : nullptr,
                 data ? static_cast<qsizetype>(length) : 0)
{
}
