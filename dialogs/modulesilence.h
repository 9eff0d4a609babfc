#pragma once
// One rule for every view of live values while the module does not answer:
// the module thread keeps the last values it read, and a stopped or dead
// module leaves them standing until its link is declared lost, many seconds
// later. After a few refresh periods without an answer the values are not
// current; the view shows none of them and says why, and nothing it shows
// goes into a report as a reading.

#include <QString>

class kvomThread;

namespace modulesilence {

// Refresh periods without an answer after which the values are not current;
// the module answers as long again before a reading that waited for it
// takes them (it refreshes them one after the other).
constexpr int kRefreshes = 5;

// Whether `module` has left values it refreshes every refreshMs without an
// answer too long, now (false without a module).
bool overdue(const kvomThread* module, int refreshMs);

// The note a view shows in place of the values (translated).
QString note();

} // namespace modulesilence
