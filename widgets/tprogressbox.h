#pragma once
// A message box whose text area holds a message line above a progress bar,
// for a wait the caller can measure. It is shown without waiting; the owner
// moves the bar, lets events run and polls result(): -1 while the wait goes
// on, 0 once the first button was pressed (the box stays open).

#include "widgets/tmessagebox.h"

class QGridLayout;
class QProgressBar;

class TSimpleProgressBox : public TMessageBox
{
    Q_OBJECT
public:
    TSimpleProgressBox(QWidget* parent, const QString& imageDir, int width, int height, float scale,
                       int buttonCode, int autoCloseMs, bool modal);
    ~TSimpleProgressBox() override;

    // The message line: wrapped to the label's width, or as given when raw.
    void setText(const QString& text, bool raw) override;
    void showProgress(bool show);

    QProgressBar* progressBar() const { return prbrProgressBar; }
    TLabel* messageLabel() const { return lblMessage; }

    // Callers set progress and total steps directly on the bar.
    QProgressBar* prbrProgressBar;

public slots:
    void Button1_clicked(QString name) override;

private:
    TLabel* lblMessage;
    QGridLayout* m_layout;
};

// Steps of the module start-up bar and where its last text begins.
namespace loadingprogress {
constexpr int kTotalSteps = 17000;
constexpr int kDataStep = 15300;
constexpr int kPollMs = 100;
}

// Shows the progress of the module's start-up in a progress box for as long
// as the module thread of the shared record runs: the bar follows the time
// while the module is being reached, then the blocks of the system image as
// they go out. Always true.
bool showLoadingSystemMessage(QWidget* parent);
