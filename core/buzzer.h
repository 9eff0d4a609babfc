#pragma once
// The tester's buzzer: one sound is one record of two 32-bit integers in host
// order (8 bytes) written to the buzzer device, which is opened for reading
// and writing and closed again each time. A device that cannot be opened
// gives no sound and no message.

#include <QString>

// "/dev/buzzer" unless set; tests point it at a plain file.
QString buzzerDevice();
void setBuzzerDevice(const QString& path);

// One sound; true when the record was written.
bool buzzerBeep(int frequency = 100, int duration = 10);
