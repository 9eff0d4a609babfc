#pragma once
// The diagnosis form, also the EOBD diagnosis form. It talks to the control
// unit of the selected system through the module thread of the shared record.
//
// For now it shows what the module thread reports while it loads the system
// (the label "lblStato" of its UI description), including the thread's error
// word when the module does not answer.

#include "shell/describedform.h"
#include "shell/verbtable.h"

class QTimer;

class TDiagnosiForm : public TDescribedForm
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 200;

    TDiagnosiForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TDiagnosiForm() override;

    // The text shown for the module thread's state.
    static QString moduleStateText();
    QString stateText() const { return m_stateText; }

    // --- The form's verbs (until the diagnosis proper replaces this form) --
    // "attivazione(n)" runs activation n of the loaded system in the
    // activation dialog; "sceltagruppo(n)" and "freezeframe(n)" the group
    // choice and freeze frame whose module activation code is n. Each
    // answers true (a code that is no number runs nothing); any other verb
    // the base does not know answers false.
    bool executeAction(QString line) override;
    static const TVerbTable<TDiagnosiForm>& formVerbs();

    // The activation's result of its exec, or -1 when no system is loaded.
    int runActivation(int code);
    // The group choice: its result (the new group, 1-based, or 0), -1 when
    // no system is loaded.
    int runGroupChoice(int code);
    // The freeze frame: its result, -1 when no system is loaded.
    int runFreezeFrame(int code);
    int lastGroup() const { return m_lastGroup; }
    QString lastFreezeCode() const { return m_lastFreezeCode; }

public slots:
    void runPlugin(int mode) override;
    void stopPlugin(int mode) override;
    bool queryClose() override;

private slots:
    void poll();

private:
    bool verbActivation(const QString& arguments);
    bool verbGroupChoice(const QString& arguments);
    bool verbFreezeFrame(const QString& arguments);

    QTimer* m_poll;
    QString m_stateText;
    // Group choice and freeze frame: the group the module polls (1-based)
    // and the error code of the last freeze frame shown.
    int m_lastGroup = 1;
    QString m_lastFreezeCode;
};
