/*
 * Starts an X server and a window manager as forked children, and inspects windows by running
 * command-line tools against that server. The server has to be up first: the window manager and
 * the helpers take their DISPLAY from its display string. A constructor that fails leaves its
 * reason in error_ and pid_ at -1, which running() reports and the destructor skips. The window
 * helpers go through shell(), and so through run(), and parse the text or image bytes that the
 * tool printed.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace support {
namespace {

std::string xvfb_path() {
    // The fixed path is accepted on existence alone, while a PATH entry must also be executable.
    // Empty PATH entries are skipped, so the current directory is not searched through them.
    if (std::filesystem::exists("/usr/bin/Xvfb")) return "/usr/bin/Xvfb";
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/Xvfb").c_str(), X_OK) == 0) return dir + "/Xvfb";
    return {};
}

}  // namespace

bool Xvfb::installed() { return !xvfb_path().empty(); }

Xvfb::Xvfb(int width, int height) {
    std::string path = xvfb_path();
    if (path.empty()) {
        error_ = "Xvfb is not installed";
        return;
    }
    // The server picks a free display number itself and writes it to the pipe once it accepts
    // connections, so parallel tests never race for a number.
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid_ == 0) {
        // Never outlive the test, even when it crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before prctl took effect sends no death signal. The child then has a
        // new parent, which this comparison with the pid taken before the fork detects.
        if (getppid() != parent) _exit(1);
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        // The pipe's write end stays open across exec under its own number, so that number is what
        // the server is told to write to.
        std::string fd = std::to_string(fds[1]);
        execl(path.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy of the write end open, a server that died would never give end of
    // file, and the loop would wait out the whole 20 seconds.
    close(fds[1]);
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.find('\n') == std::string::npos) {
        // The remaining time is worked out anew on each pass, so interrupted polls and partial
        // reads don't extend the limit.
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            error_ = "no display number within 20 s";
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        // A poll that timed out goes back to the deadline check, which sets the error.
        if (r <= 0) continue;
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            error_ = "Xvfb exited before it was ready";
            break;
        }
        // The number may arrive in pieces, so reading goes on until the newline: "99\n" gives the
        // display ":99".
        got.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (got.find('\n') != std::string::npos) {
        display_ = ":" + got.substr(0, got.find('\n'));
    } else {
        kill(pid_, SIGTERM);
        // Reaping the child and resetting pid_ keeps the destructor from signalling a process that
        // is gone.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

namespace {

// A server of the tests' own: asked to end, and killed if it has not within two seconds.
void stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        // WNOHANG makes this a poll that also reaps the child: 200 tries, 10 ms apart, give the
        // two seconds.
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

Xvfb::~Xvfb() {
    if (pid_ > 0) stop(pid_);
}

bool WindowManager::installed() { return std::filesystem::exists("/usr/bin/openbox"); }

WindowManager::WindowManager(const Xvfb& x) {
    if (!x.running() || !installed()) {
        error_ = installed() ? "no X server" : "openbox is not installed";
        return;
    }
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        setenv("DISPLAY", x.display().c_str(), 1);
        // No configuration of the user's: the defaults, the same on every machine.
        setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
        setenv("XDG_CONFIG_DIRS", "/etc/xdg", 1);
        execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // It manages windows once it has named itself on the root window.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (shell(x, "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").out.find("window id") == std::string::npos) {
        // An openbox that has already exited ends the wait at once, with the same message as a
        // time-out.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
            error_ = "openbox did not take the screen within 20 s";
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

WindowManager::~WindowManager() {
    if (pid_ > 0) stop(pid_);
}

RunResult shell(const Xvfb& x, const std::string& command) {
    // The command is one argument to sh -c, so callers can use pipes, quotes and redirections in
    // it.
    RunResult r = run({.args = {"-c", command}, .env = {{"DISPLAY", x.display()}}, .program = "/bin/sh"});
    std::fputs(r.err.c_str(), stderr);
    return r;
}

bool xdotool(const Xvfb& x, const std::string& args) { return shell(x, "xdotool " + args).status == 0; }

unsigned long find_window(const Xvfb& x, const std::string& title, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The search runs at least once, even with a time-out of 0.
    do {
        // The title becomes part of an anchored regular expression: "Tolvar" matches "Tolvar" and
        // "Tolvar - pic.gif", but not "Tolvar2".
        RunResult r = shell(x, "xdotool search --onlyvisible --name '^" + title + "( - .*)?$' 2>/dev/null");
        // When several windows match, strtoul stops after the first line, so the first id is
        // taken. Empty output gives 0 and the search is repeated.
        unsigned long id = std::strtoul(r.out.c_str(), nullptr, 10);
        if (r.status == 0 && id != 0) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

std::string window_title(const Xvfb& x, unsigned long window) {
    RunResult r = shell(x, "xdotool getwindowname " + std::to_string(window) + " 2>/dev/null");
    if (r.status != 0) return {};
    if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
}

WindowSize window_size(const Xvfb& x, unsigned long window) {
    WindowSize s;
    RunResult r = shell(x, "xwininfo -id " + std::to_string(window));
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // Each offset is the length of its label, 22 characters here, and atoi skips the blanks
        // that follow. A label that is not found leaves its field at 0, so a failed command yields
        // all zeros.
        if (auto at = line.find("Absolute upper-left X:"); at != std::string::npos)
            s.x = std::atoi(line.c_str() + at + 22);
        if (auto at = line.find("Absolute upper-left Y:"); at != std::string::npos)
            s.y = std::atoi(line.c_str() + at + 22);
        if (auto at = line.find("Width:"); at != std::string::npos) s.width = std::atoi(line.c_str() + at + 6);
        if (auto at = line.find("Height:"); at != std::string::npos) s.height = std::atoi(line.c_str() + at + 7);
    }
    return s;
}

Image screenshot(const Xvfb& x, unsigned long window) {
    // ImageMagick reads the DirectColor visual that GL windows get on Xvfb correctly; xwdtopnm does not.
    RunResult r = shell(x, "xwd -silent -id " + std::to_string(window) + " | /usr/bin/convert xwd:- -depth 8 ppm:-");
    // The status of a pipeline is that of its last command, here convert, so a failing xwd is
    // noticed only when convert fails on its output.
    if (r.status != 0) return {};
    return parse_ppm(r.out);
}

void screenshot_until(const Xvfb& x, unsigned long window, const std::function<bool(const Image&)>& done,
                      int timeout_ms, int pause_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        // A failed capture reaches done as an image of width 0, so done has to cope with one.
        // Nothing tells the caller whether a picture was accepted or time ran out; done must
        // record that itself.
        if (done(screenshot(x, window))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    } while (std::chrono::steady_clock::now() < deadline);
}

}  // namespace support
