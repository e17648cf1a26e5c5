// Preloaded into a program under test, this makes every file system refuse unnamed files
// (O_TMPFILE), as vfat and some network file systems do, so that the hidden-name way of writing
// a whole file runs where the tests are.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

template <class Real>
Real next(const char* name) {
    return reinterpret_cast<Real>(dlsym(RTLD_NEXT, name));
}

// Refuses an unnamed file as such a file system does; otherwise the mode to pass on, if any.
bool refused(int flags, va_list& rest, mode_t& mode) {
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    mode = unnamed || (flags & O_CREAT) ? static_cast<mode_t>(va_arg(rest, int)) : 0;
    va_end(rest);
    if (unnamed) errno = EOPNOTSUPP;
    return unnamed;
}

}  // namespace

#define REFUSING_OPEN(name)                                                   \
    extern "C" int name(const char* path, int flags, ...) {                   \
        va_list rest;                                                         \
        va_start(rest, flags);                                                \
        mode_t mode;                                                          \
        if (refused(flags, rest, mode)) return -1;                            \
        static const auto real = next<int (*)(const char*, int, ...)>(#name); \
        return real(path, flags, mode);                                       \
    }

#define REFUSING_OPENAT(name)                                                      \
    extern "C" int name(int dir, const char* path, int flags, ...) {               \
        va_list rest;                                                              \
        va_start(rest, flags);                                                     \
        mode_t mode;                                                               \
        if (refused(flags, rest, mode)) return -1;                                 \
        static const auto real = next<int (*)(int, const char*, int, ...)>(#name); \
        return real(dir, path, flags, mode);                                       \
    }

REFUSING_OPEN(open)
REFUSING_OPEN(open64)
REFUSING_OPENAT(openat)
REFUSING_OPENAT(openat64)
