// A file written with no name is never seen half-written: the name appears, by one link or one
// rename, only once every byte is in. The hidden-name fallback is for file systems without
// O_TMPFILE (vfat, some network ones), and only there are signals caught.
#include "platform/host/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/host/files.h"

namespace host {

namespace {

// ---- The fallback's hidden names, removed by any signal that would end the program ----

constexpr int kSlots = 16;
constexpr std::size_t kLongestName = 4096;
char g_hidden[kSlots][kLongestName];
volatile sig_atomic_t g_hidden_in_use[kSlots];

extern "C" void remove_hidden_and_end(int signal_number) {
    for (int i = 0; i < kSlots; ++i)
        if (g_hidden_in_use[i]) unlink(g_hidden[i]);
    // The handler was reset on entry (SA_RESETHAND) and the signal is not blocked (SA_NODEFER):
    // raising it again ends the program as it would have ended.
    raise(signal_number);
}

// Every signal whose default action ends the program. A signal the program ignores, or handles
// itself, is left as it is: nohup's HUP and a shell's trap stay in force.
void catch_ending_signals() {
    static bool done = false;
    if (done) return;
    done = true;
    static const int ending[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                 SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                 SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    struct sigaction catching {};
    catching.sa_handler = remove_hidden_and_end;
    sigemptyset(&catching.sa_mask);
    catching.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    auto take = [&](int s) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO))
            sigaction(s, &catching, nullptr);
    };
    for (int s : ending)
        take(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        take(s);
}

int take_slot(const std::string& name) {
    for (int i = 0; i < kSlots; ++i)
        if (!g_hidden_in_use[i]) {
            std::memcpy(g_hidden[i], name.c_str(), name.size() + 1);
            return i;
        }
    return -1;
}

int slot_of(const std::string& name) {
    for (int i = 0; i < kSlots; ++i)
        if (g_hidden_in_use[i] && name == g_hidden[i]) return i;
    return -1;
}

void release_hidden(const std::string& name) {
    const int i = slot_of(name);
    if (i >= 0) g_hidden_in_use[i] = 0;
}

// ---- Names ----

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".name.XXXXXX" beside the file; random so that two programs writing there at once can't meet.
std::string hidden_name(const std::string& path) {
    static std::minstd_rand draw{std::random_device{}()};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = folder_of(path) + "." + base_of(path) + ".";
    for (int i = 0; i < 6; ++i)
        name += kLetters[draw() % (sizeof kLetters - 1)];
    return name;
}

// The mode an ordinary new file gets; umask can only be read by setting it.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The replaced file's permission bits, when there is a plain file to replace.
bool replaced_mode(const std::string& path, mode_t& mode) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    mode = st.st_mode & 07777;
    return true;
}

bool fail(std::string& error, int number) {
    error = strerror(number);
    return false;
}

}  // namespace

WholeFile::~WholeFile() {
    if (fd_ >= 0) close(fd_);
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        release_hidden(temporary_);
    }
}

bool WholeFile::open(const std::string& path, bool replace, std::string& error) {
    if (fd_ >= 0) return fail(error, EBUSY);
    const std::string base = base_of(path);
    if (base.empty() || base == "." || base == ".." || path.size() + 16 >= kLongestName) {
        error = "not a file name";
        return false;
    }
    path_ = path;
    replace_ = replace;
    const std::string folder = folder_of(path);
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    // EOPNOTSUPP: the file system has no unnamed files; EISDIR, EINVAL: the kernel does not know them.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(error, errno);

    catch_ending_signals();
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string name = hidden_name(path);
        const int slot = take_slot(name);
        if (slot < 0) return fail(error, EMFILE);
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            // Only once the name is ours: a name someone else holds is never removed.
            g_hidden_in_use[slot] = 1;
            temporary_ = name;
        } else if (errno != EEXIST) {
            return fail(error, errno);
        }
    }
    fchmod(fd_, new_file_mode());
    return true;
}

bool WholeFile::commit(std::string& error) {
    if (fd_ < 0) return fail(error, EBADF);
    mode_t mode;
    if (replace_ && replaced_mode(path_, mode) && fchmod(fd_, mode) != 0) return fail(error, errno);

    if (temporary_.empty()) {
        // The unnamed file gets its name through /proc (linkat's AT_EMPTY_PATH needs a privilege).
        char self[64];
        snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
        auto link_as = [&](const std::string& name) {
            if (linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
            if (errno == ENOENT && access("/proc/self/fd", F_OK) != 0 &&
                linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
                return 0;
            return errno;
        };
        if (!replace_) {
            const int number = link_as(path_);
            if (number != 0) return fail(error, number);
        } else {
            // Under a fresh name, then over the old one at once.
            std::string name;
            int number = EEXIST;
            for (int attempt = 0; attempt < 100 && number == EEXIST; ++attempt) {
                name = hidden_name(path_);
                number = link_as(name);
            }
            if (number != 0) return fail(error, number);
            if (rename(name.c_str(), path_.c_str()) != 0) {
                number = errno;
                unlink(name.c_str());
                return fail(error, number);
            }
        }
    } else {
        // The hidden name is closed first, so that a failed close leaves the old file alone.
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0) return fail(error, errno);
        // link, unlike rename, refuses a name that is taken.
        if (replace_ ? rename(temporary_.c_str(), path_.c_str()) != 0 : link(temporary_.c_str(), path_.c_str()) != 0)
            return fail(error, errno);
        if (!replace_) unlink(temporary_.c_str());
        release_hidden(temporary_);
        temporary_.clear();
        return true;
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return fail(error, errno);
    return true;
}

bool write_whole_file(const std::string& path, const uint8_t* data, std::size_t size, bool replace,
                      std::string& error) {
    WholeFile file;
    if (!file.open(path, replace, error)) return false;
    if (!write_all(file.descriptor(), data, size)) return fail(error, errno);
    return file.commit(error);
}

}  // namespace host
