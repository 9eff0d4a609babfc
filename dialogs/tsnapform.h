#pragma once
// The choice of the parameter-and-state group ("snap" group) that the
// autodiagnosis module polls. The group is switched through the module's
// activation channel: the dialog starts the system's group-choice
// activation, the module asks for the group number one decimal digit at a
// time (message 112) and answers a group it cannot offer with message 122;
// when the activation ends, the module polls the new group, the last
// message tells how many groups there are, and the thread's lists hold the
// group's parameters and states.
//
// States: starting (timerStartup, lists hidden, OK disabled) -> choosing
// (lists shown; the module's first question waits unanswered) -> changing
// (a row picked, timerCambioSnap) -> choosing or unavailable (122). Cancel,
// or OK, before any row was picked withdraws the question: the module keeps
// its group and lists. Cancel after the module switched to another group
// restores the last group (timerBack) and closes with 0. The direct mode re-selects the
// last group without showing the lists and closes by itself with 0.
// A link error closes the dialog with 0 in every state.

#include "link/kvomtypes.h"
#include "widgets/tmessagebox.h"

#include <QString>

class QApplication;
class QTimer;
class TParameterList;
class TParseParStates;
class kvomThread;

class TSnapForm : public TMessageBox
{
    Q_OBJECT
public:
    // The list's texts when the module refuses the group asked for
    // (catalogue keys).
    static constexpr const char* UNAVAILABLE_TEXT = "Gruppo parametri/stati non disponibile";
    static constexpr const char* CHOOSE_OTHER_TEXT = "Selezionare un'altro gruppo parametri/stati";

    // Poll intervals of the activation channel, in milliseconds.
    static constexpr int STARTUP_POLL_MS = 40;
    static constexpr int CHANGE_POLL_MS = 20;
    static constexpr int BACK_POLL_MS = 20;
    // Polls of the start that wait for the group count to come with the
    // module's first question.
    static constexpr int COUNT_POLLS = 250;
    // Message codes of the group choice and the first text of the group names
    // in the activation catalogue (group k is code GROUP_NAME_BASE + k).
    static constexpr int MSG_GROUP_DIGIT = 112;
    static constexpr int MSG_GROUP_UNAVAILABLE = 122;
    static constexpr int GROUP_NAME_BASE = 3027;

    // app is not used; the dialog keeps the data directory for its owner.
    TSnapForm(QWidget* parent, QApplication* app, const QString& dataDir, const QString& imagesPath, float scale,
              const QString& title);
    ~TSnapForm() override;

    void setParsers(TParseParStates* parameters, TParseParStates* states, TParseParStates* activations);
    // group is 1-based, as the callers keep it.
    void setLastSnapSelected(int group);
    int lastSnapSelected() const { return m_lastGroup + 1; }
    void setKvomComm(kvomThread* thread);
    void setSnapCode(int code);
    // -1 without a module thread; otherwise what the dialog closes with: the
    // chosen group (1-based) after OK, else 0.
    int exec(unsigned char direct);
    bool SnapSelected(int row) const;
    void InsertSnap(const QString& text);

    // The digit that the module's request j of n digits asks for, group
    // being the 1-based group number (most significant digit first).
    static int groupDigit(int group, int n, int j);

    // For tests and the tour.
    TParameterList* snapList() const { return prlistSnaps; }
    TParameterList* parameterList() const { return prlistParameters; }
    bool okEnabled() const;
    QString dataDirectory() const { return m_dataDir; }

public slots:
    void Button1_clicked(QString name) override;
    void Button2_clicked(QString name) override;
    void prlistSnaps_itemSelected(int row);
    void timerBack_timeout();
    void timerCambioSnap_timeout();
    void timerStartup_timeout();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    static QString translated(const QString& text);
    // Whether the link answers; false: the poll ends the dialog with 0.
    bool linkAlive();
    // Reads the activation channel into m_message: true while the activation
    // runs, false once when it has ended.
    bool readMessage();
    // Handles m_message unless it was handled already; group is the 1-based
    // group whose digits a request gets. Answers its code, or -1 when it was
    // not new.
    int handleMessage(int group);
    void resetExchange();
    void fillItemList();
    void pageMove(bool up);
    void closeWith(QTimer* timer, int result);
    // The group rows and the items the module polls now, OK enabled.
    void showChoice(int groups);

    QString m_dataDir;
    int m_requestedGroup = -1;   // 0-based group asked of the module; -1 none
    int m_lastGroup = 0;         // 0-based group active when the dialog opened
    // The module's first digit question, left unanswered while nothing is
    // chosen.
    bool m_questionPending = false;
    // The module switched to a group asked here (it polls other lists).
    bool m_switched = false;
    int m_countPolls = 0;
    int m_snapCode = -1;
    int m_digitValue = 0;
    int m_lastMessageCode = -1;
    int m_lastDigitIndex = -1;
    TParameterList* prlistSnaps = nullptr;
    TParameterList* prlistParameters = nullptr;
    TParseParStates* m_parameters = nullptr;
    TParseParStates* m_states = nullptr;
    TParseParStates* m_activations = nullptr;
    TMessage m_message;
    kvomThread* m_thread = nullptr;
    QTimer* timerStartup = nullptr;
    QTimer* timerBack = nullptr;
    QTimer* timerCambioSnap = nullptr;
};
