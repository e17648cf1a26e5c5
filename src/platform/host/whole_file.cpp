// A file written with no name is never seen half-written: the name appears, by one link or one
// rename, only once every byte is in. Where a file is replaced, the finished file first gets a
// hidden name of its own beside it and is renamed over the old one; on file systems without
// O_TMPFILE (vfat, some network ones) it is written under that hidden name from the start.
//
// A hidden name is ".tolvar-part-" and 12 letters or digits, whatever the final name: it never
// passes the longest name a folder holds, and the next run that writes into the folder knows a
// leftover of its own by it. No catchable signal leaves one: they are held back while a hidden
// name exists and nothing would remove it (from its link to its rename; on the fallback path
// while it is made and while it is renamed), and on the fallback path, where it lives as long as
// the writing does, every ending signal removes it. Only SIGKILL in the microseconds of a
// replacement can leave one, which the next run removes.
#include "platform/host/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <set>

#include "platform/host/files.h"

namespace host {

namespace {

// ---- Hidden names ----

constexpr char kHiddenPrefix[] = ".tolvar-part-";
constexpr std::size_t kHiddenRandom = 12;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool is_hidden_name(const char* name) {
    const std::size_t prefix = sizeof kHiddenPrefix - 1;
    if (std::strncmp(name, kHiddenPrefix, prefix) != 0 || std::strlen(name) != prefix + kHiddenRandom) return false;
    for (std::size_t i = prefix; i < prefix + kHiddenRandom; ++i)
        if (std::strchr(kLetters, name[i]) == nullptr) return false;
    return true;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Random, so that two programs writing into one folder at once can't meet.
std::string hidden_name(const std::string& path) {
    static std::minstd_rand draw{std::random_device{}()};
    std::string name = folder_of(path) + kHiddenPrefix;
    for (std::size_t i = 0; i < kHiddenRandom; ++i)
        name += kLetters[draw() % (sizeof kLetters - 1)];
    return name;
}

// When this run began writing: a hidden file last written before that is no file of a run now
// under way (this one's are all younger), but a leftover.
timespec run_start() {
    static const timespec start = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return now;
    }();
    return start;
}

// The leftovers of earlier runs in the folder, once a run: regular files of a hidden name, older
// than the run. Nothing else is looked at, and nothing is followed.
void remove_leftovers(const std::string& folder) {
    static std::set<std::string> cleared;
    const timespec start = run_start();
    if (!cleared.insert(folder).second) return;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (!is_hidden_name(entry->d_name)) continue;
        struct stat st;
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        const bool older = st.st_mtim.tv_sec < start.tv_sec ||
                           (st.st_mtim.tv_sec == start.tv_sec && st.st_mtim.tv_nsec < start.tv_nsec);
        if (older) unlinkat(fd, entry->d_name, 0);
    }
    closedir(dir);
}

// ---- Signals ----

// Every catchable signal held back for the life of the object, then let through as it came.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

// The fallback's hidden names, removed by any signal that would end the program.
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

// Marks the name in use; -1 when every slot is.
int mark_hidden(const std::string& name) {
    for (int i = 0; i < kSlots; ++i)
        if (!g_hidden_in_use[i]) {
            std::memcpy(g_hidden[i], name.c_str(), name.size() + 1);
            g_hidden_in_use[i] = 1;
            return i;
        }
    return -1;
}

void release_hidden(const std::string& name) {
    for (int i = 0; i < kSlots; ++i)
        if (g_hidden_in_use[i] && name == g_hidden[i]) g_hidden_in_use[i] = 0;
}

// ---- Modes ----

// The mode an ordinary new file gets; umask can only be read by setting it.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The permission bits of the regular file being replaced, never setuid, setgid or sticky; a
// symbolic link is replaced as what it is, and its target says nothing.
bool replaced_mode(const std::string& path, mode_t& mode) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    mode = st.st_mode & 0777;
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
        SignalsHeld held;
        unlink(temporary_.c_str());
        release_hidden(temporary_);
    }
}

bool WholeFile::open(const std::string& path, bool replace, std::string& error) {
    if (fd_ >= 0) return fail(error, EBUSY);
    const std::string base = base_of(path);
    if (base.empty() || base == "." || base == ".." ||
        path.size() + sizeof kHiddenPrefix + kHiddenRandom >= kLongestName) {
        error = "not a file name";
        return false;
    }
    // Devices, named pipes and sockets are written into where they are, never replaced by a file
    // (without replace the link at commit refuses any name that is taken).
    struct stat st;
    if (replace && lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) &&
        !S_ISLNK(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    path_ = path;
    replace_ = replace;
    const std::string folder = folder_of(path);
    remove_leftovers(folder);
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    // EOPNOTSUPP: the file system has no unnamed files; EISDIR, EINVAL: the kernel does not know them.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(error, errno);

    catch_ending_signals();
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string name = hidden_name(path);
        // The name is ours from the moment it exists, with no signal between.
        SignalsHeld held;
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            if (mark_hidden(name) < 0) {
                unlink(name.c_str());
                close(fd_);
                fd_ = -1;
                return fail(error, EMFILE);
            }
            temporary_ = name;
        } else if (errno != EEXIST) {
            return fail(error, errno);
        }
    }
    if (fd_ < 0) return fail(error, EEXIST);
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
            // link, unlike rename, refuses a name that is taken.
            const int number = link_as(path_);
            if (number != 0) return fail(error, number);
        } else {
            // Under a hidden name, then over the old one at once.
            SignalsHeld held;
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
        SignalsHeld held;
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
