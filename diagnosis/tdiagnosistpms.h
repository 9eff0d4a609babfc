#pragma once
// The TPMS sensor-code state of the diagnosis form: whether the simple page
// runs in TPMS mode, the per-wheel writes waiting for the table that shows
// their codes read back, and the two timers of the check.

#include <QList>
#include <QString>

class TClockTimer;

struct DiagnosisTpms
{
    // A per-wheel write's result cell says "NOK" until the table after
    // writing shows the code read back; it says "OK" when that is the code
    // written.
    struct Write
    {
        int resultRow; // the row of the report holding the result cell
        int wheel;
        QString code;
    };

    bool coding = false;
    QList<Write> writes;
    int lastResultRow = -1;
    TClockTimer* timerErrorTpms = nullptr;
    TClockTimer* timerTpmReprogram = nullptr;
};
