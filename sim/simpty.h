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

// Makes `linkName` a symlink to the slave. An existing symlink of that name
// is replaced in one step; any other file is left alone and the answer is
// false with `why` set.
bool publish(const QString& slaveName, const QString& linkName, QString& why);

// The teardown every emulator uses: removes `linkName` when it still points
// at this slave (a newer emulator may have taken the name) and clears it,
// then closes both ends (set to -1). Harmless when nothing is open.
void close(int& masterFd, int& slaveFd, const QString& slaveName, QString& linkName);

}
