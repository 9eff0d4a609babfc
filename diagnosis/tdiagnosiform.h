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

public slots:
    void runPlugin(int mode) override;
    void stopPlugin(int mode) override;
    bool queryClose() override;

private slots:
    void poll();

private:
    QTimer* m_poll;
    QString m_stateText;
};
