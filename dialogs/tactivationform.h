#pragma once
// The activation dialog, in which the autodiagnosis module runs an activation
// step by step. The module sends numbered text references, a key map and
// values instead of texts; the class-wide part below turns them into what the
// module dialogs show (the scan dialog and the diagnosis forms use it too).
//
// Text catalogues of a data directory D (no trailing separator):
//   1 D/param.txt, 2 D/stati.txt, 3 D/info.txt, 4 D/attiva.txt
//     (parameter/state catalogues, unpacked from their .zip twin when missing),
//   5 and 6 the caller's SAE and maker error catalogues,
//  10 D/umis.txt (line numbers), any other number the module messages
//     D/messag.txt, with the key map of each message in D/../tasti.txt.

#include "widgets/tmessagebox.h"

#include <QList>
#include <QString>

class TParseStrings;

class TActivationForm : public TMessageBox
{
    Q_OBJECT
public:
    // Buttons a key map can bind, numbered as the key map numbers them.
    enum KeyButton { KeyIncrement = 1, KeyDecrement = 2, KeySave = 3, KeyConfirm = 4, KeyCancel = 5 };
    static constexpr int kKeyButtons = 5;

    // One entry of a key map: "#token=n#".
    struct TKeyMapEntry
    {
        QString token;
        int button = 0;
    };

    // What a key map gives the five buttons (index button number - 1): the
    // label, the module key code, and whether an entry named the button.
    struct TButtonBinding
    {
        QString label;
        int keyCode = 1;
        bool named = false;
    };

    // Writes the text of one module text reference into the output line of
    // the slot (0..2, anything else line 3) and updates the accumulated key
    // map of the message. A negative code changes nothing. Catalogues may be
    // null; without an SAE or maker catalogue those tables give empty texts.
    static void GetStringMessage(int code, int table, int slot, QString& out0, QString& out1, QString& out2,
                                 QString& out3, QString& keys, QString dataDir, TParseStrings* saeErrors,
                                 TParseStrings* makerErrors, TParseStrings* messages, TParseStrings* keyMaps);

    // The entries of a key map, in order; empty entries are skipped. The
    // string's first character is taken for the leading "#".
    static QList<TKeyMapEntry> parseKeyMap(const QString& keyMap);
    // The module key code of a button label: the label without its first
    // character as a decimal number, 0 when that is none.
    static int moduleKeyCode(const QString& token);
    // The key sign a button number puts into texts; empty for other numbers.
    static QString keySign(int button);
    // Every token of the key map bound to a button 1..5 replaced in the text
    // by its key sign.
    static QString applyKeySigns(const QString& text, const QString& keyMap);
    // What the key map gives the five buttons; a later entry for the same
    // button wins, buttons that no entry names get key code 1 and no label.
    static QList<TButtonBinding> buttonBindings(const QString& keyMap);

    // Text of a value field: display types 2..5 show the three module
    // markers as texts and other values with `digits` fraction digits;
    // type 1 takes `digits` as the unit code (10 or 16: an integer in that
    // base, else the fraction digits).
    static QString formatValue(int displayType, float value, int digits);
    // Whether a display type shows the first, second and third value and
    // the unit field (types 6 and above: none of them is changed).
    static bool showsValue(int displayType, int field);
    static bool showsUnit(int displayType);
    // Line `unitCode` of D/umis.txt, unpacked from D/umis.zip when missing.
    static QString unitText(const QString& dataDir, int unitCode);

    // Sentinel float values of display types 2..5 and their texts.
    static constexpr quint32 kValueMarkerBits[3] = {0x4F7DFDFEu, 0x4F7EFEFFu, 0x4F800000u};

    // The directory above a data directory, found textually.
    static QString parentDirectory(const QString& dataDir);
    // Unpacks source+".zip" into the ".txt" file when the text file is missing.
    static void unpackTwin(const QString& textFile, const QString& packedFile);

private:
    // The dialog itself is built by a later step; nothing constructs it yet.
    TActivationForm() = delete;
};
