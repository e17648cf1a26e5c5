/*
 * Opens files as raw descriptors, checks them, and only then hands them out as streams. A data
 * file lookup walks the directory list in order and puts each candidate through the same
 * plain-file check as a direct open, so a pipe or directory of that name is passed over and the
 * search goes on. The list is rebuilt from the environment at each lookup. Temporary files take a
 * path of their own, trying one directory after another.
 */
#include "platform/host/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace host {

int open_plain(const char* name, bool* not_plain) {
    if (not_plain != nullptr) *not_plain = false;
    // Non-blocking, so that opening a named pipe with no writer returns instead of waiting.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    // Asked of the open descriptor, not of the name, so the file tested is the file returned even
    // if the name changes hands meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (not_plain != nullptr) *not_plain = true;
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool write_all(int fd, const void* bytes, size_t count) {
    const char* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = write(fd, at, count);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        // Zero sets no errno and would loop forever if it repeated, so it is turned into an error.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        at += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

void Descriptor::reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

File fopen_plain(const char* name) {
    Descriptor fd(open_plain(name));
    if (!fd) return nullptr;
    File f(fdopen(fd.get(), "rb"));
    // The stream owns the descriptor from here on, and keeping it in fd too would close it twice.
    if (f) fd.release();
    return f;
}

std::vector<std::string> data_dirs() {
    std::vector<std::string> dirs{""};
    auto absolute = [](const char* path) { return path != nullptr && path[0] == '/'; };

    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (absolute(data_home))
        dirs.push_back(std::string(data_home) + "/tolvar");
    else if (absolute(home))
        dirs.push_back(std::string(home) + "/.local/share/tolvar");

    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = data_dirs != nullptr && data_dirs[0] != '\0' ? data_dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    // For "/a:/b" start runs 0, 3, 6 and stops past the size of 5; empty entries fail the absolute
    // test and drop out.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        if (absolute(entry.c_str())) dirs.push_back(entry + "/tolvar");
        start = end + 1;
    }

    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && exe.has_parent_path()) {
        dirs.push_back((exe.parent_path() / "../share/tolvar").string());
        dirs.push_back(exe.parent_path().string());
    }
    return dirs;
}

File fopen_data(const char* name) {
    for (const std::string& dir : data_dirs()) {
        File f = fopen_plain(dir.empty() ? name : (dir + "/" + name).c_str());
        if (f != nullptr) return f;
    }
    return nullptr;
}

namespace {

int unnamed_file_in(const std::string& dir) {
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only these errors mean unnamed files may be unsupported; any other, such as a missing
    // directory, returns -1 and the caller tries its next directory.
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
    for (std::string dir : {std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : P_tmpdir), std::string(".")}) {
        int fd = unnamed_file_in(dir);
        if (fd >= 0) return fd;
    }
    return -1;
}

}  // namespace host
