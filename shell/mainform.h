#pragma once
// The tester's only top-level window and the shell of all screens. It reads
// the start-up settings, fixes the screen size and scale, chooses the
// product's configuration directory, builds the main screen from its UI
// description, starts the clock (and the PC relay when enabled), loads the
// language state and the data releases, and runs the start-up checks once
// the event loop runs.

#include "shell/commandrunner.h"
#include "shell/formregistry.h"
#include "shell/genericpluginform.h"
#include "shell/keycursor.h"
#include "shell/tbasewidget.h"
#include "shell/verbtable.h"

#include <QDateTime>
#include <functional>
#include <vector>

#include <QHash>
#include <QTimer>
#include <QPointer>
#include <QSet>
#include <QColor>
#include <QRect>
#include <QString>

class QCloseEvent;
class QFrame;
class QKeyEvent;
class QTimer;
class TButtonImage;
class QGenericForm;
class TCommonAreaA;
class TAnalogClock;
class TArgs;
class TCarDatabase;
class TIniFiles;
class TSolvarThread;
namespace maintenance { class TPcControlPoll; }

class frmMainForm : public TBaseWidget
{
    Q_OBJECT
public:
    // Screen of the board.
    static constexpr int kScreenWidth = 320;
    static constexpr int kScreenHeight = 240;
    // Delay of the start-up checks after construction.
    static constexpr int kCheckServiceDelayMs = 20;
    static constexpr int kSolvarPollMs = 500;
    // A window shown paint-first starts after this long even unpainted.
    static constexpr int kPaintFirstFallbackMs = 1000;

    // When the main screen is built: at once in the constructor, or, for
    // the program's own window, after the window's first paint (the bars,
    // the clock, the start form and the rest of the start-up follow on the
    // next turn of the event loop, in the same order; mainScreenBuilt()
    // tells when they are done).
    enum class StartOrder { BuildAtOnce, PaintFirst };

    explicit frmMainForm(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {},
                         StartOrder order = StartOrder::BuildAtOnce);
    ~frmMainForm() override;

    // Reads the product choice and the main UI description and builds the
    // main screen; called once by the constructor.
    void initializeGraphics();

    // "7.43".
    static QString getApplicationVersion();
    static void getResolution(int* width, int* height);
    void initComunications();
    void getRotation(bool* rotated) const;
    static void getStartEnvironment(TIniFiles* file, TArgs* args, int* environment);
    // First line of `uname -r`; empty when it cannot be run.
    static QString getKernelVersion();
    // The language number to start with: [selected] currentLanguage of
    // language.ini (default 1), or the first section whose idlingua equals
    // the language= argument.
    static void getLanguageIndex(TIniFiles* languageIni, TArgs* args, int* index);
    // Device of an old numeric serial-port setting: 0 /dev/ttyS0, 1 and 2
    // /dev/ttySA1-2, above 2 /dev/ttyUSB(n-2); below -1 nothing.
    static QString serialPortDeviceName(int port);
    // Whether the car's system can be diagnosed in the current language (or
    // in the reserve one, after telling the user); see TLanguageState.
    static bool checkLanguageSysCompatibility(QWidget* parent, const TCarDatabase& car);

    // Members the menu, about box and maintenance read.
    QString strApplicationTitle;
    QString strBackgroundImageFileName = QStringLiteral("v_b-s.png");
    int iScreenWidth = kScreenWidth;
    int iScreenHeight = kScreenHeight;
    int iLanguageIndex = 1;
    int iHelpIndex = 0;
    QRect defaultFormGeometry = QRect(66, 20, 734, 580);   // design units
    bool blLanguageNotChosen = true;
    bool blStandardBackgroundDraw = true;
    bool blPcControlOn = false;
    TSolvarThread* pSolvarThread = nullptr;
    QTimer* timerPollingSolvar = nullptr;
    TAnalogClock* acClock = nullptr;
    QStringList characteristics;   // of the main UI description, "key=value"
    // Bits of the autodiagnosis databases present: 1 cars, 2 motorbikes, 4 trucks.
    int iDatabaseBits = 0;

    // Whether the bars and the start-up that follows them have been built.
    bool isMainScreenBuilt() const { return !m_startPending && !m_startIni; }

signals:
    // The start-up checks have run (with whatever boxes they opened closed
    // and the clean-up scripts they started ended).
    void startupChecked();
    // The main screen's bars, clock and start-up events are in place.
    void mainScreenBuilt();

public slots:
    void languageChange() override;
    // Start-up checks, run once 20 ms after construction.
    void checkService();
    // The checks after the swap restore (which runs off the screen's thread).
    void checkServiceAfterSwap();
    void pollingSolvarThread_timeout();
    bool copyFile(const char* source, const char* destination);

public:
    // Keypad navigation of the main screen: the arrows move a marked
    // cursor over the enabled, shown buttons of the bars (in bar order),
    // Return or Enter presses the marked one.
    TButtonImage* keyCursorButton() const;
    QList<TButtonImage*> navigableButtons() const;

    // ---- Function menu (F11), about box, language switch, USB-key copy ----
public:
    // The menu "Funzionalità" below the window's top; a chosen entry runs.
    void showFunctionMenu();
    // The help page of the form in front (help index), in the help box.
    void showHelpPage();
    // The date and time dialog; a confirmed date-time goes to `date -s`.
    void setSystemDate();
    // The about box with the sections named, comma-separated, in sections.
    void displayAbout(QString sections);
    // The text the about box shows, up to its memory line.
    QString aboutText(const QString& sections);
    // Whether the about box ends with the memory line of `free`.
    static bool aboutShowsMemory();
    // The choice of another installed language while the program runs.
    void changeSoftwareLanguage();
    // Copies reports (kind 0-3) or the page shown (4) to the USB key. The
    // copy goes on after the return; done(ok) follows its outcome message.
    void saveToUsbKey(int kind, std::function<void(bool)> done = nullptr);

    // Help page of a help index: "/diagn.htm", "/veicoli.htm", ...
    static QString helpPageForIndex(int index);
    // The memory line of the about box from the output of `free`.
    static QString memoryText(const QByteArray& freeOutput);
    // The module lines of the about box. infoRead and release: the module's
    // information reply was read and its software release; serialText the
    // nine characters it sent.
    static QString moduleAboutLines(bool infoRead, float release, const QByteArray& serialText,
                                    const QString& hardwareName);

    // The page the USB entry copies: the technical page or the manual
    // procedure's page on screen in front now (*file its file, under the
    // data folder when it lies there); None when neither is in front, and
    // the entry copies the reports.
    enum class FrontPage { None, TechnicalPage, ManualProcedure };
    virtual FrontPage pageInFront(QString* file) const;

    // Board programs of these functions (date, free, the USB copy), started
    // without waiting.
    TCommandStarter commandStarter = boardCommandStarter();
    // The clock that names copied pages; the current time when empty.
    std::function<QDateTime()> clock;
    // The USB disk whose presence the copy checks; empty: the key's setting.
    QString usbDiskDevice;

    static constexpr int kFunctionMenuWidth = 190;
    static constexpr int kFunctionMenuHeight = 205;
    static constexpr int kFunctionMenuTop = 35;
    // ---- end of function menu ----

    // Each form that exists ends its screen before the program ends, filing
    // the work it holds; false when one was kept.
    bool fileWorkInHand(TEndReason reason) override;
    // Every live form, shown or hidden, the ones in front first: each ends
    // its screen for the reason, up to the first the mechanic keeps (false).
    bool endLiveForms(TEndReason reason);
    // The one way the shell ends a form's screen. The end has two states:
    // ending (the form's end runs: a question of it waits, its work is
    // filing) and ended (over, until the form is shown again). A form
    // ended already is not asked again (true); one still ending is neither
    // asked again nor may it go (false). A form covered by another is
    // brought to the front first, where what it asks is seen.
    bool endFormScreen(QGenericForm* form, TEndReason reason);
    bool formEnding(const QGenericForm* form) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool forwardKeyToForm(QKeyEvent* event);

    // ---- Forms by name, shell verbs and the module thread ----------------
public:
    // The form of a request "name,x:y:w:h,waitbox", built when new; null
    // for no form. Placed in design units scaled by scalefactory.
    QGenericForm* instanceFormByName(QString request);
    QGenericForm* getFormByName(QString name);
    void setNullForm(QString name);
    int getHelpIndexByFormName(QString name);
    bool checkFormInExecution(QString name);
    void hideAll(TFormList keep);
    void destroyAll(TFormList keep);
    // The form in front that has the keypad: the one shown last that is
    // still on screen; null when the main screen has it.
    QGenericForm* keyForm() const;
    // Whether the screen (a form, or anything inside one) is in front: not
    // inside a form shown here that is hidden or has another shown over it.
    bool screenInFront(const QObject* screen) const;
    // After a form went: the keyboard back inside the form now in front,
    // where it left it; with no form in front, on the main screen's marked
    // button.
    void returnKeypadToFront();
    // Raises the event 100 ms later; several pending ones fire in turn.
    // The form that asked for it (if any) keeps no keys until then.
    void executeActionForEventTimed(QString event, bool oneShot, QGenericForm* asker = nullptr);
    // Drops what this form asked to be raised later, timers and all: the
    // requests still pending of others fire when they were due.
    void dropTimedRequestsOf(const QGenericForm* form);
    // Manual-procedure systems and systems without road test.
    static bool isManualProcedureSystem(const QString& systemNumber);
    static bool hasNoRoadTest(const QString& systemNumber);

    bool executeAction(QString line) override;
    bool executeLocalControl(QString query) override;
    // The shell verbs alone (after the generic ones declined).
    bool executeShellVerb(const QString& line);
    // The table of the shell verbs; names in lower case.
    static const TVerbTable<frmMainForm>& shellVerbs();
    // The form builders by form name (lower case): each gives the form that
    // exists or builds it (wait box or not), null when there is none.
    using FormBuilder = QGenericForm* (frmMainForm::*)(bool waitBox);
    static const TNameTable<FormBuilder>& formBuilders();

    void createDiagnosisThread(unsigned char mode);
    void destroyDiagnosisThread();
    // Waits for the module threads still ending: only at the program's end.
    static void joinRetiredModuleThreads();
    // The pre-diagnosis check; any thread may call it, the dialogs run in
    // the GUI thread.
    static bool checkForScanEcu(QWidget* parent, TCommonAreaA* area, bool reuse);
    // Bound of the wait for a module thread asked to stop.
    static constexpr int kThreadStopWaitMs = 3000;
    static constexpr int kTimedEventMs = 100;
    static constexpr int kDestroyFormsMs = 100;

    // The form slots, all null at construction.
    QGenericForm* configForm = nullptr;
    QGenericForm* diagnosiForm = nullptr;
    QGenericForm* eobdForm = nullptr;
    QGenericForm* infotecnForm = nullptr;
    QGenericForm* functionForm = nullptr;
    QGenericForm* roadTestForm = nullptr;
    QGenericForm* selFendraForm = nullptr;
    QGenericForm* initFendraForm = nullptr;
    QGenericForm* initStartForm = nullptr;
    QGenericForm* selProdForm = nullptr;
    QGenericForm* reportViewForm = nullptr;
    QString strRoadTestFile;
    TFormList formList;

public slots:
    void PluginSelezioneImpianto_ShowFunctions();
    void PluginSelezioneImpianto_HideFunctions();
    void DiagnosiForm_Close();
    void ClientiForm_launchRoadTest(QString file);
    void SelfendraForm_launchDiagnosis();
    void SelfendraForm_launchRoadTest();
    void SelfendraForm_LaunchPrintReport(int kind);
    void form_requestActionToMainForm(QString action);
    void form_requestActionEventToMainForm(QString text);
    void form_requestActionEventToMainFormTimed(QString text);
    void form_requestToClose(QGenericForm* form);
    // A diagnosis of the TPMS import was left for the start form: the form
    // and its module thread go.
    void DiagnosiForm_tpmsLeft();
    void destroyFormsTimed();

private:
    QGenericForm** formSlot(const QString& name);
    bool startCheckedDiagnosisThread(TCommonAreaA* area, bool resetModule);
    QGenericForm* buildForm(TFormRegistry::Kind kind, const char* directory, bool waitBox, bool roadTestBox);
    void connectForm(QGenericForm* form);
    void disposeForm(QGenericForm* form);
    // A form that goes once the event in hand is over: hidden now, and
    // every timer of it (its own, its pages' and its dialogs') stopped now,
    // for the module thread it worked with may go at once and a tick in
    // between would still talk to it.
    static void retireLater(QGenericForm* form);
    // Inizio and the switch-off, once every live form has ended its
    // screen: the function screens go, with their module thread. Later:
    // hidden and their timers stopped now, deleted once the event that ends
    // the day is over (the verb may be a script line of one of them).
    void closeFunctionScreens(bool later = false);
    // The slots of the screens a function works on: Inizio closes them and
    // the module thread they used, so that nothing of them stays behind the
    // start form.
    static const QList<QGenericForm* frmMainForm::*>& functionFormSlots();
    // Every live form: those shown by showform, the last shown first, then
    // the rest in slot order.
    QList<QPointer<QGenericForm>> liveForms() const;

    // Form builders (mainform_forms.cpp).
    QGenericForm* formEobd(bool waitBox);
    QGenericForm* formDiagnosis(bool waitBox);
    QGenericForm* formFunction(bool waitBox);
    QGenericForm* formRoadTest(bool waitBox);
    QGenericForm* formInfotecn(bool waitBox);
    QGenericForm* formConfig(bool waitBox);
    QGenericForm* formSelFendra(bool waitBox);
    QGenericForm* formInitFendra(bool waitBox);
    QGenericForm* formInitStart(bool waitBox);
    QGenericForm* formSelProd(bool waitBox);
    QGenericForm* formReportView(bool waitBox);

    // Shell verb handlers (mainform_verbs.cpp): each takes the verb's
    // argument text and gives its answer.
    bool verbChangeSoftwareLanguage(const QString& arguments);
    bool verbShowAbout(const QString& arguments);
    bool verbCheckForUpdateError(const QString& arguments);
    bool verbAcceptAndIgnore(const QString& arguments);
    bool verbCheckFormInstanced(const QString& arguments);
    bool verbCheckForFormsInExecutionAndCloseIt(const QString& arguments);
    bool verbHideForms(const QString& arguments);
    bool verbHideAllBut(const QString& arguments);
    bool verbDestroyAllBut(const QString& arguments);
    bool verbDestroyAllButTimed(const QString& arguments);
    bool verbShowForm(const QString& arguments);
    bool verbRunForm(const QString& arguments);
    bool verbRunForms(const QString& arguments);
    bool verbStopForms(const QString& arguments);
    bool verbStopForm(const QString& arguments);
    bool verbDestroyForms(const QString& arguments);
    bool verbLoadEobdConfig(const QString& arguments);
    bool verbCheckLanguageSysCompatibility(const QString& arguments);
    bool verbInstanceForm(const QString& arguments);
    bool verbDestroyDiagnosisThread(const QString& arguments);
    bool verbResetPlantSelection(const QString& arguments);
    bool verbResetVehicleSelection(const QString& arguments);
    bool verbCreateDiagnosisThread(const QString& arguments);
    TFormList namedForms(const QString& arguments);
    void forEachFormAndMode(const QString& arguments, void (QGenericForm::*call)(int));
    // The forms shown by showform, the last shown last: the keypad belongs to
    // the last of them still on screen.
    QList<QPointer<QGenericForm>> m_keyForms;
    // The forms the shell is ending now, and those it has ended (endFormScreen).
    QList<QPointer<QGenericForm>> m_formsEnding;
    QList<QPointer<QGenericForm>> m_formsEnded;
    // The forms whose request runs now, from inside their own code (a key
    // handler, a timer): a form its own request closes goes once that code
    // is over (disposeForm).
    QList<QPointer<QGenericForm>> m_formsAsking;
    struct AskingForm
    {
        AskingForm(frmMainForm* shell, QGenericForm* form) : shell(shell), form(form)
        {
            if (form)
                shell->m_formsAsking.append(form);
        }
        ~AskingForm()
        {
            if (form)
                shell->m_formsAsking.removeOne(form);
            shell->m_formsAsking.removeAll(QPointer<QGenericForm>());
        }
        AskingForm(const AskingForm&) = delete;
        AskingForm& operator=(const AskingForm&) = delete;
        frmMainForm* shell;
        QPointer<QGenericForm> form;
    };
    bool m_forwardingKey = false;
    bool m_formTakingKey = false;
    // Covers this window's own screen while a form is on it: a form at the
    // default geometry leaves a strip at the left and the top, where the
    // main screen's buttons would show cut.
    QPointer<QWidget> m_formBackdrop;
    void coverScreenBehindForms();
    void keypadToMainScreen();
    // While a box of this window is on screen, the backdrop covers the
    // screen and the forms behind it too: a box leaves strips at its sides
    // where they would show cut. The watcher tells when a box comes or goes.
    QObject* m_boxWatcher = nullptr;
    void watchBoxes();
    bool boxOnScreen() const;
    // The form in front at each key's last press (null: none was).
    QHash<int, QPointer<QGenericForm>> m_formOfKey;
    // The keys whose last press was made before the form in front was
    // shown: aimed at the screen before it, they go nowhere.
    QSet<int> m_keysMadeBeforeForm;
    // When each form was last shown by showform, on the key router's clock.
    QHash<const QGenericForm*, qint64> m_formShownAt;
    // The window system's timestamp of the key a form was taking when it
    // had each form shown (0: none, or the key had none). A key made after
    // that one was typed ahead for the screen it brought, however late the
    // program took it.
    QHash<const QGenericForm*, quint64> m_formShownByKeyAt;
    // The timestamp of the key a form of this window is taking now.
    quint64 m_keyInHandAt = 0;
    bool keyOfAnotherForm(QObject* watched, QEvent* event);
    // The form in front asked for a screen that is still to come.
    bool screenChangePending() const;
    // A key aimed at a form that is not in front (hidden, or covered by a
    // form shown after it) goes to the screen in front.
    bool keyToFormBehind(QWidget* target, QKeyEvent* key);
    // While the close event of a form left behind another runs: the form in
    // front, which the screens that event shows go under. A screen left
    // behind never comes to the front by itself.
    QPointer<QGenericForm> m_frontKept;
    // Raises the event a form asked for; a form covered by one shown after
    // it keeps the one in front in front.
    void raiseEventOf(QGenericForm* asker, const QString& event, bool oneShot);
    // An event to raise a moment later, the form that asked for it (if
    // any) and the timer that raises it: dropped together.
    struct TimedEvent
    {
        QString event;
        bool oneShot = false;
        QPointer<QGenericForm> form;
        QTimer* timer = nullptr;   // child of the main form
    };
    std::vector<TimedEvent> m_timedEvents;   // oldest first
    void queueTimedEvent(const QString& event, bool oneShot, QGenericForm* form);
    // The timer's event, after those asked before it (each due by then).
    void raiseTimedEvent(const QTimer* timer);
    // ---- end of forms by name ---------------------------------------------

    // Start-up checks, shut-down and maintenance duties.
public:
    // Reminds of data packs older than their months (syslang.ini).
    void checkWarning();
    // Runs ./delete_card.sh under a wait box ("swap" for wide-script
    // languages); then runs once it has ended. The screen stays live.
    void deleteCard(std::function<void()> then = {});
    // Frees the card of the languages other than the display and reserve
    // ones; then runs once the removal is over.
    void selectDefaultLanguages(std::function<void()> then = {});
    // The file then holds one line "Update error <yyyy-MM-dd hh:mm>".
    static void addUpdateErrorToLog(QString path);
    // Whether the category start menu or the start menu exists: the PC may
    // drive the module only from them.
    bool startMenuExists() const;
    maintenance::TPcControlPoll* pcControlPoll() const { return m_pcControlPoll; }
private:
    maintenance::TPcControlPoll* m_pcControlPoll = nullptr;
    // End of the start-up and maintenance block.

private:
    void readCharacteristics();
    void readMainDescription(TEnviromentList* environments);
    void buildMainScreen(TEnviromentList* environments);
    void finishStart();
    void buildAfterFirstPaint();

protected:
    bool event(QEvent* e) override;
    void childEvent(QChildEvent* event) override;

private:
    // What the constructor leaves to finishStart when the window paints first.
    TIniFiles* m_startIni = nullptr;
    TArgs* m_startArgs = nullptr;
    TEnviromentList* m_startEnvironments = nullptr;
    bool m_startPending = false;

    TKeyCursor m_keyCursor{this};
};

namespace startup {
// The font database set up on a helper thread (the font configuration's
// files parsed, the fonts listed) as soon as the application object exists,
// so that it overlaps the installation's check and the main window's start
// instead of holding up the first text laid out. createMainWindow() starts
// it when nothing did before; the application does not end before it.
void startFontDatabase();
// Once the application object exists: the palette highlight, the global
// application pointer, then the main window, made the main widget, shown.
frmMainForm* createMainWindow(const QColor& highlight);
}
