#pragma once
// What the module emulator answers, read from a small ini scenario.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

struct TSimParameter
{
    int code = 0;
    unsigned int bits = 0;  // the four value bytes as sent
    int unit = 0;
    int decimals = 0;
    // A value that changes over time: from rampFrom up to rampTo and back
    // within periodMs (0: the fixed bits above).
    float rampFrom = 0;
    float rampTo = 0;
    int periodMs = 0;
};

struct TSimState
{
    int code = 0;
    unsigned int bits = 0;
    // Values taken in turn, each for periodMs (empty: the fixed bits above).
    QList<unsigned int> cycle;
    int periodMs = 0;
};

struct TSimInfo
{
    int code = 0;
    QByteArray text;  // up to 20 bytes; empty text is sent as "not available"
};

struct TSimError
{
    unsigned int code = 0;
    bool threeByte = false;
    unsigned char status1 = 0;
    unsigned char status2 = 0;
    // Stored from fromMs after the control-unit link starts until untilMs
    // (-1: for good); 0 and -1 mean always, linked or not.
    qint64 fromMs = 0;
    qint64 untilMs = -1;
    bool timed() const { return fromMs > 0 || untilMs >= 0; }
};

struct TSimMessage
{
    bool present = false;
    int number = 0;
    unsigned char entryLength = 0;
    unsigned char valueType = 0;
    unsigned char kind = 0;
    unsigned char format = 0;
    unsigned char textKind[4] = {0, 0, 0, 0};
    unsigned int textCode[4] = {0, 0, 0, 0};
};

// Activation scripts: what the module does in one activation, message by
// message. Each step is one message the module keeps sending until an answer
// (or a number of message requests) moves it on; after the last step the
// module ends the activation.
struct TSimActivationGoal
{
    enum Kind
    {
        Key,      // the answer value `value`
        Any,      // any answer
        Answers,  // `value` answers of any value (a numeric entry)
        String,   // a string answer of `value` characters
        Polls,    // `value` message requests, no answer needed
        Stay,     // nothing: only the tester's stop ends it
        // Group choice: the message's entryLength answers are the decimal
        // digits of a group number; Group when the module offers that group
        // (it then polls the group's lists), NoGroup when it does not.
        Group,
        NoGroup,
    };
    Kind kind = Any;
    int value = 0;
    int target = -1;  // step index to go to; -1 the next one, -2 the end

    // Answer values a string answer of n characters takes on the line: the
    // tester sends each character doubled up with padding and a closing '0'.
    static int stringAnswers(int n) { return n <= 1 ? 2 : 2 * n + 1; }
};

// A group of parameters and states the module polls together ([groups]):
// the codes, in order, taken from [parameters] and [states].
struct TSimGroup
{
    QList<int> parameterCodes;
    QList<int> stateCodes;
};

struct TSimActivationStep
{
    TSimMessage message;
    bool hasValues = false;         // the values request answers these, else the built-in ones
    unsigned int valueBits[3] = {0, 0, 0};  // value1, value2, value3 as sent
    int unit = 3;
    bool hasEcuData = false;        // the block a control-unit data read gives, else [module] ecu_data
    QByteArray ecuData;
    QList<TSimActivationGoal> on;   // the first that matches moves the step on
    // Where a string answer that moves the step on is kept (store=): the
    // text of the info, or the value of the parameter, of that code; the
    // control unit then reports it as its own (a coding). None: -1.
    enum class Store { None, Info, Parameter };
    Store store = Store::None;
    int storeCode = -1;
};

// A string answer the module took (a coding): the activation it came in and
// the characters, the padding left out.
struct TSimStringAnswer
{
    int activation = -1;
    QByteArray text;
};

struct TSimActivationScript
{
    int number = 0;                 // the activation number the tester starts
    QList<TSimActivationStep> steps;
};

// A fault applies to the requests it names ("all" for every one) and to a
// number of them (-1: for ever).
struct TSimFault
{
    bool all = false;
    QStringList names;
    int remaining = -1;

    bool active() const { return (all || !names.isEmpty()) && remaining != 0; }
    bool matches(const QString& request) const;
    void set(const QString& list, int count = -1);
    void clear() { all = false; names.clear(); remaining = -1; }
};

struct TSimFaults
{
    TSimFault silent;         // no answer at all
    TSimFault refuse;         // the refusal reply 62 7F
    TSimFault corrupt;        // checksum one off
    TSimFault wrongAddress;   // reply sent as if by the tester (5B 20 01)
    TSimFault overlong;       // length bytes announce more than 1024
    TSimFault garbage;        // garbageBytes before the reply
    TSimFault gap;            // a pause of gapMs after the sixth byte of the reply
    QByteArray garbageBytes = QByteArray("\x00\x11\xE5", 3);
    int gapMs = 1500;
    bool slowLine = false;    // paced at 10 bits a byte at the current speed
};

struct TSimScenario
{
    QByteArray serial = "120456789";
    unsigned int identity[3] = {0x00000001, 0x00020001, 0x00000003};
    float release = 1.25f;
    int muxReadyAfter = 0;       // multiplexer state polls answered "not ready" first
    bool cardFile = true;        // the system file is found on the card
    bool initialMessage = false; // the status answer announces an initial message
    int statusOverride[3] = {-1, -1, -1};  // bytes 10, 11, 12 of the status answer
    bool pmStatusWanted = false; // the all-in-one answer asks for a status request
    QByteArray ecuData = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
    QList<unsigned int> ecus;    // control-unit list, each entry as four wire bytes
    QList<TSimParameter> parameters;
    QList<TSimState> states;
    QList<unsigned int> stateValues;
    QList<TSimInfo> infos;
    QList<int> activations;
    QList<TSimError> errors;
    QList<QByteArray> scanRecords;  // 16 bytes each
    TSimMessage scanMessage;
    // Progress of a scan: messages answered in turn, one per scan-message
    // request since the control-unit link started, the last one staying
    // (empty: scanMessage throughout).
    QList<TSimMessage> scanProgress;
    TSimMessage activationMessage;
    // Scripted activations ([activation N] sections, simactivation.cpp); an
    // activation without a script answers activationMessage throughout.
    QList<TSimActivationScript> activationScripts;
    // Groups of the group choice ([groups], simgroups.cpp): groupCount groups
    // are offered (numbered from 1); the first groups.size() have lists of
    // their own, the others keep the lists the module has.
    QList<TSimGroup> groups;
    int groupCount = 0;
    TSimFaults faults;

    // System upload: write frames counted from 0 since the module was asked
    // for the upload speed (or since the emulator started).
    QList<int> uploadZeroStatus;  // answered with status 0 (the block before is wanted again)
    int uploadRefuseAt = -1;      // answered with the refusal reply
    int uploadSilentFrom = -1;    // not answered from this write on
    // The module stops at this write for uploadPauseMs milliseconds, as a
    // stopped process does (as pauseAfter, once per start of the emulator):
    // the write and those sent meanwhile are answered afterwards (-1 never).
    int uploadPauseAt = -1;
    int uploadPauseMs = 0;
    // Keys the module asks the tester's key table for, in turn; while one
    // is pending the status answer asks for a key row (status 47).
    QList<QByteArray> keyRequests;
    // Control-unit link: status answers that report a running scan after
    // the link starts; status answers after which the control unit drops
    // the link (-1 never); value requests after which the vehicle is lost
    // (-1 never).
    int scanBusy = 0;
    // Info answers after the link starts that report the value as still
    // being read (all bytes 0xFE) before the texts come.
    int infoReading = 0;
    int dropLinkAfter = -1;
    // The status a drop or a missing unit reports: 43, or 44.
    int dropStatus = 43;
    // Status answers after the link starts from which the module reports
    // the control unit as not answering for the moment (status 41), for
    // unitBackAfter answers; then the unit answers again (42). -1 never.
    int unitDropAfter = -1;
    int unitBackAfter = 5;
    // Each enable-list request (PT, PC, ST, SC) is answered this much later.
    int applyLatencyMs = 0;
    // The erase activation (an activation whose entry in the list is code 0)
    // clears the stored errors when it ends; those stored before it come
    // back this many milliseconds later (a fault still there), -1 never.
    int errorsBackAfterMs = -1;
    // Status answers after the link starts from which the module reports
    // that no control unit answers (status 43), until the link starts again
    // (-1 never).
    int noUnitAfter = -1;
    int vehicleLostAfter = -1;
    // Activation status requests after which the module ends a running
    // activation on its own (-1 never).
    int activationEndsAfter = -1;
    // Status answers after the link starts from which the status answer
    // announces message kind 6 (the module asks for activation 255), until
    // the tester starts that activation (-1 never).
    int messageKind6After = -1;

    // Status answers after the link starts at which the module is gone, as a
    // killed modulesim is: that answer is not sent and the line closes
    // (-1 never).
    int vanishAfter = -1;
    // Status answers after the link starts at which the module stops as a
    // stopped process (SIGSTOP) does, for pauseMs milliseconds: that answer
    // and every request sent meanwhile wait, unread, and are answered once
    // it goes on. Once per start of the emulator (-1 never).
    int pauseAfter = -1;
    int pauseMs = 0;
    // The same two, counted in the message requests of a running activation
    // since it started (its polls) instead of status answers: the module is
    // gone, or stops for pauseMs, in the middle of an activation (-1 never).
    int vanishAfterPolls = -1;
    int pauseAfterPolls = -1;
    // The same pause at the first answer given this many milliseconds or
    // more after the control-unit link starts (-1 never): a pause while the
    // tester reads live values.
    int pauseAfterMs = -1;
    // The same pause at the third message answer of this step (from 1) of a
    // scripted activation (-1 never): the tester has shown the step's message
    // by then, as a running pump with its voltage.
    int pauseInStep = -1;

    // The control unit never answers the link start: the status stays 40.
    bool noLink = false;
    // The module never answers the tester's request to end the control-unit
    // link, so the tester's wait for its end runs out (-1).
    bool closeUnconfirmed = false;

    // Scenarios of single systems ([system N <section>] sections): the whole
    // scenario with those sections in place of the plain ones, answered while
    // the image of system N is loaded (simsystems.cpp).
    QMap<int, std::shared_ptr<const TSimScenario>> systems;
    bool ownFaults = false;  // a system scenario with a [system N faults] section
    const TSimScenario* systemScenario(int system) const;
    // The system an uploaded image names: the number after the first
    // "SYSTEM " in it (0 when there is none).
    static int imageSystem(const QByteArray& image);
    static QString systemsFormatHelp();

    // The [link] section (simlink.cpp).
    static bool parseLinkKey(const QString& key, const QString& value, TSimScenario& s, QString* why);
    static QString linkFormatHelp();

    // The [activation N] sections (simactivation.cpp).
    static bool parseActivationScript(int number, const QStringList& steps, TSimActivationScript& out, QString* why);
    static bool parseActivationStep(const QString& text, TSimActivationStep& out, QString* why);
    static QString activationFormatHelp();
    // A message head (number,valueType,kind,format,entryLength) and its texts
    // (kind:code,... up to four), as [scan] and [activation] write them.
    static bool parseMessageText(const QString& head, const QString& texts, TSimMessage& m);
    const TSimActivationScript* activationScript(int number) const;
    // The [groups] section (simgroups.cpp).
    static bool parseGroupKey(const QString& key, const QString& value, TSimScenario& s, QString* why);
    static QString groupsFormatHelp();

    // The [upload] and [keys] sections, ramps and cycles (simvalues.cpp).
    static bool parseExtraKey(const QString& section, const QString& key, const QString& value,
                              TSimScenario& s, QString* why);
    static bool parseParameterRamp(const QString& text, TSimParameter& p);
    static bool parseStateCycle(const QString& text, TSimState& st);
    static QString extraFormatHelp();

    // Empty text gives the built-in defaults. On a bad line `error` names it
    // and the scenario is left unchanged.
    static bool parse(const QByteArray& text, TSimScenario& out, QString* error);
    static bool load(const QString& path, TSimScenario& out, QString* error);
    // A small module with a few items of every kind.
    static TSimScenario demo();
    // The scenario format, for --help.
    static QString formatHelp();
};
