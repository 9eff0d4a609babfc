#pragma once
// The diagnosis form, also the EOBD diagnosis form. It loads the selected
// system into the autodiagnosis module through the module thread of the
// shared record, links the module to one control unit and shows what that
// control unit reports on up to nine pages, the first of them a picture of
// the system with live value labels.
//
// The per-system configuration (tipo.ini: pages, picture, label cells, TPMS
// mode) comes from a scrambled archive of the plant, or of the plant and
// system, unpacked into the private temporary folder.
//
// The pages are walked with the arrows; Escape leaves the form.

#include "diagnosis/tdiagnosisactivations.h"
#include "diagnosis/tdiagnosislink.h"
#include "diagnosis/tdiagnosislists.h"
#include "diagnosis/tdiagnosispages.h"
#include "diagnosis/tdiagnosisreference.h"
#include "diagnosis/tdiagnosisreport.h"
#include "diagnosis/tdiagnosissilence.h"
#include "diagnosis/tdiagnosistpms.h"
#include "diagnosis/tdiagnosisui.h"
#include "diagnosis/tlist.h"
#include "link/kvomtypes.h"
#include "services/tmendaratextbrowser.h"
#include "services/ttextbrowsermap.h"
#include "session/tmodulesession.h"
#include "shell/genericpluginform.h"
#include "shell/verbtable.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class QFontMetrics;
class QLabel;
class QListWidget;
class QThread;
class QTimer;
class TActivationForm;
struct TActivationSetup;
class TFreezeForm;
class TButtonImage;
class TCarDatabase;
class TClockTimer;
class TIniFiles;
class TImageLabels;
class TMessageBox;
class TParameterList;
class TParseErrors;
class TParseParStates;
class TParseStrings;
class TParseTipoatt;
class TTextEdit;
class kvomThread;

class TDiagnosiForm : public QGenericForm
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 200;
    static constexpr int kPages = DiagnosisPages::kPages;
    static constexpr int kMaxParameters = DiagnosisLists::kMaxParameters;
    static constexpr int kMaxStates = DiagnosisLists::kMaxStates;
    static constexpr int kMaxErrors = DiagnosisLists::kMaxErrors;
    static constexpr int kMaxActivations = DiagnosisLists::kMaxActivations;
    static constexpr int kMaxInfos = DiagnosisLists::kMaxInfos;

    // Session waits and limits (nominal milliseconds on the one clock).
    static constexpr int kLoadSettleMs = modulesession::kLoadSettleMs;
    static constexpr int kLoadPollMs = modulesession::kLoadPollMs;
    static constexpr int kFinalizingFromMs = modulesession::kFinalizingFromMs;
    static constexpr int kLinkPollMs = 100;
    // The link box's text while the control unit is linked (catalogue key).
    static constexpr const char* kLinkText = "Inizializzazione della comunicazione\n in corso...";
    static constexpr int kGiveUpButtonMs = modulesession::kGiveUpButtonMs;
    static constexpr int kLinkLimitMs = modulesession::kLinkLimitMs;
    static constexpr int kFirstReadingMs = 20000;
    static constexpr int kCloseAfterFailureMs = 1000;
    static constexpr int kStopPollMs = 10;
    // The module thread confirms the end of a control-unit link within this.
    static constexpr int kCloseLimitMs = 5000;
    // Error words of the module thread the session treats apart.
    static constexpr int kErrorModuleSilent = modulesession::kModuleSilent;
    static constexpr int kErrorUpdatePending = modulesession::kUpdatePending;

    using RowPair = DiagnosisLists::RowPair;

    TDiagnosiForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TDiagnosiForm() override;

    // ---- Widgets and simple page ---------------------------------------
    void initCommon();
    bool setupOutputParameters(bool withActivations, bool forceSimple);
    bool setupSpArea();
    // Rewrites the texts of the placed labels from the simple-page tables.
    void updateSpLabels();

    // ---- Module session ------------------------------------------------
    // initCom and startEcu run as steps on the one clock: their result
    // arrives with session()->step() == Idle. runPlugin starts the chain.
    using Step = TModuleSession::Step;
    TModuleSession* session() const { return m_session.get(); }
    int initCom();          // 0 when the load failed at once; -1 while it goes on
    int startEcu();         // 1 running, 0 failed, -1 while it goes on
    bool startStopAcquireData(bool start, bool reuseScan);
    // cause: why the load failed (TKvomCause), which the box names under
    // the message when it is known. Whether the code has no text of its
    // own; nothing when the form went while the box waited.
    [[nodiscard]] std::optional<bool> checkKvomReturnValue(int code, int cause = 0);
    static bool isEOBDSystem(int system);

    // ---- Refresh tick and link recovery -----------------------------------
    static constexpr int kApplyPollMs = 100;
    // A module that has not applied new enable lists by then is given up on.
    static constexpr int kApplyLimitMs = 30000;
    // The error beep sounds while the beep time is at most this.
    static constexpr int kBeepLimitMs = 9999;
    // Waits for the control unit again (status 42) after a dropped link.
    // The result (1 linked, 0 not) goes to done, or after a control-unit
    // choice to the link start; the call itself answers -1 (going on).
    int restartEcu(const QString& waitText, const QString& caption, std::function<void(int)> done = {});

    // ---- Live lists --------------------------------------------------------
    void setupTextArea();
    void setupInfoArea();
    void reloadEcuInfos();
    void gestioneCodificaErrori();
    // Down from the last error on show or Up from the first, with more
    // errors stored than the list has rows: the next or the previous seven
    // (round from the last to the first). False when the key stays within
    // the rows on show.
    bool turnErrorPage(int row, bool up);
    void showErrorCount();
    int showParametersStatesSelection();
    void selectParStatiText();
    void switchTextSpView(int view);
    // Steps of the tick: the text view's values, the info rows.
    void refreshTextView();
    void refreshInfos();

    // ---- Report, first reading and leaving the form ------------------------
    // Resolves every report placeholder of text in place. Each pass ends:
    // a caption outside 01-22 or an activation entry outside the list gives
    // an empty text, a placeholder without "@" stays as written.
    void elaborateHtmlTranslations(QString& text);
    // The info rows, and the rows of the parameters and states on show.
    void saveInfoToReport();
    void saveDataToReport();
    // Builds the report document, writes it to the report's file and shows
    // it in pages.txtBswReportDocum; "first_start" does nothing. The file is written
    // whole or not at all (then the viewer keeps what it had).
    void elaborateReport(const QString& argument);

    // ---- Reference values (the part in tdiagnosisreference.h) ----------------
    static constexpr int kMaxVqParameters = DiagnosisReference::kMaxVqParameters;
    bool loadVQParameter() { return reference.loadVQParameter(); }
    bool isVQParameter(int code) const { return reference.isVQParameter(code); }
    QString readVQParameterValue(int mode, int code) const { return reference.readVQParameterValue(mode, code); }

public:
    // ---- First shape: module state ----------------------------------------
    QString stateText() const { return m_stateText; }
    bool setLabelText(const QString& name, const QString& text);

    // ---- Pages, keys and action verbs --------------------------------------
    // Pages: 0 simple page, 1 parameters and states, 2 errors, 3 activations,
    // 4 setups, 5 infos, 6 report, 7 documentation, 8 info-service bulletins.
    static constexpr int kLongDescDelayMs = 1500;   // Up/Down to the long description
    static constexpr int kLongDescShowMs = 10000;   // how long it stays
    static constexpr int kDocShiftPx = 200;         // Return on the documentation page
    static constexpr int kDocFirstShiftPx = 25;     // the documentation page on arrival
    // Shows page; 0 when dropped because another switch runs, else 1. A
    // number outside 0-8 changes nothing but the report text.
    int switchToPage(int page, bool raiseEvent, bool right_or_left);
    // The enabled page nearest to page (0-8) in the direction of travel.
    int PageEnable(int page, bool right_or_left) const;
    // Leaves the form once: wait box, pages hidden, the close event asked of
    // the main window.
    void hideAllPages();
    // Blanks the values of the parameter and state rows.
    void clearPages();
    // The control-unit link ends (lost, dropped, stopped, the form left): a
    // first reading still waiting is filed as it stands, and the wait for
    // the TPMS check ends with it.
    void linkEnded();
    void showLabelPSSave();
    void showLabelErrHelp();
    // The hints the form writes itself, in the language in force.
    void setHintTexts();
    void setScrollHint();
    // After a language change: the hints, also those of the page shown.
    void translateShownHints();
    bool executeAction(QString line) override;
    // The form's verbs: name -> handler.
    using Verbs = TNameTable<bool (*)(TDiagnosiForm&, const QString&)>;
    static const Verbs& formVerbs();

    // Events raised so far, in order (for the session's observers).
    const QStringList& raisedEvents() const { return m_raised; }
    // Raises a UI event (oneShot: once until taken off the list).
    void raise(const QString& event, bool oneShot = false);
    // The module thread of the shared record (null without one).
    kvomThread* thread() const;
    // The texts of the loaded system in the language.
    QString textDir() const;

    // ---- The form's parts and state ------------------------------------
    // The module's lists and the rows on show, the pages' widgets and
    // state, the report, the TPMS codes.
    DiagnosisLists lists;
    DiagnosisPages pages;
    DiagnosisReport report;
    DiagnosisTpms tpms;
    // The client firm's reference values and fault analyses, the
    // documentation page and the bulletins.
    DiagnosisReference reference;
    // Activations, setups, erase, freeze frame, group choice, TPMS writes.
    DiagnosisActivations activations{*this};
    // The steps of the link and of the refresh tick.
    DiagnosisLink link{*this};
    // The live values while the module does not answer.
    DiagnosisSilence silence{*this};
    TParseTipoatt* fileTipoAtt = nullptr;
    bool blInfoChecked = false;
    bool blEobd = false;
    bool blEobdCodeWarned = false;
    TIniFiles* iniTipo = nullptr;
    // The configuration is unpacked off the GUI thread as the form starts;
    // a run asked meanwhile starts at its answer.
    bool tipoReading() const { return m_tipoReading; }
    QString strKeyOnHint;
    bool blActivationRunning = false;
    bool blErrorsPresent = false;
    bool blTakeVisibility = true;
    bool blWarningShown = false;
    bool hideMaker = false;
    bool hideFuel = false;
    bool hideModel = false;
    bool hideVersion = false;
    bool forceSimplePage = false;
    bool blClosing = false;
    bool blParStatiChosen = false;
    int simpleFunctionMode = 0;
    int systemNumber = 100;
    int freezeIndex = -1;
    int eraseActivationIndex = -1;
    int runMode = -1;
    int refreshPeriod = 200;
    int refreshElapsed = 0;
    TClockTimer* timerUpdateDati = nullptr;
    TClockTimer* timerGrabValues = nullptr;
    // After a failed load the form leaves kCloseAfterFailureMs later; that
    // second belongs to the leaving: no start is begun in it.
    TClockTimer* timerLeaveAfterFailure = nullptr;

    // The screen's end has two states: Ending from the first way out until
    // its report is filed and everything of it stands, then Ended until the
    // form runs again. While it is ending, another way out neither asks
    // again nor takes the form away (endScreen answers false: the screen is
    // still there, its own way out goes on); once ended, it finds nothing
    // left to end.
    enum class EndState { Live, Ending, Ended };
    EndState endState() const { return m_end; }

public slots:
    void runPlugin(int mode) override;
    void stopPlugin(int mode) override;
    bool endScreen(TEndReason reason) override;
    void languageChange() override;
    // The texts of a session that wait for the catalogues read anew.
    void textsAfterLoad(const TCarDatabase& car, TMessageBox* wait);
    // The refresh tick (also taken at once on a lost link).
    void timerUpdateDati_timeout();

protected slots:
    void grabValues();
    void errorTpms();
    void timerTpmReprogram_timeout();
    void escFromDiag();
    void actListLongDesc();
    void prlistPS_AreaText_itemSelected(int row);
    void prlistER_AreaErrori_itemSelected(int row);
    void prlistIN_AreaInfo_itemSelected(int row);
    void prlistAI_AreaAttivazioniImpostazioni_itemSelected(int row);

signals:
    // The session chain has come to rest; result of the step that ended it.
    void sessionSettled(int result);
    // A diagnosis of the TPMS import has been left for the start form, its
    // report filed: the form and its module thread have had their day.
    void tpmsDiagnosisLeft();

public:
    // Public: a page reached by an arrow that has nothing to offer hands
    // the key on as if pressed again.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private slots:
    void poll();

private:
    void readTipoConfiguration();
    struct TipoStart
    {
        bool page8 = false;
        bool normal = true;
        int simpleFunction = 0;
        bool tpmsImport = false;
    };
    void applyTipoConfiguration(bool withArchive, const TipoStart& start);
    void applyCharacteristics(const QStringList& characteristics);
    QString dataDir() const;
    // The session's name tables.
    const TModuleSession::Catalogues& cat() const { return m_session->catalogues(); }
    // The line of the parameter page that names the name catalogues of its
    // rows (parameters, states) that could not be read, and where they were
    // looked for; empty when the rows have their names.
    QString unreadableNamesNote() const;
    TMessageBox* makeBox(int buttons, const QString& caption, const QString& text, int width = 750,
                         int height = 450)
    {
        return diagnosisBox(this, buttons, caption, text, width, height);
    }

    QString m_pluginDir;
    TClockTimer* m_poll;
    QString m_stateText;
    QStringList m_raised;

    // The module session: its steps, boxes, start note and catalogues.
    std::unique_ptr<TModuleSession> m_session;
    bool m_tipoReading = false;
    EndState m_end = EndState::Live;
    std::function<void()> m_runAfterTipo;

    // ---- Activations, setups, error erase, freeze frames, group choice ----
public:
    // The freeze-frame activation replaces the polled lists; they are given
    // back this long after its dialog closed.
    static constexpr int kFreezeSettleMs = 800;
    static constexpr int kFreezeReportItems = DiagnosisReport::kFreezeReportItems;
    // Entries of the activation table with a meaning of their own.
    static constexpr int kCodeErase = 0;
    static constexpr int kCodeFreezeFrame = 5;
    // The activations' part (tdiagnosisactivations.h) runs these.
    void setupActivationArea() { activations.setupActivationArea(); }
    void setAttivazioniImpostazioni(int kind) { activations.setAttivazioniImpostazioni(kind); }
    void executeSelectedActivation(unsigned char simple) { activations.executeSelectedActivation(simple); }
    void executeMoreActivations() { activations.executeMoreActivations(); }
    void executeSelectedSetup(int index) { activations.executeSelectedSetup(index); }
    void showEraseEcuErrors(bool fromRun) { activations.showEraseEcuErrors(fromRun); }
    bool showSnapSelection(std::function<void()> then = {}) { return activations.showSnapSelection(std::move(then)); }
    void showFreezeFrame() { activations.showFreezeFrame(); }

    // ---- TPMS sensor codes (the part in tdiagnosistpms.h) -------------------
public:
    static constexpr int kErrorTpmsMs = DiagnosisTpms::kErrorTpmsMs;
    // Share of their own size the fault-analysis step pages' texts keep.
    static constexpr double kStepPageTextScale = 0.7;
    // Runs entry `entry` of a list (1: the simple page's, 0: the activation
    // page's) with `code` typed into the activation dialog.
    void executeSelectedActivationTPM(unsigned char list, unsigned char entry, QString code, QString caption)
    {
        activations.executeSelectedActivationTPM(list, entry, code, caption);
    }
    void saveInfoToReportTpms(bool before) { tpms.saveInfoToReportTpms(before); }
    [[nodiscard]] bool saveDataToReportTpms(bool before) { return tpms.saveDataToReportTpms(before); }
};
