#pragma once
// kvomThread: the one handle through which the program talks to the
// autodiagnosis module. It owns the serial link, runs the worker that
// initialises the module and polls one control unit, and keeps what the
// module reported in its record, from which the forms copy lists and words.
//
// Sharing between the worker and its callers:
// - Words and flags are atomics, each set by one side and cleared by the
//   other, so a side acts on a flag only after it has seen it change. The
//   thread keeps them to itself: callers read them through read-only views
//   of the same names and change them only through the named commands
//   (setActivationCode, takeListsChanged, ...), so every change a caller
//   can make is one the worker expects.
// - What the worker finds out for its owner (new lists, a lost link, the
//   end of a load, of a screen's operation or of the communication) it also
//   signals; a receiver in another thread gets the signal queued.
// - linkMutex (TKvomLinkLock) guards the port, the transmit and receive
//   buffers and the request tables: it is held for one exchange at a time,
//   a request and the reading of its reply, never across the pauses, the
//   reset of the module or a whole initialisation. A caller of another
//   thread goes before the worker's next exchange, so a blocking call from
//   a screen waits for at most the exchange under way.
// - dataMutex guards the tables and their counts, the two messages, the
//   scan list, the chosen scan entry, the identification, the multiplexer
//   setting, the key table and the snapshot of the installation settings.
//   Counts are read under it together with the rows they count.
// - wakeMutex guards the worker's idle sleep and the close handshake of
//   stopComunicazioneCentralina.
// Order: linkMutex before dataMutex; wakeMutex is taken alone. Nobody waits
// for the link while holding dataMutex or wakeMutex.

#include "link/kvomframe.h"
#include "link/kvomlinklock.h"
#include "link/kvomtypes.h"
#include "link/tkvomcommandlist.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TParseStrings;
class TSeriale;

class kvomThread : public QThread
{
    Q_OBJECT
private:
    // The state words and flags. Only the worker, the link calls and the
    // named commands below change them; everyone else reads them through
    // the read-only views of the same names.
    std::atomic<int> m_iSystem{100};
    std::atomic<char> m_chVariant{'-'};
    std::atomic<int> m_iRunState{0};
    std::atomic<int> m_iSubState{0};
    std::atomic<int> m_iStatus{40};
    std::atomic<int> m_iErrorCode{0};
    std::atomic<int> m_iErrorCause{0};
    std::atomic<bool> m_blSystemLoaded{false};
    std::atomic<bool> m_blDebugMode{false};
    std::atomic<bool> m_blResetRequest{false};
    std::atomic<bool> m_blListsChanged{false};
    std::atomic<bool> m_blInfoRepeat{false};
    std::atomic<bool> m_blScanRequest{false};
    std::atomic<int> m_iActivationCode{0};
    std::atomic<bool> m_blAbleModifyList{true};
    std::atomic<unsigned char> m_chInitialMessage{0};
    std::atomic<int> m_iUploadBlocks{0};
    std::atomic<int> m_iUploadBlock{0};
    std::atomic<float> m_fRelease{0.0f};
    std::atomic<float> m_fInfoMad{0.0f};
    std::atomic<unsigned char> m_chActivationDialog{0};
    std::atomic<int> m_iEcuDataLength{0};
    std::atomic<int> m_iEcuDataState{0};
    std::atomic<int> m_iKeyTableRow{0};
    std::atomic<int> m_chFailCount{0};
    std::atomic<int> m_iFailedSteps{0};
    std::atomic<int> m_iAnsweredSteps{0};
    std::atomic<int> m_iActivationMarks{0};
    // Steady-clock milliseconds of the module's last answer to a step of the
    // worker (or of the worker's start of talking to it); -1 before either.
    std::atomic<qint64> m_lastAnswerMs{-1};
    std::atomic<int> m_iErrorReadings{0};
    // Close requests asked for and served, counted: one asked while the
    // worker serves another stays pending until it is served in turn.
    std::atomic<quint64> m_closesAsked{0};
    std::atomic<quint64> m_closesServed{0};
    // The command queue's mark when the last close was asked for.
    std::atomic<quint64> m_closeMark{0};
    std::atomic<bool> m_blStartActivation{false};
    std::atomic<bool> m_blStopActivation{false};
    std::atomic<int> m_iApplyParams{0};
    std::atomic<int> m_iApplyStates{0};
    std::atomic<bool> m_blParamsApplying{false};
    std::atomic<bool> m_blStatesApplying{false};
    std::atomic<int> m_iActivationEnd{0};
    std::atomic<bool> m_blAnswerAllowed{false};
    std::atomic<bool> m_blAnswerBuffered{false};
    std::atomic<bool> m_blScanListFilling{false};
    std::atomic<bool> m_blEcuLaunchPending{false};
    std::atomic<int> m_iHiddenActivation{-1};
    std::atomic<int> m_iPollingMode{2};
    std::atomic<int> m_iGoodPollingMode{0};
    std::atomic<int> m_chEcuSelectStep{0};
    std::atomic<int> m_chEcuSelected{0};
    std::atomic<int> m_iEcuToSelect{0};
    std::atomic<bool> m_blInfoPollKind0{false};
    std::atomic<bool> m_blFirmwareUpdate{false};
    std::atomic<bool> m_blBootloaderUpdate{false};
    std::atomic<int> m_s_ecuListFailures{0};
    // The buffer the control-unit data of an activation travel in; its
    // owner is given by the transfer state (see ecuDataBuffer below).
    unsigned char m_ecuDataBuffer[TKvomCapacity::ECU_DATA] = {0};

    // The test rig plays the worker's part on these words.
    friend class KvomTestRig;

public:
    explicit kvomThread(const QString& portName, bool bluetooth = false);
    ~kvomThread() override;

    // --- configuration -------------------------------------------------
    QString strPortName;
    bool blBluetooth = false;
    bool blBluetoothProbe = false;
    const std::atomic<int>& iSystem{m_iSystem};
    const std::atomic<char>& chVariant{m_chVariant};
    int iRequestDelay = 10;

    // --- state words and flags -----------------------------------------
    const std::atomic<int>& iRunState{m_iRunState};
    const std::atomic<int>& iSubState{m_iSubState};
    const std::atomic<int>& iStatus{m_iStatus};
    const std::atomic<int>& iErrorCode{m_iErrorCode};
    // Why the last load failed (TKvomCause); NONE after a good load.
    const std::atomic<int>& iErrorCause{m_iErrorCause};
    const std::atomic<bool>& blSystemLoaded{m_blSystemLoaded};
    const std::atomic<bool>& blDebugMode{m_blDebugMode};
    const std::atomic<bool>& blResetRequest{m_blResetRequest};
    const std::atomic<bool>& blListsChanged{m_blListsChanged};
    const std::atomic<bool>& blInfoRepeat{m_blInfoRepeat};
    const std::atomic<bool>& blScanRequest{m_blScanRequest};
    const std::atomic<int>& iActivationCode{m_iActivationCode};
    const std::atomic<bool>& blAbleModifyList{m_blAbleModifyList};
    const std::atomic<unsigned char>& chInitialMessage{m_chInitialMessage};
    const std::atomic<int>& iUploadBlocks{m_iUploadBlocks};
    const std::atomic<int>& iUploadBlock{m_iUploadBlock};
    const std::atomic<float>& fRelease{m_fRelease};
    // Not 0 once the module's identification reply has been read (the
    // about box shows the hardware line only then).
    const std::atomic<float>& fInfoMad{m_fInfoMad};
    // Set by the activation dialog when it starts an activation and cleared
    // on its every end; the service-function thread waits on it.
    const std::atomic<unsigned char>& chActivationDialog{m_chActivationDialog};

    // Control-unit data of an activation. The buffer belongs to whoever the
    // transfer state hands it to: the dialog fills it through handOverEcuData
    // (which sets 1), the worker after seeing 1 and before setting 2 or 3.
    const unsigned char (&ecuDataBuffer)[TKvomCapacity::ECU_DATA]{m_ecuDataBuffer};
    const std::atomic<int>& iEcuDataLength{m_iEcuDataLength};
    const std::atomic<int>& iEcuDataState{m_iEcuDataState};
    const std::atomic<int>& iKeyTableRow{m_iKeyTableRow};

    // Flags of the worker loop.
    const std::atomic<int>& chFailCount{m_chFailCount};
    // Failed communication steps (time-outs and error replies) since the
    // thread was made; never reset. chFailCount forgets a failure at the
    // next good step, so a caller that must know whether the module went
    // silent while it read (a pause of the line the link survived) compares
    // this count before and after.
    const std::atomic<int>& iFailedSteps{m_iFailedSteps};
    // Communication steps the module answered since the thread was made;
    // never reset. A caller that reads the values on its own beat tells a
    // fresh reading from one the module never refreshed by whether this
    // count moved since its last read.
    const std::atomic<int>& iAnsweredSteps{m_iAnsweredSteps};
    // Counted up by the worker as it takes an activation's start and as it
    // leaves the activation; never reset. Each info answer is stamped with
    // it (TinfoA::readMark): an answer stamped with the count a caller read
    // once the activation had ended was read after it.
    const std::atomic<int>& iActivationMarks{m_iActivationMarks};
    // Answers of the module about the control unit's errors (a list, or
    // the mark that there are none) since the thread was made; never reset.
    // The error list read before a moment (the end of an erase) is the old
    // one until this count moves on.
    const std::atomic<int>& iErrorReadings{m_iErrorReadings};
    // Whether the worker, talking to the control unit, has had no answer
    // from the module for longer than ms (nominal, as TKvomTiming's waits,
    // and never below its reply floor): the values it holds are that old at
    // least. Known before the step under way times out and the failures
    // count. False while the worker does not talk to the control unit, and
    // before its first step.
    bool answerOverdue(int ms) const;
    // A close asked for and not served yet.
    bool closeRequestPending() const { return m_closesServed.load() != m_closesAsked.load(); }
    const std::atomic<bool>& blStartActivation{m_blStartActivation};
    const std::atomic<bool>& blStopActivation{m_blStopActivation};
    const std::atomic<int>& iApplyParams{m_iApplyParams};
    const std::atomic<int>& iApplyStates{m_iApplyStates};
    const std::atomic<bool>& blParamsApplying{m_blParamsApplying};
    const std::atomic<bool>& blStatesApplying{m_blStatesApplying};
    const std::atomic<int>& iActivationEnd{m_iActivationEnd};  // 53 once the module ended an activation
    const std::atomic<bool>& blAnswerAllowed{m_blAnswerAllowed};
    const std::atomic<bool>& blAnswerBuffered{m_blAnswerBuffered};
    const std::atomic<bool>& blScanListFilling{m_blScanListFilling};
    const std::atomic<bool>& blEcuLaunchPending{m_blEcuLaunchPending};
    const std::atomic<int>& iHiddenActivation{m_iHiddenActivation};
    const std::atomic<int>& iPollingMode{m_iPollingMode};
    const std::atomic<int>& iGoodPollingMode{m_iGoodPollingMode};
    const std::atomic<int>& chEcuSelectStep{m_chEcuSelectStep};
    const std::atomic<int>& chEcuSelected{m_chEcuSelected};
    const std::atomic<int>& iEcuToSelect{m_iEcuToSelect};

    // --- installation settings ------------------------------------------
    // The process-wide settings the worker reads (data folder, language,
    // database type). The caller hands over a copy taken in the thread that
    // owns the globals (the GUI thread), so the screens may change the
    // globals while the worker runs.
    struct Settings
    {
        QString subDirFiles;
        QString language;
        QString databaseType;
        // A copy of the globals; only in the thread that writes them.
        static Settings fromGlobals();
    };

    // --- caller interface ----------------------------------------------
    // Chooses the system the next load uploads, with the settings it reads.
    int caricaSistema(int system, char variant, const QString& muxSetting, const Settings& settings);
    void startStopThread(TKvomTypes::ThreadRunState state);
    TKvomTypes::ThreadRunState getThreadRunningState() const;
    // True when the run state is not idle (not whether the worker runs).
    bool isRunning() const;
    int statoComunicationCentralina() const;

    int elencoParametri(TparametriA* list, int& n);
    int elencoStati(TstatiA* list, int& n);
    // The codes and texts only: the enable flags are the caller's own
    // choice of what is polled (handed over with InfVis), and the thread
    // clears its flag of an info once it answered.
    int elencoInfo(TinfoA* list, int& n);
    // As elencoInfo, with the thread's enable flags (which infos it polls
    // now), for a caller that keeps no choice of its own.
    int elencoInfoPolled(TinfoA* list, int& n);
    // As elencoInfoPolled, also once the link has failed: what the module
    // read before stays read. 0 without a list, 1 otherwise.
    int elencoInfoRead(TinfoA* list, int& n);
    int elencoAttivazioni(TattivaA* list, int& n);
    int elencoErrori(TerroriA* list, int& n);
    int elencoCentraline(TecuA* list, int& n);

    int ParVis(const TparametriA* list, bool all, bool apply);
    int StatiVis(const TstatiA* list, bool all, bool apply);
    bool parametriCambiati() const;
    bool statiCambiati() const;
    int InfVis(const TinfoA* list);
    void setAbleModifyList(bool on);
    void setEcuSelected(int index);

    int startAttivazione();
    void stopAttivazione();
    int valoreNewMessage(TMessage& message);
    int pulsanteAttivazione(unsigned int code);
    int inviaBufferAttivazione(const QString& answer);

    // --- commands ------------------------------------------------------
    // What a screen or the service thread asks of the worker. They return at
    // once; the worker takes them up at its next turn.
    // Whether the module's lists were rebuilt since the last call; the mark
    // goes with the call, so each rebuild is taken up once.
    bool takeListsChanged();
    // Whether the info page wants its infos read once more.
    void setInfoRepeat(bool on);
    // The automatic scan of the control units, started by the next step.
    void requestScan();
    // The activation the next startAttivazione runs (also a freeze frame or
    // a snapshot of the control unit).
    void setActivationCode(int code);
    // The module's own request for an activation (initial message 6) is
    // taken up: the request goes and the polling sub-state comes back.
    void acceptModuleActivation();
    // Forgets the module's last initial message once it was answered.
    void clearInitialMessage();
    // Whether the activation dialog runs an activation; the service thread
    // waits for it to end.
    void setActivationDialogOpen(bool open);
    // The dialog's step of the control-unit data transfer (the worker owns
    // the others).
    void setEcuDataState(int state);
    // The data the dialog chose for the control unit: `length` bytes (at
    // most the buffer's size; 0 when nothing was chosen) go to the worker,
    // which owns the buffer from then on.
    void handOverEcuData(const unsigned char* bytes, int length);
    // Whether the worker logs its steps.
    void setDebugMode(bool on);

    int stopComunicazioneCentralina();
    // The same request without the wait: the caller looks at
    // stopComunicazioneServed() on its own timer.
    void requestStopComunicazione();
    bool stopComunicazioneServed() const { return !closeRequestPending(); }
    int messaggioIniziale(TMessage& message);
    int getEcuScanMessages(TMessage& message);
    int getEcuScanList(QList<TEcuScanTypeA>& list);
    int setEcu2Launch(const TEcuScanTypeA& entry);
    bool getEcuLaunched(TEcuScanTypeA* entry);

    int resetKVOM();
    // openKvomComport and resetKVOM for a screen: the operation runs on a
    // short-lived thread of its own, so the GUI thread never waits on the
    // link, and `done` gets its result later in `receiver`'s thread (not at
    // all once receiver is gone). The handle waits for such calls before it
    // goes; each one is bounded by the time-outs of its exchanges.
    void openKvomComportAsync(QObject* receiver, std::function<void(int)> done);
    // The reset clears the mark of a loaded system at once, as resetKVOM
    // does first; settleMs > 0 keeps the line quiet that long after it.
    void resetKVOMAsync(QObject* receiver, std::function<void(int)> done, int settleMs = 0);
    // messaggioIniziale the same way; the thread that makes the exchanges is
    // answered so that its owner can tell whether it still runs (it deletes
    // itself when it ends). Counted with the others, so the handle outlives it.
    QThread* messaggioInizialeAsync(QObject* receiver, std::function<void(int found, const TMessage& note)> done);
    // Operations started so and not yet ended.
    int callerOperationsRunning();
    // No exchange of any thread starts within ms from now (the module
    // settles after a reset); the caller does not wait.
    void holdOffExchanges(int ms) { linkMutex.holdOff(ms); }
    void setResetSystemStatus(bool on);

    // Identification of the module as last received.
    void getModuleIdentity(unsigned int words[3]);
    QByteArray getSerialText();
    // The serial number as the about box shows it.
    static QString serialNumberForDisplay(const QByteArray& serialText);

    static void ritardo(int ms);
    static int getTickTimer();
    static unsigned char DecriptaCharSNKV(unsigned char b);

    // --- frame transport -----------------------------------------------
    int Request(char row, unsigned long parameter);
    int RxControlla(unsigned int timeoutMs);
    int Confronta(char row);
    int RequestConfronta(unsigned char row, unsigned long parameter);

    // --- module requests -----------------------------------------------
    int getInfoMad();
    int ReleaseSW();
    int StatoMux();
    int FileAtaCard(unsigned char selector);
    bool checkKvomConnection(int timeoutMs);
    int StatoComunication(int timeoutMs);
    int ElencoCentraline();
    int ecuScanMessages(TMessage& message);
    int SetMux();
    int ChangeBaudRate(unsigned int speed);
    int SetVariante();
    int SetCentraline(unsigned char index);
    int setEcuScan();
    int StartComunication(unsigned char kind, int timeoutMs);
    int getEcuData(unsigned char* buffer, int& length);
    int sendEcuData(const unsigned char* buffer, int n);
    int FunzioneErrori();
    int CorreggoTipoMessaggio(TMessage* message);
    bool IsEnable(unsigned long item);
    void SetDisable(char kind, unsigned long index);
    int SerialNumber();
    int StatoAtaCard();
    int LogFileAtaCard();
    int LogPathAtaCard(const char* path, unsigned char withFolder);

    // One step of the activation channel for the given sub-state.
    int FunzioneAttivazioni(int& subState, int activationNumber);
    // One step of the automatic control-unit scan (sub-state 6).
    int ecuScanStep(int& subState);

    // --- system upload (kvomupload.cpp) ----------------------------------
    // Path of a module data file of a system under strSubDirFiles:
    // "kvom/kvom/dgn<folder>/<system>" + suffix, the folder being the system
    // number / 50 + 1 ("____.sys", "____.exe", "____.zip", ".ini").
    static QString moduleDataFile(int system, const char* suffix);
    // Block size of the upload: 512, a smaller probed size, or 0.
    unsigned int bluetoothHandshake();
    // Uploads the image of iSystem; 11 when every block was acknowledged,
    // 10 when the module stopped answering.
    // silentReceives, when given, counts the block replies that never came.
    int sendSystem(unsigned int blockSize, int* silentReceives = nullptr);
    // Module and port to 115200, the upload, back to 38400: 0, -7 (a speed
    // change failed) or -14 (the upload failed). Leaves iErrorCode alone;
    // cause, when given, tells whether the module was silent (TKvomCause).
    int uploadSystem(int* cause = nullptr);

    // --- key tables (kvomkeytable.cpp) -----------------------------------
    // Loads the key table of the selected system.
    void loadKeyTableData();
    // Asks the module which key it wants and sends that key's row.
    int getKeyTable(int& row);
    int sendKeyTable(const QByteArray& bytes);
    bool hasKeyTable();

    // --- polling, lists and list masks (kvompolling.cpp) -----------------
    int Sistema(int& subState, int activationNumber);
    int AggiornaDati(unsigned long index, int& flags);
    int AbilitaDatiIniziali(int index);
    int AttivaPar(unsigned char index, bool on);
    int AttivaStati(unsigned char index, bool on);
    int AttivaTotPar(bool on);
    int AttivaTotStati(bool on);
    int DomandeElenchi();
    void mascheraElenchi();
    // Code map of the items of one list-mask key ("a" or "a->b").
    static QMap<long, long> getNewIndex(const QStringList& items);
    void IniStructElenchi();

    // Polling position and intervals; the worker's own (and a caller's
    // messaggioIniziale while the worker is idle).
    int IndiceDato = 0;
    int IndiceEnable = 0;
    int indiceProgressivo = 0;
    bool dopoAttivazione = false;
    QElapsedTimer infoTime;
    QElapsedTimer errorTime;
    QElapsedTimer statoCommTime;
    // Whether the per-item kind also polls info items; nothing sets it.
    const std::atomic<bool>& blInfoPollKind0{m_blInfoPollKind0};

    // --- module programming (kvomprogramming.cpp) -------------------------
    // A pending update of the module's own software. The file strings are
    // kept as given; the files themselves have fixed names.
    const std::atomic<bool>& blFirmwareUpdate{m_blFirmwareUpdate};
    const std::atomic<bool>& blBootloaderUpdate{m_blBootloaderUpdate};
    QString strFirmwareFile;
    QString strBootloaderFile;
    void setFirmwareUpdate(bool on, const QString& file);
    void setBootloaderUpdate(bool on, const QString& file);
    bool isModuleUpdatePending() const;
    // "kvom/kvom/firmware/firmware.exe" and ".../bootload.exe" under strSubDirFiles.
    static QString firmwareFile();
    static QString bootloaderFile();
    // Run state 3 waits this long for the screens' answer before asking again.
    static constexpr int QUERY_ANSWER_WAIT_MS = 1000;
    // Run state 3: asks the listeners whether to program now.
    void queryProgramming();
    // Run state 4: one update, the firmware before the boot loader.
    void programModule();
    // Frames of the module's programming mode: byte 3 carries `seq`, which
    // grows after every good exchange. 11 or 12.
    int resetBootloader(unsigned char& seq);
    int stayAlive(unsigned char& seq);
    int eraseBlocksStatus(unsigned char& seq, unsigned int& busy);
    int eraseBlocks(unsigned char& seq, unsigned char count, unsigned char b1, unsigned char b2, unsigned char b3,
                    unsigned char b4, unsigned char b5);
    int writeMemoryToAddress(unsigned char& seq, const unsigned char* data, unsigned int n, unsigned int address);
    int terminateWrite(unsigned char& seq, unsigned char skip);
    // Whether the received frame is the module's echo of `sent`.
    bool checkPackageCongruency(const unsigned char* sent) const;

    // --- run loop and initialisation (kvomrunloop.cpp, kvominit.cpp) ------
    // Run state 2: opens and checks the port, sets the multiplexer, uploads
    // the system, checks the card and reads the lists. 0 or the error code
    // it also leaves in iErrorCode.
    int InitKVOM();
    // Reopens the port at 38400 and checks the module: 0 identified, 1
    // silent, 4 not identified, 256 an update is pending, negative: the
    // port did not open.
    int openKvomComport();
    // Pulses the module's reset line; false when the board's kernel has no
    // reset line to pulse.
    bool resetHwKVOM();
    // Multiplexer bytes, release and the first two identity words to their
    // defaults.
    void SetupDefault();
    // The board's power-off daemon, started again after a reset. Only tests
    // point it elsewhere (at a stub).
    static void setPowerOffDaemonProgram(const QString& program);
    static QString powerOffDaemonProgram();

    // --- control-unit scan (kvomscan.cpp) --------------------------------
    // Reads the list of control units the scan found into `list`.
    int elencoScan(QList<TEcuScanTypeA>& list);
    // Status answers other than "scanning" counted by the scan.
    int iRetriesScanDone = 0;

    // The settings as last handed over (when the thread was made or
    // started, or with the system).
    Settings settings();
    // A module data file of a system under the copied data folder
    // ("kvom/kvom/dgn<folder>/<system>" + suffix, as moduleDataFile).
    QString dataFile(int system, const char* suffix);

    // --- worker --------------------------------------------------------
    // Starts the worker, with the installation settings copied first.
    void start(QThread::Priority priority = QThread::InheritPriority);
    // Asks the worker to leave its loop and wakes it; stopWorker also waits
    // up to `ms` and terminates it only when it does not end in time, and
    // then only while it holds none of the thread's locks.
    void requestStop();
    bool stopWorker(int ms);

    TSeriale* getSeriale() { return link; }
    const unsigned char* receiveBuffer() const { return rxBuffer; }
    int receivedLength() const { return rxLength; }
    QString getMuxSetting();
    void getMuxBytes(unsigned char bytes[5]);

    // Failed receives of the control-unit list in a row.
    const std::atomic<int>& s_ecuListFailures{m_s_ecuListFailures};

signals:
    // Emitted in the worker's thread (or an operation's own thread); a
    // receiver in another thread gets them queued, in its own thread.
    // The module's lists were rebuilt (blListsChanged is set with it).
    void listsChanged();
    // The control-unit link is gone: the module ended it, or the steps failed
    // in a row and the error word says so.
    void linkLost();
    // An operation ended (TKvomOperation::Kind) with its result: the port
    // opening and the reset their return words, the load the error word,
    // the end of the communication TKvomResult::DONE when the module
    // confirmed it.
    void operationDone(int kind, int result);

protected:
    void run() override;

private:
    int sendFrame(const QByteArray& frame);
    int exchange(const QByteArray& frame, int timeoutMs);
    bool headIs(const unsigned char* head, int n, int skip = -1) const;
    // Closes the control-unit link, ends what was asked before the close
    // requests seen and counts them served (waking their callers); a
    // request asked meanwhile stays pending for the next turn.
    void serveCloseRequest();
    void idleWait(int ms);
    // Run loop helpers (kvomrunloop.cpp, kvominit.cpp, kvomprogramming.cpp).
    void communicationStep();
    void applyEnableList(bool states);
    int initFail(int code, int cause = 0);
    // Sleeps `ms` unless the worker is asked to stop; false when it was.
    bool pauseUnlessStopped(int ms);
    void unpackFormulaArchive();
    bool moduleUpdatePending() const;
    void programmingState(int state);
    // Message of an activation step read from the receive buffer.
    int readActivationMessage(int& nextSubState);
    int answerActivation(int& subState);
    void noteActivationEnd();
    void wake();
    void clearTables();
    // Sets the status word; a change to an ended link is signalled.
    void publishStatus(int status);
    void messageFromNormalised(TMessage& m);
    // Polling helpers (kvompolling.cpp).
    int pollItemByItem(int& subState);
    int pollAllInOne();
    int pollStatus(bool serveKeyRow);
    int decodeValueAnswer(int row, unsigned long item, int& flags);
    int enableStep();
    void restartPollTimers();
    // Masks the parameter, state, info and activation lists that are set.
    void maskLists(const bool which[4]);
    // Programming helpers (kvomprogramming.cpp).
    int programmingExchange(unsigned char& seq, QByteArray frame, int waitMs, int sends);
    int waitWhileBusy(unsigned char& seq);
    bool waitForBootloader();

    void runCallerOperation(int (kvomThread::*operation)(), QObject* receiver, std::function<void(int)> done,
                            int settleMs = 0);
    // Runs `work` on a thread of its own, counted in callsRunning until it
    // ends; `delivered` runs queued in receiver's thread after it.
    QThread* startCallerThread(std::function<void()> work, QObject* receiver, std::function<void()> delivered);
    void waitForCallerOperations();
    // The worker's wait for them before it takes up a new run state: a
    // screen's reset or port opening goes first. Ends early on a stop.
    void letCallerOperationsEnd();

    TSeriale* link = nullptr;
    // Caller operations running on their own threads (plain std types: their
    // ordering is visible to ThreadSanitizer).
    std::mutex callsMutex;
    std::condition_variable callsEnded;
    // Changed under callsMutex; the worker reads it without the lock.
    std::atomic<int> callsRunning{0};

    // The run states queued for this thread's loop, by its callers and by
    // the loop itself; no other module thread reads or clears them.
    TKvomCommandList commands;
    TKvomLinkLock linkMutex;  // one exchange with the module at a time
    QMutex dataMutex;         // tables, messages, scan list, identity, settings

    unsigned char rxBuffer[TKvomFrame::MAX_LENGTH] = {0};
    unsigned char txBuffer[TKvomFrame::MAX_LENGTH] = {0};
    int rxLength = 0;
    unsigned char requestTemplates[TKvomFrame::REQUEST_ROWS][TKvomFrame::HEAD_LENGTH];
    unsigned char replyHeads[TKvomFrame::REQUEST_ROWS][TKvomFrame::HEAD_LENGTH];
    unsigned char refusalHead[TKvomFrame::HEAD_LENGTH];

    QString strMuxSetting;
    unsigned char muxSettings[5] = {32, 0, 17, 0, 1};
    unsigned int moduleIdentity[3] = {0, 0, 0};
    char serialText[9] = {0};

public:
    // Tables; read and written only under dataMutex (the getters copy them).
    TparametriA parametri[TKvomCapacity::PARAMETERS];
    bool parChanged[TKvomCapacity::PARAMETERS] = {false};
    int nPar = 1;
    TstatiA stati[TKvomCapacity::STATES];
    bool statiChanged[TKvomCapacity::STATES] = {false};
    int nStati = 1;
    unsigned int stateValues[TKvomCapacity::STATE_VALUES] = {0};
    int nStateValues = 1;
    TinfoA info[TKvomCapacity::INFOS];
    int nInfo = 1;
    TattivaA attivazioni[TKvomCapacity::ACTIVATIONS];
    int nAtt = 1;
    TerroriA errori[TKvomCapacity::ERRORS];
    int nErrors = 0;
    TecuA centraline[TKvomCapacity::ECUS];
    int nEcu = 0;
    unsigned char pmParIndex[TKvomCapacity::PARAMETERS] = {0};
    int iPmParCount = 0;
    unsigned char pmStateIndex[TKvomCapacity::STATES] = {0};
    int iPmStateCount = 0;
    TMessage activationMessage;
    TMessage scanMessage;
    QList<TEcuScanTypeA> scanList;
    TEcuScanTypeA ecuLaunch;
    QMutex& tableMutex() { return dataMutex; }
    // This thread's own queue of run states (startStopThread fills it).
    TKvomCommandList& commandList() { return commands; }

private:
    // The key table of the last system that had one; swapped under dataMutex.
    std::shared_ptr<TParseStrings> keyTable;
    std::atomic<bool> stopRequested{false};
    // Counted up as run() ends (release) and read after QThread::wait()
    // (acquire): wait() synchronises inside QtCore, where ThreadSanitizer
    // cannot see it, so this makes the worker's work visibly ordered before
    // what its owner does next (the next test, the destructor).
    std::atomic<int> runsEnded{0};
    QMutex wakeMutex;
    QWaitCondition wakeCondition;  // the worker's idle sleep
    QWaitCondition closeServed;    // the worker has served a close request
    Settings settingsCopy;         // under dataMutex
};
