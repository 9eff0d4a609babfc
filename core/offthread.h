#pragma once
// Work that may take longer than a screen may wait (unpacking an archive,
// copying a large file) runs on a thread of its own; its result is handed
// to a callback on the GUI thread, bound to a context object: when the
// context is gone before the work ends, the result is dropped and nothing
// runs on the GUI thread. A work must not touch widgets nor the GUI's
// globals: what it needs is copied into it when it starts.
//
// Works still running when the application ends are let finish (after the
// event loop, before the process takes its shared state down), so none is
// cut off in the middle of a file; a work that does not end within a bound
// is given up, so the program always ends.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <type_traits>

namespace offthread {

// Starts work on a new thread; answer runs on the GUI thread once it ended,
// when context still exists.
void start(QObject* context, std::function<void()> work, std::function<void()> answer);

// Works started and not yet answered (or dropped).
int running();

// How long the end of the application waits for the works still running,
// all together: a work held for good (a read that never returns) must not
// keep the program from ending.
constexpr int kEndWaitMs = 30000;

// Waits for every running work, at most waitMs in all; their answers are
// dropped. A work still running then is left to end by itself (it is
// never answered) and false is answered. The application does so at its
// end by itself.
bool finishAll(int waitMs = kEndWaitMs);

// A work that gives a result: done(result) on the GUI thread.
template <typename Work, typename Done>
void run(QObject* context, Work work, Done done)
{
    using Result = std::decay_t<std::invoke_result_t<Work&>>;
    if constexpr (std::is_void_v<Result>) {
        start(context, std::move(work), std::move(done));
    } else {
        auto result = std::make_shared<Result>();
        start(
            context, [result, work = std::move(work)]() mutable { *result = work(); },
            [result, done = std::move(done)]() mutable { done(std::move(*result)); });
    }
}

} // namespace offthread
