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

//
// The dialog polls the module thread every 40 ms while the module runs one
// activation: it shows each message (texts, values, entry fields), binds its
// buttons and keys to the module key codes of the message's key map, and
// hands the user's answer to the module thread. Messages of kind 80 and 81
// move the control-unit data block between the module thread and a file
// under the card's ecudata folder.
//
// Results of exec: -1 no module thread or a link error, 0 the activation
// ended (also by an unbound confirm or cancel; at once for code -1, the
// caller's own activation), 10 closed by a close event.

#include "link/kvomtypes.h"
#include "widgets/tmessagebox.h"

#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QString>

#include <memory>

class QApplication;
class QTimer;
class TClockTimer;
class TButtonImage;
class TLineEdit;
class TParseStrings;
class kvomThread;
class TCarDatabase;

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
    // The key sign a button number puts into texts for the key map's token
    // (the save key's is the token itself); empty for other numbers.
    static QString keySign(int button, const QString& token = QString());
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
    // Line `unitCode` of D/umis.txt, unpacked from D/umis.zip when missing
    // (the file read whole at each call: a dialog keeps its own copy).
    static QString unitText(const QString& dataDir, int unitCode);

    // Sentinel float values of display types 2..5 and their texts.
    static constexpr quint32 kValueMarkerBits[3] = {0x4F7DFDFEu, 0x4F7EFEFFu, 0x4F800000u};

    // The directory above a data directory, found textually.
    static QString parentDirectory(const QString& dataDir);
    // Unpacks source+".zip" into the ".txt" file when the text file is missing.
    static void unpackTwin(const QString& textFile, const QString& packedFile);

    // ---- The dialog --------------------------------------------------------
    static constexpr int kDesignWidth = 754;
    static constexpr int kDesignHeight = 580;
    static constexpr int kPollMs = 40;
    static constexpr int kStartWaitMs = 2000;    // on the program's clock (core/tclock.h)
    static constexpr int kRedrawMs = 1000;
    static constexpr int kResultClosed = 10;
    static constexpr int kEntryFields = 7;
    static constexpr int kValueFields = 3;
    static constexpr int kStringAnswerBase = 55;
    static constexpr int kEntryConfirmCode = 9;
    static constexpr int kUnsetEntryIndex = 0xFFFF;
    // A module that has not answered for this long (nominal, the module
    // link's) is shown as not answering: its last message may no longer
    // hold.
    static constexpr int kSilentMs = 1000;

    TActivationForm(QWidget* parent, const QString& dataDir, const QString& imagesDir, float scale,
                    const QString& title);
    ~TActivationForm() override;

    // Backgrounds of the title, text and button areas ("actTitle",
    // "actText", "actButtons" of the shared cache).
    void init() override;
    using TMessageBox::init;
    // Binds the module thread; its control-unit data state becomes idle.
    void setCommKvom(kvomThread* thread);
    kvomThread* commKvom() const { return m_kvom; }
    // -1: no activation of the dialog's own; it shows the one the caller
    // started.
    void setActivationCode(int code);
    int activationCode() const { return m_activationCode; }
    // Both come back before the start wait is over: the activation starts
    // (or, for code -1, the poll begins) when its timer fires. exec runs the
    // dialog modally from the start and answers as the header says; for
    // code -1 it answers 0 at once and leaves the dialog shown.
    int exec() override;
    // The same preparation, shown without a modal run: -1 no thread, 0 for
    // code -1, else -1 (the activation starts after the wait and the dialog
    // ends itself).
    int start();
    // The answer of the next string-answer message, sent without a key.
    void setvirtualkeyboardText(const QString& text);
    // Whether the module ended the activation after a string answer went
    // out: it took the answer (a coding it stored), as against a dialog the
    // user left or a link that failed.
    bool stringAnswerTaken() const { return m_stringAnswerSent && m_endedByModule; }
    // Whether a string answer went out to the module at all, and whether the
    // module then moved on past its entry (it took the answer) with a
    // message of its own, ended or not.
    bool stringAnswerSent() const { return m_stringAnswerSent; }
    bool stringAnswerFollowed() const { return m_stringAnswerFollowed; }
    // The text lookup with the dialog's catalogues: those given, the error
    // catalogues, and for the others its own, each read once.
    void GetStringMessage(int code, int table, int slot, QString& out0, QString& out1, QString& out2,
                          QString& out3, QString& keys);
    // The module ended the activation: the poll stops and the dialog ends
    // with 0. The module reports an end once, to whichever poll asks first:
    // a caller polling the same messages that hears it hands it on here.
    void activationEnded();
    // The last run ended because the module ended the activation, not by a
    // key, a close or a lost link: what the module did is only known then.
    bool endedByModule() const { return m_endedByModule; }
    // F11, when no button of the message is named F11, asks the caller's
    // stop (stopAsked) instead of pressing the save button: set by a caller
    // that runs the dialog as a step of a run of its own.
    void setStopKey(bool on) { m_stopKey = on; }
    // The caller ends the dialog (its run was stopped): the module's
    // activation is stopped and exec answers kResultClosed.
    void leave();
    // After the cancel key went to the module, this long (on the program's
    // clock) for the module to take it, by a message of its own or the
    // activation's end; a module that does not is stopped by the dialog,
    // which ends, as it does at a second Escape meanwhile.
    static constexpr int kCancelTakenMs = 3000;
    // Labels and module key codes of the five buttons from a key map;
    // increment, decrement, save and confirm are shown when bound, hidden
    // when not; the cancel button keeps its visibility.
    void enableButtons(const QString& keyMap);

    // The catalogues a dialog reads its texts from, all kept by the creator
    // for the dialog's life. A catalogue left null is read from the data
    // directory at its first use and kept for the dialog's life.
    struct TTextTables
    {
        TParseStrings* messages = nullptr;
        TParseStrings* keyMaps = nullptr;
        TParseStrings* units = nullptr;
        TParseStrings* parStates[4] = {nullptr, nullptr, nullptr, nullptr}; // catalogues 1 to 4
    };
    void setTextTables(const TTextTables& tables) { m_given = tables; }
    const TTextTables& textTables() const { return m_given; }

    // Set by the creator: catalogues 5 and 6 of the text lookup (not owned),
    // and the application object (kept for the callers; the start wait is a
    // timer and needs none).
    TParseStrings* fileErroriSae = nullptr;
    TParseStrings* fileErroriMake = nullptr;
    QApplication* application = nullptr;

    // The values of the first, second and third value field of a message.
    static void fieldValues(const TMessage& message, float out[kValueFields]);

    // ---- Control-unit data ------------------------------------------------
    // The folder of the data files and the name of one; the vehicle texts
    // lose what would lead the name out of the folder.
    static QString ecuDataDirectory();
    static QString ecuDataFileName(const TCarDatabase& car, const QDateTime& when);
    // A vehicle text made safe for a file name.
    static QString fileNamePart(const QString& text);
    // path itself, or with " (2)", " (3)" ... before ".bin" when it exists.
    static QString freeFilePath(const QString& path);

    // ---- What tests and the tour look at ---------------------------------
    TButtonImage* button(KeyButton which) const;
    int keyCode(KeyButton which) const;
    TLineEdit* valueField(int index) const;     // 0..2
    TLineEdit* unitField() const { return lblUmis; }
    TLineEdit* entryField(int index) const;     // 0..6
    TLineEdit* inputField() const { return lnInputString; }
    TLabel* textArea() const { return lblText; }
    QTimer* pollTimer() const { return TimerUpdate; }
    TClockTimer* startWaitTimer() const { return m_startWait; }
    QTimer* redrawTimer() const { return TimerUpdateRx; }
    const TMessage& currentMessage() const { return m_message; }
    QString dataDirectory() const { return m_dataDir; }
    int entryBase() const { return m_entryBase; }
    QString lastStringAnswer() const { return m_stringAnswer; }
    // The file the last save wrote, empty when it could not.
    QString lastSavedFile() const { return m_lastSavedFile; }
    // Whether the module answered with a message of the activation (it ran
    // it), and whether the dialog ended while the module did not answer or
    // after it was lost: then nobody knows whether the activation has ended.
    bool moduleAnswered() const { return m_answered; }
    bool endUnconfirmed() const { return m_endUnconfirmed; }
    // The mechanic cancelled the activation at the module's opening
    // question (its first message, waiting for a key), with no other key
    // and before the module showed anything else: the module never started
    // it, and nobody is to be asked whether it worked.
    bool cancelledBeforeStart() const
    {
        return m_cancelled && !m_otherKeySent && !m_stringAnswerSent && !m_movedOn && m_openingAwaitsKey
               && !m_endUnconfirmed;
    }
    // Whether the dialog shows, in place of the message, that the module
    // does not answer.
    bool showsModuleSilent() const { return m_silent; }

public slots:
    void TimerUpdate_timeout();
    void Button1_clicked(QString name) override;
    void Button2_clicked(QString name) override;
    void ButtonInc_clicked(QString name);
    void ButtonDec_clicked(QString name);
    void ButtonSave_clicked(QString name);
    void TimerUpdateRxVal_timeout();

signals:
    // F11 on a dialog that takes it as the caller's stop (setStopKey).
    void stopAsked();
    // The start wait is over and the dialog's own message poll runs: a
    // caller that polls the same module messages starts after it. Either
    // poll may hear an activation's end first (activationEnded).
    void startWaitEnded();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int prepare(bool modeless);
    void startWaitDone();
    void updateMessage();
    bool messageChanged() const;
    // Notes the run's opening message, and whether another one followed.
    void noteMessage(const TMessage& message);
    void layOutValueRow(int y);
    void placeKeyName(TButtonImage* b);
    void showEntry();
    void alignInputText();
    void wordWrap(QString& line, int& breaks) const;
    void endActivation(int result, bool sendKeyOne);
    void sendKey(int code);
    void stepEntry(int delta);
    void clickIfShown(TButtonImage* b);
    void setDesignSize();
    // Hides the string field; the keys it had go to the dialog's own keys.
    void hideInput();
    void clearActivationFlag();
    void showWaiting();
    void showModuleSilent();
    // Control-unit data (tactivationform_ecudata.cpp).
    void saveEcuData();
    void loadEcuData();
    // The box over the main window; false when the dialog went while it
    // waited.
    [[nodiscard]] bool confirmBox(const QString& text);
    QString cachedUnitText(int unitCode);
    // The catalogue of the dialog: the given one, else its own copy.
    TParseStrings* messageTable();
    TParseStrings* keyMapTable();
    TParseStrings* unitTable();
    TParseStrings* parStateTable(int table);
    // The text of one reference from the catalogue that holds it (messages
    // with their key maps for the module messages).
    static void putText(int code, int table, int slot, QString& out0, QString& out1, QString& out2, QString& out3,
                        QString& keys, TParseStrings* catalogue, TParseStrings* keyMaps);
    int S(int v) const;

    QString m_dataDir;
    // The caller's title; without one the caption names the activation by
    // the first line of its message.
    QString m_title;
    kvomThread* m_kvom = nullptr;
    int m_activationCode = -1;
    TTextTables m_given;
    // Read by the dialog where none was given: once each, at the first text
    // that needs it.
    std::unique_ptr<TParseStrings> m_messages;
    std::unique_ptr<TParseStrings> m_keyMaps;
    std::unique_ptr<TParseStrings> m_units;
    std::unique_ptr<TParseStrings> m_parStates[4];
    bool m_unitsUnpackedHere = false;
    TMessage m_message;
    int m_keyCodes[kKeyButtons] = {1, 1, 1, 1, 1};
    int m_entryBase = 10;
    QString m_stringAnswer;
    int m_storedEntryIndex = kUnsetEntryIndex;
    int m_lastTextCodes[4] = {0, 0, 0, 0};
    double m_lastValues[kValueFields] = {-10000000.0, -10000000.0, -10000000.0};
    bool m_keyboardTextPending = false;
    bool m_inPoll = false;
    bool m_stringAnswerSent = false;
    bool m_stringAnswerFollowed = false;
    bool m_endedByModule = false;
    bool m_silent = false;
    bool m_answered = false;
    bool m_endUnconfirmed = false;
    // What the run was: the module's opening message (its texts, and
    // whether it waited for a key), whether another one followed, and which
    // of the mechanic's keys went out.
    int m_openingCodes[4] = {0, 0, 0, 0};
    bool m_openingSeen = false;
    bool m_openingAwaitsKey = false;
    bool m_movedOn = false;
    bool m_cancelled = false;
    bool m_otherKeySent = false;
    bool m_stopKey = false;
    // The cancel key went to the module and the module has not taken it
    // yet: the texts of the message it went to.
    bool m_cancelPending = false;
    int m_cancelCodes[4] = {0, 0, 0, 0};
    QString m_lastSavedFile;

    // The texts of the message drawn last, wrapped, kept so that the redraw
    // of an entry message at every poll neither looks up nor measures again.
    struct TextLookup
    {
        bool valid = false;
        int code[4] = {0, 0, 0, 0};
        int table[4] = {0, 0, 0, 0};
        int slot[4] = {0, 0, 0, 0};
        QString lines[4];   // wrapped to the text area
        int breaks[4] = {0, 0, 0, 0};
        QString keys;
    } m_lookup;
    int m_unitCodeCached = -1;
    QString m_unitTextCached;

    TLabel* lblIcons = nullptr;
    TButtonImage* ButtonConfirm = nullptr;   // "Button1"
    TButtonImage* ButtonCancel = nullptr;    // "Button2"
    TButtonImage* ButtonSave = nullptr;
    TButtonImage* ButtonInc = nullptr;
    TButtonImage* ButtonDec = nullptr;
    TLineEdit* lnReturn[kValueFields] = {nullptr, nullptr, nullptr};
    TLineEdit* lblUmis = nullptr;
    TLineEdit* lnPar[kEntryFields] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    TLineEdit* lnInputString = nullptr;
    QTimer* TimerUpdate = nullptr;
    QTimer* TimerUpdateRx = nullptr;
    TClockTimer* m_startWait = nullptr;  // the wait before the activation starts
    TClockTimer* m_cancelWait = nullptr; // the wait for the module to take the cancel
    void cancelNotTaken();
    bool cancelTakenBy(const TMessage& message) const;
};
