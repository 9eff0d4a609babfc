#pragma once
// Plays one walk of the explorer on the running main window (the child of
// testerui-explore, in the installation's folder): the module emulator as a
// process of its own, started, paused (SIGSTOP/SIGCONT), stopped and killed
// as the walk says; each key through the window system to the window in
// front, as the tour's keys go. After each step it waits for the screen to
// settle (the same screen in front, the same widget taking the keys, the
// same boxes, for a few polls) and then looks at what must always hold:
//
//   key       the next key reaches a shown widget of the screen in front (the
//             tour's rule: not a hidden one, not one outside the box or form in front),
//             looked at after each step and as each key is sent
//   box       no box in front opened by a screen behind the one in front
//   stuck     a box stays in front through Escapes and Returns for half a minute
//             while the module answers
//   marker    no text (pages of text too) shows a marker the program keeps for a
//             value not read (-1000000, -1000, -40.0 °C of a value not available)
//   italian:W while English is shown (whatever the walk started in), no Italian
//             word of the catalogues (the tour's word list and its allowances;
//             a page opened from a file is also allowed by "<widget>[<file>]")
//   index     every entry of a report index names a report or recording on the disk
//   behind    no widget of a screen left behind shows beside the one in front
//             (the tour's layout check of that rule, for a form in front: round a
//             box that does not fill the screen, the screen under it shows by design)
//   gap       no turn of the GUI thread that works (processor time) longer than the
//             bound (0: not looked at); a turn a loaded machine stretches does not count
//   wait      the GUI thread's wait check logged nothing new
//   closed    the main window is still there
//   home      after Inizio, no function form alive (shown or hidden) beside the start form
//   usbcopy   a copy of the reports copies the folders the report indexes name
//             (as the board's commands were asked: board.log of the demo's stand-ins)
//   filed     one thing filed is one entry: no two entries of an index name the same
//             file or files of the same bytes, and a road test filed by F5 is not
//             offered for filing again
//   stop      a service run's stop confirmed ends the run within a few seconds of
//             the module answering, or a box says why not
//   runend    a run's end leaves no mark of a run still working (the header's "N di M",
//             a status that counts past the last unit)
//   boxleft   a dialog that comes back the same while the module answers (after two
//             Escapes where it offers Escape, three Returns, or two of each) is a box
//             that cannot be left
//   wayout    Inizio or the switch-off taken from a screen ends it or asks about it
//             within a few seconds of the module answering
//   prepare   a service function's preparation does not fail while the module
//             answered all along (its time limits do not count a box's wait)
//   menu      F11 on a screen with no box in front brings a box (the function menu,
//             a run's stop question) while the module answers
//   stuckscreen  a Down or Up sent within a while of a way out (a box or form left by
//             Escape or Return, Inizio, the switch-off), or to the settings editor or
//             the help in front, reaches a shown widget of the screen in front, and the
//             list or page it reaches moves (its current row or its scroll) within a
//             few seconds of the module answering, where it could move that way
// The first that does not hold ends the walk. A key, box or behind finding is
// looked at again 0.8 s later (a form being built); a text is read as shown.

#include "explore/explorer.h"
#include "shell/tourplayer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>

class QWidget;
class TTourWords;

class TExplorerWalk : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QString simProgram;
        QString scenario;
        QString link;                 // the port the installation names (its ttyKVOM)
        int gapMs = 100;              // 0: turns of the GUI thread not measured
        qint64 stuckMs = 30000;       // a box in front this long is stuck: longer than
                                      // the module's time limits for an answer
        bool behind = true;
        QStringList ignored;          // rules not looked at (explore::ruleIgnored)
        std::shared_ptr<const TTourWords> italianWords;   // looked for while English is shown
        QList<TTourPlayer::Allowance> allowances;         // the tour's: layout and words
        // The dialogs of runs the walks before this one answered: by their
        // words, how often each key (an answer gives a dialog first the
        // keys it has not had).
        QHash<QString, QHash<int, int>> answered;
    };
    // The answers of the walks before, as the driver writes them
    // (explorerreach.h): "<Escape> <F11> <Return>\t<dialog>" a line.
    static QHash<QString, QHash<int, int>> readAnswers(const QString& text);

    explicit TExplorerWalk(const Options& options, QObject* parent = nullptr);

    // What the rules look with, from the source folder: the Italian words
    // of the English catalogue and the allowances (the English tour's, which
    // hold the layout's, and the walker's own, demo/explore-allow.txt).
    // Every walk gets them: one may switch to English at any step. False
    // with the reason when a file cannot be read.
    static bool loadLooks(const QString& src, Options* options, QString* error);
    ~TExplorerWalk() override;

    // Starts the emulator; emulatorReady() follows once it answers.
    void startEmulator();
    // Plays the walk on the screen once the start has settled; finished()
    // follows the walk's end or its first violation.
    void play(QWidget* screen, const QList<explore::Action>& walk);
    // What the screen shows now against the rules (step -1).
    explore::Violation check();
    // The steps played so far; of them, the ones that ran to their time
    // without settling; the emulator's pauses and kills, and of them the
    // ones that fell on a live link.
    int stepsPlayed() const { return m_next; }
    int unsettledSteps() const { return m_unsettledSteps; }
    int aimedSteps() const { return m_aimed; }
    int liveAimedSteps() const { return m_liveAimed; }
    // The ways in looked at so far, in order: the target's name, and
    // whether its screen was in front at the look.
    const QList<QPair<QString, bool>>& waysIn() const { return m_waysIn; }
    // The screen in front, named as a mechanic would: the form and its page,
    // and the box over it (explorerchecks.cpp).
    QString screenName() const;
    // The screen as the walks' tally counts it: screenName(), with what it
    // leaves as one name told apart: the kind of technical page shown and
    // its step pages, and the EOBD system's diagnosis, which runs in the
    // road test's form.
    QString reachedName() const;
    // What must hold once the program has ended by its own way out (the
    // function menu's switch-off): what it filed on the way, and no
    // function form left alive.
    explore::Violation checkAtEnd();

signals:
    void emulatorReady();
    void finished(const explore::Violation& violation);

private:
    enum class Sim { Running, Paused, Down };
    void awaitStart();
    void runStep();
    void act(const explore::Action& action);
    void poll();
    void afterStep();
    void startTurns();
    void noteTurn();
    void finish(const explore::Violation& violation);
    // Prints the screen in front for the tally when it changed (reachedName()).
    void noteReached();
    void postHalf(bool press, int key);
    QString fingerprint() const;
    bool allowed(const QString& widget, const QString& rule) const;
    bool ignored(const explore::Violation& v) const;

    explore::Violation checkKey();
    explore::Violation checkStuck();
    explore::Violation checkMarkers();
    explore::Violation checkItalian();
    explore::Violation checkIndexes();
    explore::Violation checkBehind();
    explore::Violation checkWaits();
    static QHash<QString, QString> pageFiles();

    // explorerchecks.cpp: the screens reached, and the work behind them.
    void noteKey(int key);
    void noteLeavingKey(int key);
    explore::Violation checkWork();
    explore::Violation checkHome();
    explore::Violation checkUsbCopy();
    explore::Violation checkFiled();
    explore::Violation checkStop();
    explore::Violation checkRunEnd();
    explore::Violation checkBoxLeft();
    explore::Violation checkWayOut();
    explore::Violation checkPrepare();
    explore::Violation checkMenu();
    explore::Violation checkMoved();
    // A Down or Up the stuckscreen rule looks at: noted as it is sent,
    // awaited while the step settles (the screen has a few seconds of the
    // module answering to move).
    void noteMoveKey(int key);
    bool awaitingMove();
    // Before a step and after it: what a way out leaves.
    void noteFrontBefore();
    void noteBoxWent();
    void noteWayOut(const explore::Action& done);
    // The walker's steps that read the screen: the next key of the way
    // home, a run's answer (0: none to press).
    int homeKey();
    int answerKey(int order);
    // The way to a run's manual procedure: the next key (-1: a wait while
    // the run works, 0: there, or no run to take there).
    int procedureKey();
    // The emulator's pauses and kills aimed at a live link: whether the
    // module has been polled (its reads grew) a moment ago.
    void sampleLink();
    bool linkLive() const;
    void aimAtLink(const explore::Action& action);
    void startAction(const explore::Action& action);
    struct Work {
        QString screen;               // the screen named last
        int menuEntry = -1;           // the function menu's row taken by the last Return, as it was taken
        bool menuTaken = false;       // a row of it taken by the step's key
        bool homePending = false;     // Inizio taken: the start form is to come with nothing behind it
        bool copyPending = false;     // a USB copy taken from a screen that is not a page
        qint64 copyLogFrom = 0;       // the board's command log as the copy was taken
        QHash<QString, QPair<QDateTime, qint64>> indexes;   // as the filing rule last read them
        int roadEntries = -1;         // the road test index's entries as last read
        QPointer<QWidget> savedRoadTest;   // the road test in front as its recording was filed
        bool stopPending = false;     // a service run's stop confirmed
        QString stopHeader;           // the run's header as the stop was confirmed
        qint64 stopRunningMs = 0;     // time the module answered since then
        QElapsedTimer stopClock;
        bool endSeen = false;         // the run's end looked at once
        // A dialog met again the same after Escape or Return: its words, and
        // the leaving keys it had while the module answered.
        QString leftBox;
        int leftEscapes = 0;
        int leftReturns = 0;
        int pendingLeave = 0;         // the leaving key just sent to it (0: none)
        // The box the key was sent to, and whether it left the front since
        // (closed, or a wait box over it): a box that takes Return and
        // stays where it was ignored it, one that went and came back the
        // same was not left.
        QPointer<QWidget> leftBoxWidget;
        bool leftWent = false;
        // A way out by the function menu (Inizio, the switch-off) taken from
        // a form: the form, and the time the module answered since with that
        // form still in front and no question asked.
        QPointer<QWidget> wayOutFrom;
        QString wayOutEntry;
        qint64 wayOutRunningMs = 0;
        QElapsedTimer wayOutClock;
        // F11 sent on a screen with no box in front, the module answering:
        // the screen it was sent on (the function menu, or the run's stop
        // question, is to come over it).
        QString menuAskedOn;
        // The thing in front before the step's key (a box other than the
        // function menu, else the form in front), to see a way out by it.
        QPointer<QWidget> frontBefore;
        bool frontBeforeBox = false;
        QElapsedTimer sinceWayOut;    // since the last way out (invalid: none yet)
        // The Down or Up looked at: where it went, where the lists and pages
        // it could move stood, and the time the module answered since.
        struct Move {
            bool pending = false;
            int key = 0;
            QString lost;             // why it reaches no widget of the screen in front
            QPointer<QWidget> target;
            QString where;            // the target's path
            QString screen;           // the screen in front as it was sent
            QString positions;        // the rows and scrolls it could move
            qint64 runningMs = 0;
            QElapsedTimer clock;
        } move;
        explore::Violation held;      // what a rule of a moment found, and at which step
        int heldStep = -1;
    } m_work;

    Options m_options;
    QPointer<QWidget> m_screen;
    QList<explore::Action> m_walk;
    int m_next = 0;
    bool m_done = false;
    explore::Action m_acted;      // what the step did (a key of the way home, an answer)
    bool m_repeat = false;        // the step goes on after this (the way home's next key)
    int m_subStep = -1;           // the step whose keys m_subKeys counts
    int m_subKeys = 0;
    int m_lastHomeKey = 0;
    QString m_homeBox;            // the box the way home answered last, and how often
    int m_homeBoxKeys = 0;
    // The dialogs of runs answered: by their words, how often each key.
    QHash<QString, QHash<int, int>> m_answered;
    QString m_lastAnswered;
    int m_lastAnswerKey = 0;
    bool m_escapedAgain = false;
    // The module's reads (from /proc) as last sampled, and since they grew.
    qint64 m_simRead = -1;
    QElapsedTimer m_linkGrew;
    QElapsedTimer m_aimClock;
    int m_unsettledSteps = 0;
    int m_aimed = 0;
    int m_liveAimed = 0;
    QList<QPair<QString, bool>> m_waysIn;

    // The emulator.
    QProcess* m_sim = nullptr;
    Sim m_simState = Sim::Down;
    bool m_simReady = false;
    QElapsedTimer m_simSteady;   // since the emulator was last paused, stopped or started

    QString m_reached;   // the screen the tally was told of last
    QString m_activeName;   // the active window the log named last

    // Settling.
    QElapsedTimer m_stepClock;
    QString m_lastFingerprint;
    QString m_changedFrom;   // the fingerprint before its last change
    int m_stablePolls = 0;
    int m_waitSaid = 0;   // the long wait's reports so far
    bool m_keyDelivered = true;
    // The key rule as the step's key was sent (the first key of a step
    // that broke it).
    explore::Violation m_keyFinding;
    bool m_settled = true;   // the last step settled before its bound

    // The GUI thread's turns: the 10 ms timer's gaps since the step began.
    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGap = 0;      // by the clock, of the turn that worked longest
    qint64 m_longestGapCpu = 0;   // the processor time the GUI thread used in it
    qint64 m_tickCpu = 0;

    // A box in front and the leaving keys it had while the module answered.
    QPointer<QWidget> m_box;
    int m_boxEscapes = 0;
    int m_boxReturns = 0;
    QElapsedTimer m_boxShown;

    // The report indexes as last looked at (modification time and size).
    QHash<QString, QPair<QDateTime, qint64>> m_indexSeen;
    qint64 m_waitLogSize = 0;
};
