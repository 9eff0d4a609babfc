#pragma once
// The vehicle-selection form: on one screen the user picks maker, fuel,
// model and version, then one of the vehicle's systems, browses the vehicle
// history and (later) the function menus. The views share one grid cell and
// are shown one at a time under three header labels. The form reads its UI
// description once, at construction: its bars and scripts and the function
// menu tables.

#include "core/tdbadengine.h"
#include "services/functionreport.h"
#include "services/last50index.h"
#include "shell/genericpluginform.h"
#include "shell/verbtable.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <initializer_list>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QKeyEvent;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TActivationForm;
class TClockTimer;
class TArrow;
class TBlinkingLabel;
class TCableShow;
class TConnectorIndicator;
class TFunctionThread;
class TIniFiles;
class TKeySelectListBox;
class TLabel;
class TMessageBox;
class TParseParStates;
class TParseStrings;
class TScanEcuItem;
class TScanPlantList;
class TSelectBox;
class TTextEdit;
struct TTpmsVehicle;

// One entry of a function menu.
struct TFunctionMenuEntry
{
    QString strCaption;   // Italian source text
    QString strAction;    // "MENU", "HTML", "PLANT" or "FUNCTION" and a number, "SEL", "ROAD"
    int iNote = 0;        // usage note shown before the entry runs, 0 none
};

class TSelFendraForm : public QGenericForm
{
    Q_OBJECT
public:
    // Sizes of the tables the UI description and the system lists fill.
    static constexpr int kMaxMenus = 50;
    static constexpr int kMaxMenuEntries = 100;
    static constexpr int kMaxMapEntries = 1000;
    // Long-text length of the three lists: longer rows pop up whole.
    static constexpr int kPopupLength = 27;

    TSelFendraForm(QWidget* parent, const QByteArray& pluginDir);
    ~TSelFendraForm() override;

    void initializeGraphics();
    void hideComponents(char mode);

    // Vehicle record and history.
    void selectCarData(const QString& idVettura);
    void Last50();
    // System list of the vehicle.
    void setPlantLst(bool quiet, TKeySelectListBox* box);
    int sposPlantLst(int code);
    int posPlantLst(int code);
    int existPlantInFunction(int function, int* codes, bool fill);
    // Run-state reset of the service functions.
    void resetFunction();
    void setNextMenu();
    int setFunctionLst(int menu);

    // The function folder of the current product, without a trailing "/".
    static QString functionFolder();
    // A generic-systems file name that stays inside the function folder.
    static bool isPlainFileName(const QString& name);

    // Beside the steps, a description may choose a system by its data and
    // launch it at once (the demo installation's short route to a
    // diagnosis):
    //   selectsystem(number,variant,multiplexer,plant code[,release])
    //   launchdiagnosis, launchroadtest
    // Every action the base does not know is accepted, never handed on.
    bool executeAction(QString action) override;
    static const TVerbTable<TSelFendraForm>& formVerbs();

    // ---- Control units, cable and connector screen -----------------------
    // Lists of the grouped and the normal choice; the three list arguments
    // are not used (the lists come from dbAdEngine). 1 a list is shown, 2 a
    // single "- - -" row was shown (taken at once), -1 nothing to show.
    int showFirstSelection(bool allUnits, int plant, TEcuList* l1, TEcuList* l2, TEcuList* l3,
                           TKeySelectListBox* box);
    int showSecondSelection(int motorTypeRow, TEcuList* l1, TEcuList* l2, TEcuList* l3, TKeySelectListBox* box);
    int showThirdSelection(int ecuIndex, TEcuList* l1, TEcuList* l2, TEcuList* l3, TKeySelectListBox* box);
    // The activation choice box of a function run, made once.
    void checkSelectBox();
    void showCableScreen();
    void setImage(QString position, QString position2);
    // One row of the control-unit list.
    QString ecuLine(const TEcuTypeA& entry) const;
    // The cable line under the headers after a completion.
    static QString cableLine(const QString& cable, const QString& cableType, bool exception, const QString& id);
    // Whether a system of this number shows the connector screen before its
    // diagnosis.
    static bool hasConnectorScreen(const QString& systemNumber);
    // Connector picture (under the image folder) and the digit of its
    // position texts for a picture number; empty when the number has none.
    static QString connectorPicture(const QString& positionImage, QString* digit);
    // The second cable code that, beside "666", needs the maker's own cable
    // on system 32.
    static constexpr const char* kSystem32Cable = "k32";
    // Alternative systems offered by the control-unit step: 1 when one was
    // chosen, 0 when none, -1 when the form was destroyed while the list
    // waited (nothing of it may be touched then).
    int selectFunction(QString systems);
    // A "FUNCTION" entry of the menus starts service function `function`.
    // Both come back at once: the thread's preparation and the run are
    // followed by timer steps (see launchPending and runInProgress).
    void launchServiceFunction(int function);
    void functionManager();
    bool launchPending() const;
    bool runInProgress() const;
    // True after a completion that found a control unit.
    bool blUnitChosen = false;
    // ---- end of control units, cable and connector screen ----------------

    // ---- Service-function run and its results ----------------------------
    // Builds the results tree from the run's plan the first time, refreshes
    // it afterwards.
    void ShowScanResult();
    void showScanResult(TScanPlantList* plan);
    // Folder of the result pictures, with a trailing "/".
    QString resultPictureFolder() const;
    // The buzzer sounds count times, pauseMs apart.
    void dBeep(int count, int pauseMs);
    // Longest wait for the thread to prepare a run (on the program's clock),
    // the moment the started thread is given, its status polls, the passes of the run loop,
    // the blinking of the status line and the wait for a thread to stop.
    static constexpr int kPreparationWaitMs = 120000;
    static constexpr int kThreadStartMs = 50;
    static constexpr int kStatusPollMs = 250;
    static constexpr int kRunPollMs = 40;
    static constexpr int kBlinkMs = 500;
    static constexpr int kThreadStopWaitMs = 5000;
    // Makes the thread of the next launch; a plain TFunctionThread when empty.
    std::function<TFunctionThread*()> threadFactory;
    // Stops and deletes the thread of the last run, makes `thread` the run's
    // thread and connects its requests to the form.
    void adoptFunctionThread(TFunctionThread* thread);
    // Asks the run's thread to stop, without waiting for it to end.
    void stopFunctionThread();
    // Starts the run's thread once the threads of earlier runs have ended.
    void startFunctionThread();
    // Run threads that outlived their form: each ends on its own; the
    // application joins them before it quits.
    static void joinLingeringFunctionThreads();
    static int lingeringFunctionThreadCount();
    // Has the application join them when it quits.
    static void joinAtQuit();
    // ---- end of service-function run and its results ---------------------

    // ---- Service-function reports -----------------------------------------
    // Asks for the plate (and the mileage of functions 10 and 11), writes the
    // report of the run that ended, files it in its last-fifty index and
    // loads it into the report view.
    void SaveReport();
    // The lubrication-service certificate with the run's summary, filed as
    // a service report.
    void AttestatoConformita();
    // A report or certificate of the run that could not be written is kept
    // with the results; F1 files it again.
    bool reportUnsaved() const;
    // ---- end of service-function reports ----------------------------------

    // ---- Function menus and TPMS import ----------------------------------
    // Builds the menus of the vehicle just selected from the declared ones.
    void createFunctionMenu();
    // Whether the technical-data file of kind 1, 2 or 3 holds a record for
    // the selected vehicle; a missing file is reported in a box (while the
    // menus are built, one box for all the files missing).
    bool CheckPresenceHtml(int kind);
    // Mode 10 of runPlugin: a vehicle from the TPMS tool's report on the
    // USB key, diagnosed at once.
    void importTpms();
    // The vehicle chosen from the report: its system, the report's texts
    // and sensor ids, then the diagnosis.
    void launchTpmsVehicle(const TTpmsVehicle& vehicle);
    // ---- end of function menus and TPMS import ---------------------------

    // ---- Members ---------------------------------------------------------
    TActivationForm* pActivationForm = nullptr;
    // Both are read off the screen's thread at each language change; null
    // while that read runs (see languageTablesLoading()).
    TParseStrings* parseAutomap = nullptr;
    TParseParStates* parseAttiva = nullptr;
    // The connector positions' names and the activations' names of a
    // language, as read at a language change; owns both until taken.
    struct LanguageTables
    {
        TParseStrings* automap = nullptr;
        TParseParStates* attiva = nullptr;
        LanguageTables() = default;
        LanguageTables(LanguageTables&& other) noexcept;
        LanguageTables& operator=(LanguageTables&& other) noexcept;
        LanguageTables(const LanguageTables&) = delete;
        LanguageTables& operator=(const LanguageTables&) = delete;
        ~LanguageTables();
    };
    // Reads them (unpacking the activations' names first when their plain
    // file is missing); touches no widget, so runs on any thread.
    static LanguageTables readLanguageTables(const QString& automapFile, const QString& moduleTextFolder);
    bool languageTablesLoading() const { return m_languageTablesLoading; }
    char cRunMode = 0;
    bool blNormalEcuList = true;
    bool blProductAuto = false;
    QString strMarcaSel;
    QString strModelloSel;
    QString strVersioneSel;
    QString strImpiantoSel;
    QString strEcuSel;
    QString strPartNumberSel;
    int iMarcaIdx = -1;
    int iCarburanteIdx = -1;
    int iModelloIdx = -1;
    int iVersioneIdx = -1;
    int iImpiantoRow = -1;
    int iEcuIdx = -1;
    int iPartNumberIdx = -1;
    int iMotorCodeIdx = -1;
    int iStep = -1;
    int iCarburanteSel = -1;
    int iFunctionMenuSel = 0;
    int viFunctionMenuCount[kMaxMenus] = {};
    int viFunctionMenuCountCfg[kMaxMenus] = {};
    int iFunctionMenuCount = 0;
    int iFunctionMenuCountCfg = 0;
    int viPlantInMenu[kMaxMapEntries] = {};
    int iPlantInMenuCount = 0;
    QString strVehicleCable;
    QStringList lstGenericSystems;
    TIniFiles* pFunctionIni = nullptr;
    int iPlantRowCount = 0;
    int iFunctionPlantCount = 0;
    int viPlantRow[kMaxMapEntries] = {};
    int viFunctionPlantRow[kMaxMapEntries] = {};
    int iNoteNumber = 0;
    bool blNoteShown = false;
    int iNoteEntry = 0;
    int iPrintReportKind = 0;
    bool blGenericList = false;
    bool blFunctionEnded = false;
    QFrame* frmMainFrame = nullptr;
    QGridLayout* grdloLayout = nullptr;
    TLabel* lblSelectionInfo1 = nullptr;
    TLabel* lblSelectionInfo2 = nullptr;
    TLabel* lblSelectionType = nullptr;
    TKeySelectListBox* lstbxSelectBox = nullptr;
    TKeySelectListBox* lstbxSelectBoxHistory = nullptr;
    TKeySelectListBox* lstbxSelectBoxFunction = nullptr;
    QTreeWidget* lwFunctionResults = nullptr;
    TBlinkingLabel* lblFunctionResultDescription = nullptr;
    // Per menu, the entries after filtering and as the description declares them.
    QVector<TFunctionMenuEntry> vFunctionMenu[kMaxMenus];
    QVector<TFunctionMenuEntry> vFunctionMenuCfg[kMaxMenus];
    bool blFunctionListActive = false;
    bool blFunctionPlantList = false;
    bool blFunctionMode = false;
    TSelectBox* pSelectBoxActivation = nullptr;
    bool blRoadTestRequested = false;
    // Shared with the run's thread, which may still be ending when the
    // form goes.
    std::shared_ptr<TDbAdEngine> m_engine;
    TDbAdEngine& dbAdEngine;
    TPlantList* plantList = nullptr;   // owned by dbAdEngine
    TConnectorIndicator* connDC_ImageCar3d = nullptr;
    TLabel* lblDC_DotConnettore = nullptr;
    TLabel* lblDC_PosConnettore = nullptr;
    TTextEdit* txtedRE_AreaReport = nullptr;
    TMessageBox* mbFunctionMessage = nullptr;
    QWidget* loDot1 = nullptr;
    TCableShow* lblDC_Connessioni = nullptr;
    TArrow* lblArrowUp1 = nullptr;
    TArrow* lblArrowUp2 = nullptr;
    TArrow* lblArrowDown1 = nullptr;
    TArrow* lblArrowDown2 = nullptr;
    TEcuList ecuListGroup;
    TEcuList ecuListPartNumber;
    TEcuList ecuListMotorCode;
    int iPartNumberRow = -1;
    bool blTechDataPresent = false;
    TFunctionThread* pFunctionThread = nullptr;
    // A dialog of the service-function thread's hand-over is open: a request
    // that comes meanwhile is taken up when it closes.
    bool handOverOpen() const { return m_handOverOpen; }
    bool m_handOverOpen = false;
    // The requests of a thread that goes are being dropped, not answered.
    bool m_droppingRequests = false;
    int iActivationCodeReq = 0;
    int iActivationWait = 0;
    int iMessageKind = 0;
    bool blActivationRequested = false;
    bool blMessageRequested = false;
    bool blManualProcRequested = false;
    QString strMessageText;
    QString strMessageCaption;
    QTreeWidgetItem* lviPlant = nullptr;
    QTreeWidgetItem* lviEcu = nullptr;
    QTreeWidgetItem* lviResult = nullptr;

public slots:
    void languageChange() override;
    bool lstbxSelectBox_returnPressed(int row, bool unused = false, bool functionPlant = false);
    void lstbxSelectBox_leftPressed(int row);
    void lstbxSelectBoxHistory_returnPressed(int row);
    void lstbxSelectBoxHistory_leftPressed();
    void lstbxSelectBoxFunction_returnPressed(int row);
    void lstbxSelectBoxFunction_leftPressed();
    // The connector screen of a system chosen by a menu entry is in front.
    bool connectorOfMenuEntry() const;
    void lwFunctionResults_returnPressed(QTreeWidgetItem* item);
    void lwFunctionResults_selectionChanged(QTreeWidgetItem* item);
    void startCheck();
    void activationSelected();
    void activationTerminated();
    void functionThread_onMessageRequested(QString text, QString caption, int kind);
    void functionThread_onActivationRequested(int code, int wait);
    void functionThread_onManualProcedureRequested(QString system);
    void activationFormSingleShot();
    void activationStopAsked();
    // The reaction to a request of the thread, queued by the slots above.
    void handOverRequested();
    // Back or the form's script event empty the screen. Inizio: a run still
    // going is stopped as its own stop stops it (the mechanic confirms),
    // its report filed; results whose report could not be filed are the
    // run's only record, and go only when the mechanic gives them up; the
    // run's thread goes. The switch-off or the program's end with the run's
    // report not filed: the mechanic is asked.
    bool endScreen(TEndReason reason) override;
    void runPlugin(int mode) override;

signals:
    void launchDiagnosis();
    void launchCheck();
    void launchRoadTest();
    void LaunchPrintReport(int kind);

protected:
    // Reopens the module port for a run off the GUI thread; `done` gets 0
    // when the module is ready, later, in this form's thread.
    virtual void openModulePort(std::function<void(int)> done);
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool verbSelectSystem(const QString& arguments);
    bool verbLaunchDiagnosis(const QString& arguments);
    bool verbLaunchRoadTest(const QString& arguments);

    void readDescription();
    void readFunctionMenus(const QStringList& characteristics);
    void addPlantInMenu(int code);
    void readGenericFile();
    void createReportFolders();
    void writeStepTexts();
    void writeConnectorPositionText();
    // The connector label: the title, with the name of the position code
    // when one is given (code < 0: the title alone). While the names are
    // read the title stands alone; the name follows at the answer.
    void showConnectorPosition(const QString& title, qint64 code);
    void languageTablesRead(quint64 serial, LanguageTables tables);
    void requestClose();
    QString vehicleLine() const;
    QString fuelText(int code) const;
    void fillMakers();
    void fillFuels();
    void fillModels();
    void fillVersions();
    bool reselectMarca();
    bool reselectCarburante();
    void reselectCarburanteRow();
    void chooseFuel(unsigned long row);
    // False when the form went while its box waited.
    [[nodiscard]] bool updateHistoryFile();
    void setListFont(QWidget* widget, int size);
    void showMakerList();
    // Control units, cable and connector screen.
    bool unitStepReturn(int row, bool functionPlant);
    void copyChildren(TDbAdEngine::EcuLevel level, int parent, TEcuList& into);
    void addUnitRows(TKeySelectListBox* box, const TEcuList& units, const QByteArray& records = QByteArray());
    bool showChildList(const TEcuList& list, QString TEcuTypeA::*text, int step);
    void unitStepLeft();
    bool completeSelection();
    TEcuList* buildNormalLists();
    TEcuList* buildGroupedLists();
    bool groupedChoice() const;
    // False when the form went while the box waited.
    [[nodiscard]] bool showUnitBox(const QString& text, int width, int height);
    QString readCatalogueText(const QString& file, qint64 code, bool* read);
    [[nodiscard]] bool showNoteAndEobd(const TEcuItemA& record);
    void launchFromConnectorScreen();
    // Function menus.
    bool keepMenuEntry(const TFunctionMenuEntry& entry);
    void pushMenu(int menu);
    bool showUsageNote(int number);
    // Data-file lookups shared by the entries of one menu build.
    QHash<int, int>* pTechDataLookups = nullptr;
    // The box naming the technical-data files that are not there.
    void reportMissingTechData(const QList<int>& kinds);
    void stopQuestion();
    // "<function> in corso: terminare?" in the language shown.
    QString runStopQuestion() const;
    // The stop question and, once confirmed, the stop asked of the thread.
    enum class StopAnswer {
        Gone,      // the form went while the question waited
        Kept,      // the mechanic keeps the run
        Over,      // the run ended meanwhile: nothing to stop
        Refused,   // the thread has no pass left to take the stop
        Taken      // the thread takes the stop at its next pass
    };
    // Who asks the stop: the run's own screen, or Inizio over any screen.
    enum class AskedBy { RunScreen, Home };
    StopAnswer confirmStop(const QString& question, int stopAction, AskedBy asked = AskedBy::RunScreen);
    void clearScreen();
    // Inizio: a run still going ends as its own stop ends it, asked once,
    // with its notice and its report; nothing of the run stays alive.
    bool leaveForHome();
    // Inizio on a run waiting on its manual procedure: the run's stop
    // asked; a yes ends the procedure and brings the run's screen to the
    // front. False when the mechanic keeps the run.
    bool endManualStepForHome();
    // The switch-off or the program's end on a run still going: the run
    // stopped without a question, its end and report as its own stop has
    // them. False when the mechanic calls the end off at the wait.
    bool endRunForSwitchOff();
    bool endRunForHome();
    bool fileUnsavedReport();
    void askToStopRun(const QString& question, int stopAction);
    void leaveResults();
    void printQuestion();
    bool threadStatusIn(std::initializer_list<int> statuses) const;
    // Service-function run: the plan of the run's thread, null without one.
    TScanPlantList* runPlan() const;
    void diagnoseCurrentRow();
    void showTermsPage();
    void preparationFailed();
    bool runEnded() const;
    void launchStep();
    void modulePortAnswered(int result);
    void runStep();
    void finishRun();
    QString runLine(const QString& unitText, const QString& tail) const;
    void showRunHeader(TScanPlantList* plan);
    // The header's second line: the function and where the run stands.
    void setRunHeader(const QString& state);
    // The ended run's header and line: how it ended, how many units it
    // worked on (answered); none says so.
    int showRunEnd();
    void setRunEndHint(const QString& hint);
    // What the ended run did ("Centraline eseguite: n di m"), kept on its
    // line under the header that says how it ended.
    QString m_runEndLine;
    QString phaseTextFor(int phase);
    void showAdvancedActivations(TScanEcuItem* unit);
    void hideAdvancedActivations();
    void endOfRun();
    // A notice over the screen; false when the form went while it waited.
    [[nodiscard]] bool showNotice(const QString& text);
    void backToFunctionMenu();
    // A thread asked to stop is not waited for: it deletes itself when it
    // ends, and the next run's thread starts then (or once the stop limit
    // has passed twice).
    void retireFunctionThread(TFunctionThread* thread);
    void functionThreadEnded();
    // At the form's end: the threads still ending work on its database.
    void leaveEndingThreads();
    void clearRequests();
    void prepareActivationForm();
    void writeRunReport();

    // Service-function reports.
    const TScanPlantList& reportPlan() const;
    TReportData reportData() const;
    void showReportError(const char* text);
    bool fileAndShowReport(TLast50Index::Kind kind, const TReportData& data, const QString& document);
    // Files the kept report again; true when it is written and shown.
    bool saveReportAgain();
    // Asks whether the kept report is to be given up; true on Return alone.
    bool giveUpUnsavedReport();
    struct UnsavedReport
    {
        bool pending = false;
        TLast50Index::Kind kind = TLast50Index::Diagnosis;
        TReportData data;
        QString document;
    };
    UnsavedReport m_unsavedReport;

    // Timer steps of the launch and the run, made on first use.
    TClockTimer* m_launchStep = nullptr;
    QList<QPointer<TFunctionThread>> m_endingThreads;
    bool m_startWhenEnded = false;
    std::unique_ptr<TMessageBox> m_launchWait;
    qint64 m_launchDeadline = 0;
    bool m_launchBegun = false;
    // The port is being reopened for a run; an answer of an earlier request
    // (one dropped by a stop of the thread) is told apart by its number.
    bool m_portOpening = false;
    int m_portRequest = 0;
    TClockTimer* m_runStep = nullptr;
    // When the mechanic's stop was handed to the thread (the report files
    // it); invalid when no stop was asked.
    QDateTime m_stopAskedAt;
    // The advanced activations' list has sent its "activations done".
    bool m_activationsDoneSent = false;
    TScanEcuItem* m_runUnit = nullptr;      // the unit being followed
    TScanEcuItem* m_runLastUnit = nullptr;  // the last one followed
    int m_runPhaseSeen = 0;
    QString m_runPhaseText;
    int m_runLoopLevel = 0;                 // event-loop depth the run started at
    bool m_inRunStep = false;
    // Each language change asks for its own tables; only the last asked is
    // put in place.
    quint64 m_languageTablesAsked = 0;
    bool m_languageTablesLoading = false;
    QString m_connectorTitle;
    qint64 m_connectorCode = -1;
};
