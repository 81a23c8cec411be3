/* Holds the open of one file until the test lets it go: a file that is slow to come (a busy disk,
 * a network share), so a test can look at the program while a task waits on it. Preloaded
 * (LD_PRELOAD) with ZELK_HOLD_OPEN naming the end of the path as the program passes it,
 * ZELK_HOLD_RELEASE a file whose appearance ends the wait and ZELK_HOLD_MARK a file made when the
 * wait begins. Only the first matching open waits. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef int (*open_function)(char const *, int, ...);
typedef int (*openat_function)(int, char const *, int, ...);

static int s_held;

static void hold(char const *path)
{
    char const *const held = getenv("ZELK_HOLD_OPEN");
    char const *const release = getenv("ZELK_HOLD_RELEASE");
    if (!path || !held || !*held || !release)
        return;
    size_t const length = strlen(path), tail = strlen(held);
    if (length < tail || strcmp(path + length - tail, held) != 0 || __atomic_exchange_n(&s_held, 1, __ATOMIC_SEQ_CST))
        return;
    char const *const mark = getenv("ZELK_HOLD_MARK");
    if (mark)
    {
        open_function const real = (open_function)dlsym(RTLD_NEXT, "open");
        int const fd = real ? real(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
        if (fd >= 0)
            close(fd);
    }
    struct timespec const pause = {0, 10000000};
    while (access(release, F_OK) != 0)
        nanosleep(&pause, NULL);
}

static mode_t mode_of(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

#define OPEN_WRAPPER(name)                                                                                             \
    int name(char const *path, int flags, ...)                                                                         \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, flags);                                                                                         \
        mode_t const mode = mode_of(flags, args);                                                                      \
        va_end(args);                                                                                                  \
        hold(path);                                                                                                    \
        open_function const real = (open_function)dlsym(RTLD_NEXT, #name);                                             \
        return real(path, flags, mode);                                                                                \
    }

#define OPENAT_WRAPPER(name)                                                                                           \
    int name(int dir, char const *path, int flags, ...)                                                                \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, flags);                                                                                         \
        mode_t const mode = mode_of(flags, args);                                                                      \
        va_end(args);                                                                                                  \
        hold(path);                                                                                                    \
        openat_function const real = (openat_function)dlsym(RTLD_NEXT, #name);                                         \
        return real(dir, path, flags, mode);                                                                           \
    }

OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)
OPENAT_WRAPPER(openat)
OPENAT_WRAPPER(openat64)
