#pragma once
// Runs a piece of the test program in a child process, with its own standard input and output,
// for what only shows across a process boundary: the translated stdout, the exit status of an
// orderly end, a terminal set raw and restored.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace child {

struct Result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;  // stdout (and, on a terminal, everything the terminal showed)
    std::string err;
};

inline int wait_status(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Reads fd until end of file or the time-out, appending to into.
inline void drain(int fd, std::string& into, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) return;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return;
        into.append(buf, static_cast<size_t>(n));
    }
}

// body runs in the child with stdin fed from `input` (then closed) and stdout/stderr captured;
// when it returns, the child exits with 0 through exit() (so stdio is flushed).
inline Result run(const std::function<void()>& body, const std::string& input = {}) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        body();
        std::exit(0);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty()) {
        ssize_t ignored = write(in[1], input.data(), input.size());
        (void)ignored;
    }
    close(in[1]);
    Result r;
    drain(out[0], r.out, 20000);
    drain(err[0], r.err, 5000);
    close(out[0]);
    close(err[0]);
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        // Still running after its output ended: a hang, which the test reports by the status.
        kill(pid, SIGKILL);
    }
    r.status = wait_status(pid);
    return r;
}

// The same on a pseudo-terminal: the child's stdin, stdout and stderr are the terminal.
struct Pty {
    pid_t pid = -1;
    int master = -1;
    std::string seen;  // what the terminal showed so far

    explicit Pty(const std::function<void()>& body) {
        pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            body();
            std::exit(0);
        }
    }
    ~Pty() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }
    // Reads until `text` has been shown (true) or the time-out.
    bool wait_for(const std::string& text, int timeout_ms = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (seen.find(text) == std::string::npos) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now()).count());
            if (left <= 0) return false;
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return false;
            seen.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    void type(const std::string& bytes) {
        ssize_t ignored = write(master, bytes.data(), bytes.size());
        (void)ignored;
    }
    // The terminal's settings as the child left them.
    termios settings() const {
        termios t{};
        tcgetattr(master, &t);
        return t;
    }
    int finish() {
        wait_for("\x01never", 3000);  // collect what is left until the child closes the terminal
        int status = wait_status(pid);
        pid = -1;
        return status;
    }
};

}  // namespace child
