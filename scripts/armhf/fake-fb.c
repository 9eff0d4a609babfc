/*
 * A stand-in framebuffer for a guest start under qemu-arm: preloaded into
 * testerui, it makes the plain file named by TESTERUI_FAKE_FB answer the
 * framebuffer queries of a 320x240 display with 16-bit pixels (RGB565), the
 * board's screen. Qt's linuxfb plugin then maps the file and paints into it.
 * No device of the machine is touched.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <stdarg.h>
#include <string.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

/* These sizes feed both framebuffer answers: 640 bytes a line and 153600 in all. The plain file
   must be at least that long, since touching a mapping beyond the end of its file kills the
   process with SIGBUS. */
enum { WIDTH = 320, HEIGHT = 240, BYTES_PER_PIXEL = 2 };

static int fbFd = -1;

static int isFakePath(const char* path)
{
    /* The names are compared as text: another spelling of the same file, such as a relative path,
       does not match. */
    const char* fake = getenv("TESTERUI_FAKE_FB");
    return fake && path && strcmp(path, fake) == 0;
}

static int remember(const char* path, int fd)
{
    /* A failed open leaves the remembered descriptor alone. */
    if (fd >= 0 && isFakePath(path))
        fbFd = fd;
    return fd;
}

/* Shared body of the four open wrappers. The mode is fetched only when the flags call for one, as
   callers otherwise pass none. RTLD_NEXT finds the definition after this library; a plain lookup
   could return the wrapper itself and recurse. Each wrapper has its own static pointer. */
#define OPEN_WRAPPER(name, ...)                                                       \
    {                                                                                 \
        mode_t mode = 0;                                                              \
        if (flags & (O_CREAT | O_TMPFILE)) {                                          \
            va_list ap;                                                               \
            va_start(ap, flags);                                                      \
            mode = va_arg(ap, mode_t);                                                \
            va_end(ap);                                                               \
        }                                                                             \
        static int (*next)();                                                         \
        if (!next)                                                                    \
            next = (int (*)())dlsym(RTLD_NEXT, name);                                 \
        return remember(path, next(__VA_ARGS__, mode));                               \
    }

int open(const char* path, int flags, ...) OPEN_WRAPPER("open", path, flags)
int open64(const char* path, int flags, ...) OPEN_WRAPPER("open64", path, flags)
int openat(int dirfd, const char* path, int flags, ...) OPEN_WRAPPER("openat", dirfd, path, flags)
int openat64(int dirfd, const char* path, int flags, ...) OPEN_WRAPPER("openat64", dirfd, path, flags)

int close(int fd)
{
    static int (*next)(int);
    if (!next)
        next = (int (*)(int))dlsym(RTLD_NEXT, "close");
    /* Forgotten before the real close: the kernel may hand the same number to another file at
       once, whose ioctl calls would then be answered here. */
    if (fd == fbFd)
        fbFd = -1;
    return next(fd);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    /* The test for negative numbers is needed because fbFd is -1 while nothing is open; a call
       with -1 must still reach the real ioctl and fail there. */
    if (fd < 0 || fd != fbFd) {
        static int (*next)(int, unsigned long, ...);
        if (!next)
            next = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
        return next(fd, request, arg);
    }
    switch (request) {
    case FBIOGET_VSCREENINFO: {
        struct fb_var_screeninfo* v = arg;
        memset(v, 0, sizeof *v);
        v->xres = v->xres_virtual = WIDTH;
        /* The virtual size equals the visible one, so there is no second page to pan to. */
        v->yres = v->yres_virtual = HEIGHT;
        v->bits_per_pixel = 8 * BYTES_PER_PIXEL;
        /* Red takes bits 11 to 15, green 5 to 10 and blue 0 to 4. */
        v->red.offset = 11;
        v->red.length = 5;
        v->green.offset = 5;
        v->green.length = 6;
        v->blue.offset = 0;
        v->blue.length = 5;
        v->width = 70;  /* mm: a 3.5-inch panel */
        v->height = 53;
        return 0;
    }
    case FBIOGET_FSCREENINFO: {
        struct fb_fix_screeninfo* f = arg;
        memset(f, 0, sizeof *f);
        /* One byte less than the field, so the zero from memset always ends the string. */
        strncpy(f->id, "testerui-fake", sizeof f->id - 1);
        f->smem_len = WIDTH * HEIGHT * BYTES_PER_PIXEL;
        f->type = FB_TYPE_PACKED_PIXELS;
        f->visual = FB_VISUAL_TRUECOLOR;
        f->line_length = WIDTH * BYTES_PER_PIXEL;
        return 0;
    }
    /* Accepted without effect: nothing is stored, and later queries still report the fixed mode. */
    case FBIOPUT_VSCREENINFO:
    case FBIOPAN_DISPLAY:
    case FBIOBLANK:
    case FBIOPUTCMAP:
    case FBIOGETCMAP:
        return 0;
    default:
        errno = EINVAL;
        return -1;
    }
}
