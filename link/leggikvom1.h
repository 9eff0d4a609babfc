#pragma once
// kvomThread: the one handle through which the program talks to the
// autodiagnosis module. It owns the serial link, runs the worker that
// initialises the module and polls one control unit, and keeps what the
// module reported in its record, from which the forms copy lists and words.
//
// Sharing between the worker and its callers:
// - Words and flags are atomics, each set by one side and cleared by the
//   other, so a side acts on a flag only after it has seen it change.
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
public:
    explicit kvomThread(const QString& portName, bool bluetooth = false);
    ~kvomThread() override;

    // --- configuration -------------------------------------------------
    QString strPortName;
    bool blBluetooth = false;
    bool blBluetoothProbe = false;
    std::atomic<int> iSystem{100};
    std::atomic<char> chVariant{'-'};
    int iRequestDelay = 10;

    // --- state words and flags -----------------------------------------
    std::atomic<int> iRunState{0};
    std::atomic<int> iSubState{0};
    std::atomic<int> iStatus{40};
    std::atomic<int> iErrorCode{0};
    std::atomic<bool> blSystemLoaded{false};
    std::atomic<bool> blDebugMode{false};
    std::atomic<bool> blResetRequest{false};
    std::atomic<bool> blListsChanged{false};
    std::atomic<bool> blInfoRepeat{false};
    std::atomic<bool> blScanRequest{false};
    std::atomic<int> iActivationCode{0};
    std::atomic<bool> blAbleModifyList{true};
    std::atomic<unsigned char> chInitialMessage{0};
    std::atomic<int> iUploadBlocks{0};
    std::atomic<int> iUploadBlock{0};
    std::atomic<float> fRelease{0.0f};
    // Not 0 once the module's identification reply has been read (the
    // about box shows the hardware line only then).
    std::atomic<float> fInfoMad{0.0f};
    // Set by the activation dialog when it starts an activation and cleared
    // on its every end; the service-function thread waits on it.
    std::atomic<unsigned char> chActivationDialog{0};

    // Control-unit data of an activation. The buffer belongs to whoever the
    // transfer state hands it to: the dialog writes it before setting 1, the
    // worker after seeing 1 and before setting 2 or 3.
    unsigned char ecuDataBuffer[TKvomCapacity::ECU_DATA] = {0};
    std::atomic<int> iEcuDataLength{0};
    std::atomic<int> iEcuDataState{0};
    std::atomic<int> iKeyTableRow{0};

    // Flags of the worker loop.
    std::atomic<int> chFailCount{0};
    std::atomic<int> iCloseRequest{0};
    std::atomic<bool> blStartActivation{false};
    std::atomic<bool> blStopActivation{false};
    std::atomic<int> iApplyParams{0};
    std::atomic<int> iApplyStates{0};
    std::atomic<bool> blParamsApplying{false};
    std::atomic<bool> blStatesApplying{false};
    std::atomic<int> iActivationEnd{0};  // 53 once the module ended an activation
    std::atomic<bool> blAnswerAllowed{false};
    std::atomic<bool> blAnswerBuffered{false};
    std::atomic<bool> blScanListFilling{false};
    std::atomic<bool> blEcuLaunchPending{false};
    std::atomic<int> iHiddenActivation{-1};
    std::atomic<int> iPollingMode{2};
    std::atomic<int> iGoodPollingMode{0};
    std::atomic<int> chEcuSelectStep{0};
    std::atomic<int> chEcuSelected{0};
    std::atomic<int> iEcuToSelect{0};

    // --- caller interface ----------------------------------------------
    int caricaSistema(int system, char variant, const QString& muxSetting);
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

    int stopComunicazioneCentralina();
    // The same request without the wait: the caller looks at
    // stopComunicazioneServed() on its own timer.
    void requestStopComunicazione();
    bool stopComunicazioneServed() const { return iCloseRequest.load() == 0; }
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
    // Uploads the image of iSystem; 11 when every block was acknowledged.
    int sendSystem(unsigned int blockSize);
    // Module and port to 115200, the upload, back to 38400: 0, -7 (a speed
    // change failed) or -14 (the upload failed). Leaves iErrorCode alone.
    int uploadSystem();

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
    std::atomic<bool> blInfoPollKind0{false};

    // --- module programming (kvomprogramming.cpp) -------------------------
    // A pending update of the module's own software. The file strings are
    // kept as given; the files themselves have fixed names.
    std::atomic<bool> blFirmwareUpdate{false};
    std::atomic<bool> blBootloaderUpdate{false};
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

    // --- installation settings ------------------------------------------
    // The process-wide settings the worker reads (data folder, language,
    // database type), copied in the caller's thread when the thread is made,
    // when a system is chosen and when a load is queued, so the screens may
    // change the globals while the worker runs.
    struct Settings
    {
        QString subDirFiles;
        QString language;
        QString databaseType;
    };
    void takeSettings();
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
    std::atomic<int> s_ecuListFailures{0};

protected:
    void run() override;

private:
    int sendFrame(const QByteArray& frame);
    int exchange(const QByteArray& frame, int timeoutMs);
    bool headIs(const unsigned char* head, int n, int skip = -1) const;
    void serveCloseRequest();
    // Clears the close request and wakes the caller waiting for it.
    void closeRequestServed();
    void idleWait(int ms);
    // Run loop helpers (kvomrunloop.cpp, kvominit.cpp, kvomprogramming.cpp).
    void communicationStep();
    void applyEnableList(bool states);
    int initFail(int code);
    // Sleeps `ms` unless the worker is asked to stop; false when it was.
    bool pauseUnlessStopped(int ms);
    void unpackFormulaArchive();
    bool moduleUpdatePending() const;
    void programmingState(int state);
    // Message of an activation step read from the receive buffer.
    int readActivationMessage(int& nextSubState);
    int answerActivation(int& subState);
    void wake();
    void clearTables();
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
