/*
 * A preload library that makes Qt start child processes with plain fork().
 * The board needs nothing of this; two runs of the tests do:
 *
 * - the armhf suite under qemu-arm (in the root's etc/ld.so.preload):
 *   Qt starts child processes with clone(CLONE_PIDFD) once waitid(P_PIDFD)
 *   on a closed descriptor answers EBADF. qemu 7.2 answers so but refuses
 *   CLONE_PIDFD itself, and every QProcess start fails with "fork failure:
 *   Invalid argument".
 * - the ThreadSanitizer run (make test-tsan): that clone also shares the
 *   parent's memory until the child's exec (vfork semantics), through a
 *   bare system call the sanitizer does not see. The child then runs on the
 *   starting thread's bookkeeping, and the sanitizer loses what that thread
 *   did before: memory it allocated is reported when another thread frees
 *   it, release and acquire notwithstanding (QtCore's metatype names, first
 *   registered by the relay's first board command, freed at exit). A fork()
 *   it sees keeps the child apart.
 *
 * Answering the probe as a kernel without pidfd support would (EINVAL)
 * makes Qt use plain fork() instead.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/syscall.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

long syscall(long number, ...)
{
    static long (*next)(long, ...);
    long a[6];
    va_list ap;
    va_start(ap, number);
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(ap, long);
    va_end(ap);

    if (number == SYS_waitid && a[0] == P_PIDFD) {
        errno = EINVAL;
        return -1;
    }
    if (!next)
        next = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
