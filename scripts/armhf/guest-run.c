/*
 * guest-run PROGRAM [ARGUMENT...]
 *
 * Runs an armhf program under qemu-arm user-mode emulation with the armhf
 * root file system as its library prefix (TESTERUI_ARMHF_ROOT), and answers
 * its exit status. With TESTERUI_GUEST_MEM_LOG set, it also appends
 * "PROGRAM PEAK_KB" to that file: the peak resident memory of the guest's
 * own mappings (its program, libraries, heap and stacks), sampled from the
 * emulator's /proc/PID/smaps inside the guest's address range. What the
 * emulator itself holds (translated code, its own heap) is left out, so the
 * figure is close to what the board would show.
 *
 * Built for the build machine by scripts/armhf/armhf.sh.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <libgen.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static pid_t child;

static void forward(int sig)
{
    if (child > 0)
        kill(child, sig);
}

/* Reads the guest base the emulator logs at start; -1 until it is there. */
static int readGuestBase(const char* log, uint64_t* base)
{
    FILE* f = fopen(log, "r");
    if (!f)
        return -1;
    char line[256];
    int found = -1;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "guest_base", 10) != 0)
            continue;
        const char* v = line + 10;
        while (*v == ' ' || *v == '\t')
            ++v;
        *base = strncmp(v, "(nil)", 5) == 0 ? 0 : strtoull(v, NULL, 16);
        found = 0;
        break;
    }
    fclose(f);
    return found;
}

/* Resident kB of the mappings inside [base, base + 4 GiB). */
static long guestResidentKb(pid_t pid, uint64_t base)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/smaps", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    const uint64_t end = base + 0x100000000ULL;
    char line[512];
    int inside = 0;
    long total = 0;
    while (fgets(line, sizeof line, f)) {
        uint64_t from, to;
        if (sscanf(line, "%" SCNx64 "-%" SCNx64 " ", &from, &to) == 2 && strchr(line, '-') < strchr(line, ' ')) {
            inside = from >= base && to <= end;
            continue;
        }
        long kb;
        if (inside && sscanf(line, "Rss: %ld kB", &kb) == 1)
            total += kb;
    }
    fclose(f);
    return total;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: guest-run PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const char* root = getenv("TESTERUI_ARMHF_ROOT");
    if (!root || !*root) {
        fprintf(stderr, "guest-run: TESTERUI_ARMHF_ROOT is not set\n");
        return 2;
    }
    const char* qemu = getenv("TESTERUI_QEMU");
    if (!qemu || !*qemu)
        qemu = "qemu-arm-static";
    const char* memLog = getenv("TESTERUI_GUEST_MEM_LOG");

    char qemuLog[] = "/tmp/guest-run-XXXXXX";
    int measure = 0;
    if (memLog && *memLog) {
        int fd = mkstemp(qemuLog);
        if (fd >= 0) {
            close(fd);
            measure = 1;
        }
    }

    child = fork();
    if (child < 0) {
        perror("guest-run: fork");
        return 2;
    }
    if (child == 0) {
        setenv("QEMU_LD_PREFIX", root, 1);
        if (measure) {
            setenv("QEMU_LOG", "page", 1);
            setenv("QEMU_LOG_FILENAME", qemuLog, 1);
            /* The guest and its children do not inherit the logging. qemu 7.2
             * unsets by prefix, so the longer name goes first. */
            setenv("QEMU_UNSET_ENV", "QEMU_LOG_FILENAME,QEMU_LOG,QEMU_UNSET_ENV", 1);
        }
        char** args = calloc((size_t)argc + 1, sizeof *args);
        args[0] = (char*)qemu;
        for (int i = 1; i < argc; ++i)
            args[i] = argv[i];
        execvp(qemu, args);
        fprintf(stderr, "guest-run: cannot start %s: %s\n", qemu, strerror(errno));
        _exit(127);
    }

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = forward;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGHUP, &sa, NULL);

    uint64_t base = 0;
    int haveBase = 0;
    long peak = -1;
    int status = 0;
    const struct timespec pause = {0, 10 * 1000 * 1000};
    for (;;) {
        pid_t r = waitpid(child, &status, measure ? WNOHANG : 0);
        if (r == child)
            break;
        if (r < 0 && errno != EINTR) {
            perror("guest-run: waitpid");
            return 2;
        }
        if (!measure)
            continue;
        if (!haveBase && readGuestBase(qemuLog, &base) == 0) {
            haveBase = 1;
            unlink(qemuLog);
        }
        if (haveBase) {
            const long kb = guestResidentKb(child, base);
            if (kb > peak)
                peak = kb;
        }
        nanosleep(&pause, NULL);
    }
    if (measure) {
        unlink(qemuLog);
        FILE* out = fopen(memLog, "a");
        if (out) {
            char* name = strdup(argv[1]);
            /* One short line per write: parallel runs append whole lines. */
            char line[512];
            snprintf(line, sizeof line, "%s %ld\n", basename(name), peak);
            fputs(line, out);
            fclose(out);
            free(name);
        }
    }
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
