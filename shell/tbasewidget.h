#pragma once
// The base of every screen of the tester (the main window and each plug-in
// form). It keeps what all screens share: the scripts of the screen's UI
// description and the interpreter that runs them, the bars built from the
// description with the lookups by name, the non-blocking message boxes, the
// handling of clicks on bar items, the requests a screen sends to the main
// window, and the board operations power-off and reboot.
// The first screen ever made also makes the shared record and the usage
// logger.

#include "shell/txmlparser.h"
#include "shell/verbtable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QObject;
class TButtonGroup;
class TCommonAreaA;
class TLabel;
class TMessageBoxList;
class TMovie;
// Each way out of a screen (shell/genericpluginform.h).
enum class TEndReason;

// The bars of a screen in creation order. Holds pointers only: the bars are
// child widgets of the screen or of other bars and go with them.
class TButtonGroupList : public QList<TButtonGroup*>
{
};

class TBaseWidget : public QWidget
{
    Q_OBJECT
public:
    // Window flags of the screens: a customised window without border.
    static constexpr Qt::WindowFlags screenFlags =
        Qt::WindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);

    TBaseWidget(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {},
                const QString& dataDirectory = QString());
    ~TBaseWidget() override;

    // ---- UI description -------------------------------------------------
    // Reads strConfigurationDirectory + fileName (stored scrambled; it is
    // unscrambled in memory) into the given lists and the screen's event and
    // function lists. A missing description records nothing; a damaged one
    // keeps what came before the damage. False in both cases.
    bool readUiDescription(const QString& fileName, TEnviromentList* environments,
                           QStringList* characteristics, TLayoutList* layouts = nullptr,
                           TFrameList* frames = nullptr);

    // ---- Action language ------------------------------------------------
    // Raises an event: runs the event block of that name. A one-shot event
    // runs once until it is re-armed.
    bool executeActionForEvent(const QString& event, bool oneShot = false);
    void removeEventFromOneShotList(const QString& event);
    // Runs the first block of blocks (null: the function list) whose keyword
    // and name match; true when there is none.
    bool executeFunction(QString name, QStringList* blocks = nullptr,
                         const QString& keyword = QStringLiteral("function "));
    // The body of a block text cut into instruction lines.
    QString getBlockInstructions(const QString& block);
    // The if block (elsePart false) or else block of the construct at
    // position, cut into lines; position moves past it. Null when absent.
    QString getIfElseBlockInstructions(const QString& text, int& position, bool elsePart,
                                       QString keyword);
    bool processInstructions(const QString& lines, const QString& name = QString());
    bool processInstruction(QString line, const QString& name = QString());
    bool processIfCondition(QString left, QString right, const QString& op);
    // Expands macros and escapes of a display text, translating it piece by
    // piece when asked.
    QString elaborateText(const QString& text, bool translate);
    // The generic reading of an instruction: the verb before the first "(",
    // lower-cased, and the text between the first "(" and the last ")". A
    // line without both parentheses is a verb of its whole text and has a
    // null argument text.
    static void splitInstruction(const QString& line, QString* verb, QString* arguments);

    // ---- Generic verbs (tbasewidget_verbs.cpp) ---------------------------
    // The verbs every screen answers, the message verbs aside; false for a
    // verb it does not know and for the outcomes the verbs count as failure.
    bool executeGenericAction(const QString& line);
    // The verb tables of every screen: the generic verbs (written with their
    // parentheses) and the message verbs. Names in lower case.
    static const TVerbTable<TBaseWidget>& genericVerbs();
    static const TVerbTable<TBaseWidget>& messageVerbs();
    // The local queries every screen answers; names in lower case.
    static const TNameTable<bool (*)(const TCommonAreaA&)>& localQueries();

    // How deeply blocks of the action language may nest (function calls,
    // raised events, if blocks) before a block is refused: a script that
    // calls itself ends with false instead of overflowing the stack.
    static constexpr int kMaxScriptDepth = 32;

    // ---- Lookups by name ------------------------------------------------
    TButtonGroup* getEnviroment(const QString& name) const;
    QObject* getObjectFromName(QObject* root, const QString& path);
    bool reparentObject(const QString& child, const QString& newParent);
    bool reparentObject(QWidget* widget, QWidget* newParent);
    QObject* getItemFromList(const QString& path);
    TMovie* getMovieFromList(const QString& path);
    // Neither an animation nor a picture: a button, or a label.
    TLabel* getButtonFromList(const QString& path);

    // Qt 3 alignment flags of a description to Qt's (top, bottom and
    // vertical centre moved up one bit).
    static Qt::Alignment alignmentForQt(int qt3Flags);
    // Qt 3 frame shape and shadow numbers to Qt's; the panel shapes Qt no
    // longer has become the styled panel, a shadow it does not know plain.
    static int frameStyleForQt(int qt3Style);

    // ---- Board ----------------------------------------------------------
    // Before the program ends (reason: SwitchOff or ProgramEnd): the main
    // window has every form end its screen, each filing the work it holds
    // (false: the mechanic kept it, the end does not happen).
    virtual bool fileWorkInHand(TEndReason reason);
    // The same asked of the main window (or of this screen without one).
    bool workFiledBeforeEnd(TEndReason reason);
    int shutdownSystem();
    void rebootSystem();
    void beepForShutdown() {}

    // ---- What the screen keeps ------------------------------------------
    QStringList* getEventList() { return &eventList; }
    QStringList* getFunctionList() { return &functionList; }
    QStringList getOneShotList() const { return oneShotList; }
    QString getDataDirectory() const { return strDataDirectory; }
    const TButtonGroupList& getEnviromentList() const { return enviromentList; }
    TMessageBoxList* getMessageBoxList() const { return messageBoxList; }
    // True while a clicked item's action list runs.
    bool isClickRunning() const { return m_clickRunning; }

public slots:
    // Re-sets every bar item's tooltip from its source text.
    virtual void languageChange();
    // Builds one bar per environment under parent, nested as they nest.
    virtual void readEnvList(TEnviromentList* environments, QWidget* parent);
    // The same, then frames and layouts (both lists or neither).
    virtual void readEnvList(TEnviromentList* environments, TLayoutList* layouts, TFrameList* frames,
                             QWidget* parent);
    // Runs one instruction; false for a verb it does not know.
    virtual bool executeAction(QString line);
    // Answers a local query about the selected vehicle.
    virtual bool executeLocalControl(QString query);

protected slots:
    virtual void enviroment_button_clicked(TLabel* item, bool* done);

signals:
    // The main window is to run action as one of its instructions.
    void requestActionToMainForm(QString action);
    // The main window is to raise an event: "name,oneShot".
    void requestActionEventToMainForm(QString text);
    // The same, 100 ms later.
    void requestActionEventToMainFormTimed(QString text);

protected:
    bool event(QEvent* e) override;
    // Qt delivers a language change to every widget, often more than once
    // for one change; a screen answers it once, after the notices.
    void changeEvent(QEvent* event) override;
    // The picture path of a reference in a UI description.
    QString resolvePicture(const QString& reference) const;

    QStringList eventList;
    QStringList functionList;
    QStringList oneShotList;          // kept sorted
    QString strDataDirectory;
    TButtonGroupList enviromentList;
    TMessageBoxList* messageBoxList;

private:
    void buildItems(TButtonGroup* bar, TEnviromentItem* environment);
    void paintBarBackground(TButtonGroup* bar, TEnviromentItem* environment);

    // ---- Verb handlers (tbasewidget_verbs.cpp, tbasewidget.cpp) ----------
    // Each takes the verb's argument text and gives its answer.
    bool verbDisplayMessage(const QString& arguments);
    bool verbDisplayNonBlockingMessage(const QString& arguments);
    bool verbHideNonBlockingMessage(const QString& arguments);

    bool verbCloseApplication(const QString& arguments);
    bool verbHideApplication(const QString& arguments);
    bool verbShowApplication(const QString& arguments);
    bool verbQuitApplication(const QString& arguments);
    bool verbPowerOffSystem(const QString& arguments);
    bool verbRebootSystem(const QString& arguments);
    bool verbBeep(const QString& arguments);
    bool verbModifyIniEntry(const QString& arguments);
    bool verbLaunchApplication(const QString& arguments);
    bool verbUnselectCar(const QString& arguments);
    bool verbHideButton(const QString& arguments);
    bool verbShowButton(const QString& arguments);
    bool verbHideImage(const QString& arguments);
    bool verbShowImage(const QString& arguments);
    bool verbHideMovie(const QString& arguments);
    bool verbShowMovie(const QString& arguments);
    bool verbHideButtons(const QString& arguments);
    bool verbShowButtons(const QString& arguments);
    bool verbHideImages(const QString& arguments);
    bool verbShowImages(const QString& arguments);
    bool verbHideMovies(const QString& arguments);
    bool verbShowMovies(const QString& arguments);
    bool verbEnableButton(const QString& arguments);
    bool verbEnableImage(const QString& arguments);
    bool verbEnableMovie(const QString& arguments);
    bool verbStartMovie(const QString& arguments);
    bool verbChangeMovie(const QString& arguments);
    bool verbChangeButtonImage(const QString& arguments);
    bool verbChangeButtonState(const QString& arguments);
    bool verbChangeItemTooltip(const QString& arguments);
    bool verbIsButtonEnabled(const QString& arguments);
    bool verbGetButtonUp(const QString& arguments);
    bool verbChangeEnviromentButtonsState(const QString& arguments);
    bool verbHideEnviroment(const QString& arguments);
    bool verbShowEnviroment(const QString& arguments);
    bool verbSwitchEnviroment(const QString& arguments);
    bool verbIsVisibleObject(const QString& arguments);
    bool verbReparentObject(const QString& arguments);
    bool verbRepositionObject(const QString& arguments);
    bool verbShowObject(const QString& arguments);
    bool verbPrintTextViewer(const QString& arguments);
    bool verbMakeTextBrowserAction(const QString& arguments);
    bool verbChangeLabelImage(const QString& arguments);
    bool verbSetImageText(const QString& arguments);
    bool verbFileExists(const QString& arguments);
    bool verbRequestActionToMainForm(const QString& arguments);
    bool verbRequestActionEventToMainForm(const QString& arguments);
    bool verbRequestActionEventToMainFormTimed(const QString& arguments);
    bool verbChangeSubDir(const QString& arguments);

    // What several verbs share.
    bool testValue(const QString& value);
    QObject* objectAtPath(const QString& path);
    QWidget* widgetAtPath(const QString& path);
    bool forEachName(const char* single, const QString& arguments);
    bool setButtonShown(const QString& name, bool shown);
    bool setImageShown(const QString& name, bool shown);
    bool setMovieShown(const QString& name, bool shown);
    bool setEnviromentShown(const QString& name, bool shown);

    // Re-entry guard of item clicks (a click delivered by the event
    // processing of a running one is dropped).
    bool m_clickRunning = false;
    // A deferred delete that arrived during a click, carried out after it.
    bool m_deleteAfterClick = false;
    bool m_languageChangePending = false;
};
