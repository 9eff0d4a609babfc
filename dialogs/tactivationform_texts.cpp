// Module message and key texts of the module dialogs: the text of one text
// reference, key maps and key signs, and the value and unit fields.

#include "dialogs/tactivationform.h"

#include "core/tparsestrings.h"
#include "core/util.h"

#include <QFile>

#include <cstring>
#include <limits>
#include <memory>

namespace {

// Catalogue numbers of a module text reference.
constexpr int TABLE_PARAMETERS = 1;
constexpr int TABLE_ACTIVATIONS = 4;
constexpr int TABLE_SAE_ERRORS = 5;
constexpr int TABLE_MAKER_ERRORS = 6;
constexpr int TABLE_UNITS = 10;

// Indexed by table number minus TABLE_PARAMETERS, so the order must stay that of catalogues 1 to
// 4. The names carry no extension because the callers append both ".txt" and ".zip" to them.
const char* const kParStateFiles[] = {"/param", "/stati", "/info", "/attiva"};

// The decimal number at the start of a text (blanks and a sign allowed), 0
// when there is none: a key map is module data, so a bad entry just names no
// button.
int leadingNumber(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return static_cast<int>(TParseStrings::codeFromText(bytes.constData(), bytes.size(), 10));
}

// A null catalogue gives an empty text here, so callers may pass on a table that was not supplied
// without checking it first.
QString shortText(TParseStrings* catalogue, int code)
{
    return catalogue ? catalogue->getShortDescription(code) : QString();
}

} // namespace

// Works on the string alone, without asking the file system: "/a/b/" gives "/a", "data" gives "."
// and "/data" gives an empty string, so that a caller can append "/name" to any of them.
QString TActivationForm::parentDirectory(const QString& dataDir)
{
    QString dir = dataDir;
    // Trailing separators go first, otherwise the last "/" found below would be the one at the end
    // and the directory itself would come back. A lone "/" is kept.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    const int cut = dir.lastIndexOf(QLatin1Char('/'));
    if (cut < 0)
        return QStringLiteral(".");
    if (cut == 0)
        return QString();  // a directory right under the root: "/tasti.txt" follows
    return dir.left(cut);
}

void TActivationForm::unpackTwin(const QString& textFile, const QString& packedFile)
{
    // A text file already there is left as it is, even beside a newer archive. With neither file
    // present nothing happens, and the catalogue is then built on a missing file.
    if (!QFile::exists(textFile) && QFile::exists(packedFile))
        uncompressFile(packedFile, textFile);
}

// The variant without a dialog: tables 1 to 4 and 10 are opened anew at each call, while messages
// and key maps are opened only when the caller passes null. The table ranges here, in the member
// overload and in putText must agree.
void TActivationForm::GetStringMessage(int code, int table, int slot, QString& out0, QString& out1, QString& out2,
                                       QString& out3, QString& keys, QString dataDir, TParseStrings* saeErrors,
                                       TParseStrings* makerErrors, TParseStrings* messages, TParseStrings* keyMaps)
{
    if (code < 0)
        return;

    // These own what is opened for this call only. They must outlive putText, which reads through
    // the raw pointers taken from them.
    std::unique_ptr<TParseStrings> own;
    std::unique_ptr<TParseStrings> ownKeyMaps;
    TParseStrings* catalogue = nullptr;
    if (table >= TABLE_PARAMETERS && table <= TABLE_ACTIVATIONS) {
        const QString base = dataDir + QLatin1String(kParStateFiles[table - TABLE_PARAMETERS]);
        const QString file = base + QStringLiteral(".txt");
        unpackTwin(file, base + QStringLiteral(".zip"));
        own = std::make_unique<TParseParStates>(file, false);
        catalogue = own.get();
    } else if (table == TABLE_SAE_ERRORS) {
        catalogue = saeErrors;
    } else if (table == TABLE_MAKER_ERRORS) {
        catalogue = makerErrors;
    } else if (table == TABLE_UNITS) {
        const QString file = dataDir + QStringLiteral("/umis.txt");
        unpackTwin(file, dataDir + QStringLiteral("/umis.zip"));
        own = std::make_unique<TParseStrings>(file, true, 10, false);
        // Code 0 of the module messages opens nothing: the catalogue stays null, and putText
        // empties the slot's line and leaves the accumulated keys alone.
        catalogue = own.get();
    } else if (code != 0) {
        const QString messageFile = dataDir + QStringLiteral("/messag.txt");
        unpackTwin(messageFile, dataDir + QStringLiteral("/messag.zip"));
        if (!messages) {
            own = std::make_unique<TParseStrings>(messageFile, false, 10, false);
            messages = own.get();
        }
        if (!keyMaps) {
            ownKeyMaps = std::make_unique<TParseStrings>(parentDirectory(dataDir) + QStringLiteral("/tasti.txt"),
                                                         false, 10, false);
            keyMaps = ownKeyMaps.get();
        }
        catalogue = messages;
    }
    putText(code, table, slot, out0, out1, out2, out3, keys, catalogue, keyMaps);
}

// Shared end of both lookups: it fetches the text, extends the key map for module messages,
// replaces key tokens by signs and fills one line. The result depends on the order of calls, since
// keys grows from one reference of a message to the next.
void TActivationForm::putText(int code, int table, int slot, QString& out0, QString& out1, QString& out2,
                              QString& out3, QString& keys, TParseStrings* catalogue, TParseStrings* keyMaps)
{
    if (code < 0)
        return;

    QString text;
    // Catalogue texts have no key map of their own, so their tokens are resolved with what earlier
    // references of the same message left in keys. Module messages replace this below with their
    // own map.
    QString working = keys;

    if ((table >= TABLE_PARAMETERS && table <= TABLE_MAKER_ERRORS) || table == TABLE_UNITS) {
        text = shortText(catalogue, code);
    } else if (code != 0) {
        text = shortText(catalogue, code);
        if (text.isEmpty()) {
            // The catalogue's fallback text stands for any unknown message.
            code = 0;
            text = shortText(catalogue, code);
        }
        // Looked up after the fallback, so an unknown message also gets the key map of code 0 and
        // not that of its own number.
        working = shortText(keyMaps, code);

        // Only the part before the first "@" is shown: "ABC@DEF" becomes "ABC". Texts of the other
        // catalogues keep the character.
        const int at = text.indexOf(QLatin1Char('@'));
        if (at >= 0)
            text.truncate(at);

        if (keys.isEmpty()) {
            keys = working;
        } else if (!working.isEmpty()) {
            // Both maps begin and end with "#", so one of the two meeting signs is dropped:
            // "#F3=3#" and "#ESC=5#" join to "#F3=3#ESC=5#". An empty map must not get here, or
            // keys would lose its closing sign for nothing.
            keys.chop(1);
            keys += working;
        }
    }

    // Trimmed before the signs go in, because a sign brings its own blanks and these are to
    // survive at either end of the text.
    text = applyKeySigns(text.trimmed(), working);

    switch (slot) {
    case 0: out0 = text; break;
    case 1: out1 = text; break;
    case 2: out2 = text; break;
    default: out3 = text; break;
    }
}

QList<TActivationForm::TKeyMapEntry> TActivationForm::parseKeyMap(const QString& keyMap)
{
    QList<TKeyMapEntry> entries;
    if (keyMap.isEmpty())
        return entries;
    // "#F3=3#ESC=5#" loses its first character and splits into "F3=3", "ESC=5" and an empty part
    // left by the closing "#", which the loop skips.
    const QStringList parts = keyMap.mid(1).split(QLatin1Char('#'));
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        TKeyMapEntry e;
        const int eq = part.indexOf(QLatin1Char('='));
        // An entry without "=" keeps button 0, which applyKeySigns and buttonBindings both pass
        // over.
        if (eq < 0) {
            e.token = part;
        } else {
            e.token = part.left(eq);
            e.button = leadingNumber(part.mid(eq + 1));
        }
        entries.append(e);
    }
    return entries;
}

int TActivationForm::moduleKeyCode(const QString& token)
{
    // "F3" gives 3, while "ESC" leaves "SC" and gives 0. That differs from the 1 which
    // buttonBindings leaves for a button without an entry.
    return leadingNumber(token.mid(1));
}

QString TActivationForm::keySign(int button, const QString& token)
{
    QString sign;
    switch (button) {
    case KeyIncrement: sign = QString(QChar(0x2191)); break;
    case KeyDecrement: sign = QString(QChar(0x2193)); break;
    // The save key has no picture of its own: the text names the key itself
    // (F3, F4), or a function key when the map names none.
    case KeySave: sign = token.isEmpty() ? QStringLiteral("F") : token; break;
    case KeyConfirm: sign = QString(QChar(0x25C4)) + QChar(0x2518); break;
    case KeyCancel: sign = QStringLiteral("ESC/C"); break;
    default: return QString();
    }
    // The quotes and outer blanks set the sign apart from the words around it: token F3 on the
    // save button becomes "F3" in quotes with a blank on each side.
    return QStringLiteral(" \"") + sign + QStringLiteral("\" ");
}

QString TActivationForm::applyKeySigns(const QString& text, const QString& keyMap)
{
    QString out = text;
    for (const TKeyMapEntry& e : parseKeyMap(keyMap)) {
        // An empty token would match between every two characters.
        if (e.token.isEmpty() || e.button < KeyIncrement || e.button > KeyCancel)
            continue;
        // Entries are applied in map order, each to the result of the one before. The save sign
        // contains its own token, which is harmless because replace does not search the text it
        // has just inserted.
        out.replace(e.token, keySign(e.button, e.token), Qt::CaseSensitive);
    }
    return out;
}

QList<TActivationForm::TButtonBinding> TActivationForm::buttonBindings(const QString& keyMap)
{
    // Starts with five default bindings: no label, key code 1, not named.
    QList<TButtonBinding> buttons(kKeyButtons);
    for (const TKeyMapEntry& e : parseKeyMap(keyMap)) {
        // Guards the index below: a bad entry has button 0 and would address element -1.
        if (e.button < KeyIncrement || e.button > KeyCancel)
            continue;
        // With "#F3=3#ESC=5#", element 2 gets label F3 and code 3, element 4 gets label ESC and
        // code 0, and the other three keep their defaults.
        TButtonBinding& b = buttons[e.button - 1];
        b.label = e.token;
        b.keyCode = moduleKeyCode(e.token);
        b.named = true;
    }
    return buttons;
}

QString TActivationForm::formatValue(int displayType, float value, int digits)
{
    if (displayType == 1) {
        // For type 1 these two numbers select a base, so 10 does not mean ten decimals here: 255.7
        // gives "255" with 10 and "ff" with 16, the fraction being cut off.
        if (digits == 10 || digits == 16) {
            // Values beyond the integer range are clamped rather than left
            // to an undefined conversion.
            const double v = static_cast<double>(value);
            // Also the result for a value that is not a number, since it fails all three tests
            // below, v == v included.
            qint64 whole = 0;
            // The limit lies a little below the largest 64-bit integer, so whatever passes both
            // tests can be converted. Infinities end at the limits too.
            if (v >= 9.2e18)
                whole = std::numeric_limits<qint64>::max();
            else if (v <= -9.2e18)
                whole = std::numeric_limits<qint64>::min();
            else if (v == v)
                whole = static_cast<qint64>(v);
            return QString::number(whole, digits);
        }
        return QString::number(static_cast<double>(value), 'f', qBound(0, digits, 15));
    }
    quint32 bits = 0;
    // The markers are exact bit patterns, so the bits are compared and not the float values.
    // Copying them avoids reading a float through an integer pointer.
    std::memcpy(&bits, &value, sizeof bits);
    if (bits == kValueMarkerBits[0])
        return QStringLiteral(">><<");
    if (bits == kValueMarkerBits[1])
        return QStringLiteral("0");
    if (bits == kValueMarkerBits[2])
        return QStringLiteral("---");
    return QString::number(static_cast<double>(value), 'f', qBound(0, digits, 15));
}

bool TActivationForm::showsValue(int displayType, int field)
{
    // Rows are display types 0 to 5, columns the first, second and third value. Type 4, for
    // instance, shows the first two.
    static const bool shown[6][3] = {
        {false, false, false}, {true, true, true}, {false, true, false},
        {true, true, true},    {true, true, false}, {false, true, true},
    };
    // Must come before the table access, as the type and the field index it directly.
    if (displayType < 0 || displayType > 5 || field < 0 || field > 2)
        return false;
    return shown[displayType][field];
}

bool TActivationForm::showsUnit(int displayType)
{
    // Type 1 shows its values without a unit, because its digits argument already carries the unit
    // code.
    return displayType >= 2 && displayType <= 5;
}

QString TActivationForm::unitText(const QString& dataDir, int unitCode)
{
    const QString file = dataDir + QStringLiteral("/umis.txt");
    unpackTwin(file, dataDir + QStringLiteral("/umis.zip"));
    TParseStrings units(file, true, 10, false);
    return units.getShortDescription(unitCode);
}

// ---- The dialog's catalogues ---------------------------------------------------
// A catalogue can be as large as an archive may unpack to: a dialog reads
// each at most once, and not at all when its creator gave it.

TParseStrings* TActivationForm::messageTable()
{
    // The given catalogue is asked for at each call and wins over an own copy. It stays the
    // creator's property, whereas the own copy belongs to the dialog.
    if (m_given.messages)
        return m_given.messages;
    if (!m_messages) {
        const QString file = m_dataDir + QStringLiteral("/messag.txt");
        unpackTwin(file, m_dataDir + QStringLiteral("/messag.zip"));
        m_messages = std::make_unique<TParseStrings>(file, false, 10, false);
    }
    return m_messages.get();
}

TParseStrings* TActivationForm::keyMapTable()
{
    if (m_given.keyMaps)
        return m_given.keyMaps;
    // Unlike the other catalogues this one has no archive to unpack, and it lies one level above
    // the data directory.
    if (!m_keyMaps)
        m_keyMaps = std::make_unique<TParseStrings>(parentDirectory(m_dataDir) + QStringLiteral("/tasti.txt"), false,
                                                    10, false);
    return m_keyMaps.get();
}

TParseStrings* TActivationForm::unitTable()
{
    if (m_given.units)
        return m_given.units;
    if (!m_units) {
        const QString file = m_dataDir + QStringLiteral("/umis.txt");
        // Noted before unpacking and confirmed after it, so the flag is true only when the file
        // was absent and this call produced it. cachedUnitText deletes the file on the strength of
        // this flag.
        m_unitsUnpackedHere = !QFile::exists(file);
        unpackTwin(file, m_dataDir + QStringLiteral("/umis.zip"));
        m_unitsUnpackedHere = m_unitsUnpackedHere && QFile::exists(file);
        m_units = std::make_unique<TParseStrings>(file, true, 10, false);
    }
    return m_units.get();
}

TParseStrings* TActivationForm::parStateTable(int table)
{
    // The table must be 1 to 4: the index is not checked here, and the caller tests the range
    // before calling.
    const int i = table - TABLE_PARAMETERS;
    if (m_given.parStates[i])
        return m_given.parStates[i];
    if (!m_parStates[i]) {
        const QString base = m_dataDir + QLatin1String(kParStateFiles[i]);
        const QString file = base + QStringLiteral(".txt");
        unpackTwin(file, base + QStringLiteral(".zip"));
        m_parStates[i] = std::make_unique<TParseParStates>(file, false);
    }
    return m_parStates[i].get();
}

void TActivationForm::GetStringMessage(int code, int table, int slot, QString& out0, QString& out1, QString& out2,
                                       QString& out3, QString& keys)
{
    // Returns before any table is fetched, so a negative reference does not cause a catalogue to
    // be read.
    if (code < 0)
        return;
    TParseStrings* catalogue = nullptr;
    TParseStrings* keyMaps = nullptr;
    if (table >= TABLE_PARAMETERS && table <= TABLE_ACTIVATIONS) {
        catalogue = parStateTable(table);
    } else if (table == TABLE_SAE_ERRORS) {
        catalogue = fileErroriSae;
    } else if (table == TABLE_MAKER_ERRORS) {
        catalogue = fileErroriMake;
    } else if (table == TABLE_UNITS) {
        catalogue = unitTable();
    } else if (code != 0) {
        // Text and key map are fetched together because putText looks up both under the same code.
        catalogue = messageTable();
        keyMaps = keyMapTable();
    }
    putText(code, table, slot, out0, out1, out2, out3, keys, catalogue, keyMaps);
}

QString TActivationForm::cachedUnitText(int unitCode)
{
    // Entry messages are drawn at every poll: the unit shown last is kept.
    if (unitCode != m_unitCodeCached) {
        // This lookup must precede the removal below, as unitTable may have to unpack and read the
        // file first. The parsed catalogue stays in m_units and serves later codes.
        m_unitTextCached = shortText(unitTable(), unitCode);
        m_unitCodeCached = unitCode;
    }
    // A copy the dialog unpacked for itself goes again once read; one that
    // was there before may be the only one, or a session's, and stays.
    if (m_unitsUnpackedHere) {
        QFile::remove(m_dataDir + QStringLiteral("/umis.txt"));
        // Cleared so that the removal happens once and a file put there later by someone else is
        // left alone.
        m_unitsUnpackedHere = false;
    }
    return m_unitTextCached;
}
