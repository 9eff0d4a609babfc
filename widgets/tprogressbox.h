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
