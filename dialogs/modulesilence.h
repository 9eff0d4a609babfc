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

// How the link a view of live values stands on has ended, if it has: the
// module's (the module thread gave it up after steps without an answer) or
// the vehicle's (the module said so). After either nothing refreshes the
// values again, and the rule above no longer sees them: the module thread
// is not talking any more. The view shows none of them for good and says
// which link went.
enum class LinkEnd { None, Module, Vehicle };
LinkEnd linkEnd(const kvomThread* module);

// The note a view shows in place of the values after that end (translated;
// empty for None): the diagnosis pages and the freeze-frame view say the same.
QString linkEndNote(LinkEnd end);

} // namespace modulesilence
