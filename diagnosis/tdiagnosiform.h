#pragma once
// The diagnosis form, also the EOBD diagnosis form. It talks to the control
// unit of the selected system through the module thread of the shared record.
//
// For now it shows what the module thread reports while it loads the system
// (the label "lblStato" of its UI description), including the thread's error
// word when the module does not answer.

#include "shell/describedform.h"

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

    // --- Activations (until the diagnosis proper replaces this form) ------
    // The form's verb "attivazione(n)" runs activation n of the loaded
    // system in the activation dialog; the result of its exec, or -1 when
    // no system is loaded.
    bool executeAction(QString line) override;
    int runActivation(int code);

    // --- Group choice and freeze frame (until the diagnosis proper
    // replaces this form) ----------------------------------------------------
    // The verbs "sceltagruppo(n)" and "freezeframe(n)", n being the module's
    // activation code of the system's group choice or freeze frame; false
    // for any other verb.
    bool runSnapAction(const QString& verb, const QString& arguments);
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
    QTimer* m_poll;
    QString m_stateText;
    // Group choice and freeze frame: the group the module polls (1-based)
    // and the error code of the last freeze frame shown.
    int m_lastGroup = 1;
    QString m_lastFreezeCode;
};
