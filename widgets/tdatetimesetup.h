#pragma once
// Setting the board's date and time: a time field beside a running analogue
// clock and a date field. The dialog only edits a date-time, which runs on
// in one-second steps, and hands it out as twelve digits MMddhhmmyyyy;
// setSystemDateTime() gives those digits to the system's `date`.
// Results: 1 confirmed (Return, Enter, first button), 0 cancelled (Esc,
// second button); F11 (third button) moves to the next field.

#include "widgets/tmessagebox.h"

#include <QDateTime>

class QDateEdit;
class QGroupBox;
class QTimeEdit;
class QTimer;
class TAnalogClock;

class TSystemSettingsSetup : public TMessageBox
{
    Q_OBJECT
public:
    TSystemSettingsSetup(QWidget* parent, const QString& imageDir, float scale);
    ~TSystemSettingsSetup() override;

    // The held date-time as month, day, hour (0-23), minute and year.
    QString getDateTime() const;
    QDateTime heldDateTime() const { return *m_dateTime; }

    TAnalogClock* clock() const { return acClock; }
    QTimeEdit* timeEdit() const { return tedTimeEdit; }
    QDateEdit* dateEdit() const { return dtedDateEdit; }

public slots:
    void Button1_clicked(QString name) override;
    void Button2_clicked(QString name) override;
    void Button3_clicked(QString name) override;
    void timer_timeout();
    void tedTimeEdit_valueChanged(const QTime& time);
    void dtedDateEdit_valueChanged(const QDate& date);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* timer;
    QGroupBox* grpTimeSet;
    QDateTime* m_dateTime;
    TAnalogClock* acClock;
    QTimeEdit* tedTimeEdit;
    QGroupBox* grpDateSet;
    QDateEdit* dtedDateEdit;
    TLabel* lblData;
};

// Sets the system clock: runs `date` (looked up on PATH) with the twelve
// digits MMddhhmmyyyy as its one argument and waits for it. Anything but
// twelve digits of a real date and time is refused without running
// anything. True when `date` ran and answered 0.
bool setSystemDateTime(const QString& twelveDigits);
