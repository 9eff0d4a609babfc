#pragma once
// The full-screen dialog a touch-started recording waits on: one label over
// the whole dialog, and a press anywhere on it starts the recording.
//
// It is a QGenericFormModal, so the process-wide modal answerer (the tour
// player, the tests) sees it like every other dialog of the tester.

#include "widgets/qgenericformmodal.h"

class QResizeEvent;
class TLabel;

class TTouchTrigger : public QGenericFormModal
{
    Q_OBJECT
public:
    TTouchTrigger(QWidget* parent, const char* name);
    ~TTouchTrigger() override;

    TLabel* lblCentrale;

public slots:
    void lblCentrale_clicked(int id);

protected:
    void resizeEvent(QResizeEvent* event) override;
};
