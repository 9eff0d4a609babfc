#pragma once
// The pseudo-terminal of the emulators: the emulator works the master, the
// code under test opens the slave.

#include <QString>

namespace TSimPty {

// Opens a pseudo-terminal with both ends raw and the master non-blocking.
// The slave is held open beside the master, so the line keeps its raw
// settings and the master never reads an error while the other side closes
// and reopens its end (as at a speed change). With `pollingSlave` reads on
// the slave return at once when nothing is there. On failure answers false
// with `why` set and leaves nothing open (both descriptors -1).
bool open(int& masterFd, int& slaveFd, QString& slaveName, bool pollingSlave, QString& why);

}
