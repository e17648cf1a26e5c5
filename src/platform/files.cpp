#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

FILE* fopen_plain(const char* name) {
    // Non-blocking, so that opening a named pipe with no writer returns instead of waiting.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "rb");
    if (f == nullptr) close(fd);
    return f;
}

namespace {

int unnamed_file_in(const std::string& dir) {
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    // A file system without unnamed files: a fresh name of our own, removed at once. Signals wait
    // meanwhile, so that no end of the program falls between the creation and the removal.
    std::string name = dir + "/tolvar-XXXXXX";
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0 && unlink(name.c_str()) != 0) {
        close(fd);
        fd = -1;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return fd;
}

}  // namespace

int private_temporary_file() {
    const char* tmpdir = getenv("TMPDIR");
    for (std::string dir : {std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : P_tmpdir),
                            std::string(".")}) {
        int fd = unnamed_file_in(dir);
        if (fd >= 0) return fd;
    }
    return -1;
}
