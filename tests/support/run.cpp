/*
 * Starts a program or a function in a child process, on pipes or on a pseudo-terminal, and
 * collects its output and exit status. The constructors fork, and the wait functions and finish()
 * share one poll loop, which feeds input and gathers output until a condition holds, the output
 * ends or time runs out. A deadline set at the start limits the whole run. The rest provides
 * scratch folders, file helpers and ready-made options for such runs.
 */
#include "support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace support {
namespace {

using Clock = std::chrono::steady_clock;

int exit_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Death by a signal follows the shell's convention: SIGKILL, 9, gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// In the child, after its standard streams are in place.
[[noreturn]] void become(const std::function<void()>& body, const RunOptions& options) {
    // Comes before the closing loop, so that the original descriptor may itself be in the closed
    // list.
    if (options.stdout_fd >= 0) dup2(options.stdout_fd, 1);
    for (int fd : options.closed)
        close(fd);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // The group has to change first, since after setuid the process may no longer have the right
    // to do it. The same number serves for both.
    if (options.uid >= 0 && (setgid(options.uid) != 0 || setuid(options.uid) != 0)) _exit(125);
    // Unsetting comes before setting, so a name in both lists ends up set.
    for (const auto& name : options.unset_env)
        unsetenv(name.c_str());
    for (const auto& [name, value] : options.env)
        setenv(name.c_str(), value.c_str(), 1);
    if (body) {
        body();
        // _exit doesn't flush stdio, so the body's buffered output would be lost without this.
        // Status 99 means that the body returned instead of exiting by itself.
        std::fflush(stdout);
        _exit(99);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const auto& a : options.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Nothing of the test's: a pipe end of another run, kept open here, would hold that run's
    // output open past its end.
    close_range(3, ~0u, 0);
    execv(options.program.c_str(), argv.data());
    // Reached only when execv fails; 127, 126 and 125 tell a failed start, folder and user change
    // apart.
    _exit(127);
}

}  // namespace

Child::Child(const RunOptions& options) { start(nullptr, options); }

Child::Child(const std::function<void()>& body, const RunOptions& options) { start(body, options); }

void Child::start(const std::function<void()>& body, const RunOptions& options) {
    terminal_ = options.terminal;
    pending_ = options.input;
    deadline_ = Clock::now() + std::chrono::milliseconds(options.timeout_ms);
    // Writing to a child that has gone then fails with EPIPE, which write_pending handles, instead
    // of ending the test process. The setting applies to the whole process and is inherited by the
    // child.
    signal(SIGPIPE, SIG_IGN);
    std::fflush(nullptr);  // or the child would write the test's buffered output once more
    if (terminal_) {
        int master = -1;
        pid_ = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid_ < 0) throw std::runtime_error("forkpty failed");
        if (pid_ == 0) become(body, options);
        // One descriptor serves both directions, which is why the destructor and pump treat a
        // terminal separately.
        in_ = out_ = master;
        fcntl(master, F_SETFL, O_NONBLOCK);
        out_open_ = true;
        return;
    }
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec, so that a binary another thread starts meanwhile does not hold them open.
    if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // A body never reaches exec, so close-on-exec doesn't help it. If the child kept the write
        // end of its own input, it would never see that input end.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        become(body, options);
    }
    // The parent has to give up the child's ends, or reading the output would never reach its end.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
    err_ = err_pipe[0];
    fcntl(in_, F_SETFL, O_NONBLOCK);
    out_open_ = err_open_ = true;
}

Child::~Child() {
    // pid_ is still set only if finish() didn't complete, as when a test leaves early. The child
    // is killed and then reaped, so that no zombie remains.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (!terminal_ && in_ >= 0) close(in_);
    for (int fd : {out_, err_})
        if (fd >= 0) close(fd);
}

void Child::write_pending() {
    if (in_ < 0 || pending_.empty()) return;
    ssize_t put = write(in_, pending_.data(), pending_.size());
    // A full pipe takes only part of the data; the rest stays in pending_ for the next call.
    if (put > 0)
        pending_.erase(0, static_cast<size_t>(put));
    else if (put < 0 && errno != EAGAIN && errno != EINTR)
        pending_.clear();  // nobody reads any more
}

// Reads what is there on fd into `into`; false at its end: a pipe's end, or a terminal whose
// child has closed it (EIO).
static bool read_some(int fd, std::string& into) {
    char buf[65536];
    ssize_t got = read(fd, buf, sizeof buf);
    if (got > 0) into.append(buf, static_cast<size_t>(got));
    // EAGAIN and EINTR mean only that nothing could be read now, so the stream still counts as
    // open.
    return got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR));
}

bool Child::pump(Clock::time_point until, const std::function<bool()>& done) {
    // done() is asked before the end of the output is looked at, so text in the very last bytes
    // still counts as success.
    while (!done()) {
        if (!out_open_ && !err_open_) return false;
        // A pipe closes once the input is written; a terminal stays, the output goes through it.
        if (!terminal_ && in_ >= 0 && pending_.empty() && close_input_) {
            close(in_);
            in_ = -1;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        const bool writing = in_ >= 0 && !pending_.empty();
        pollfd fds[3];
        int n = 0, out_at = -1, err_at = -1, in_at = -1;
        if (out_open_) {
            out_at = n;
            // A terminal is polled for reading and writing in one entry; in_at is pointed at it
            // below.
            fds[n++] = {out_, static_cast<short>(POLLIN | (terminal_ && writing ? POLLOUT : 0)), 0};
        }
        if (err_open_) {
            err_at = n;
            fds[n++] = {err_, POLLIN, 0};
        }
        if (writing && !terminal_) {
            in_at = n;
            fds[n++] = {in_, POLLOUT, 0};
        }
        if (terminal_ && writing) in_at = out_at;
        // A short wait at a time, so that a done() that watches more than the output is seen.
        if (poll(fds, n, static_cast<int>(std::min<long long>(left, 20))) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // POLLERR is included because the reader may be gone: the failing write then clears
        // pending_, and the loop stops polling for it.
        if (in_at >= 0 && (fds[in_at].revents & (POLLOUT | POLLERR))) write_pending();
        // A hang-up can arrive with data still unread, so only read_some decides when a stream has
        // ended.
        const short readable = POLLIN | POLLHUP | POLLERR;
        if (out_at >= 0 && (fds[out_at].revents & readable) && !read_some(out_, result_.out)) {
            out_open_ = false;
            // The terminal's descriptor is also in_ and is left for the destructor to close.
            if (!terminal_) {
                close(out_);
                out_ = -1;
            }
        }
        if (err_at >= 0 && (fds[err_at].revents & readable) && !read_some(err_, result_.err)) {
            err_open_ = false;
            close(err_);
            err_ = -1;
        }
    }
    return true;
}

bool Child::wait_for(const std::string& text, int timeout_ms) {
    // Searches the output from the start of the run, so text that came before this call matches at
    // once.
    return wait_until([&] { return result_.out.find(text) != std::string::npos; }, timeout_ms);
}

bool Child::wait_until(const std::function<bool()>& done, int timeout_ms) {
    return pump(std::min(deadline_, Clock::now() + std::chrono::milliseconds(timeout_ms)), done);
}

void Child::type(const std::string& bytes) {
    pending_ += bytes;
    write_pending();  // what does not fit now goes in while the test waits
}

termios Child::settings() const {
    termios t{};
    // If this fails, as it does on a pipe, the zeroed settings are returned.
    tcgetattr(out_, &t);
    return t;
}

RunResult Child::finish() {
    close_input_ = true;
    // The condition never holds, so this runs until both outputs have ended or the deadline has
    // passed.
    pump(deadline_, [] { return false; });
    int status = 0;
    pid_t ended = 0;
    // A child can close its outputs and go on running, so its exit is awaited separately, within
    // the same deadline.
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline_)
        usleep(1000);
    if (ended == 0) {
        result_.timed_out = true;
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    result_.status = exit_status(status);
    // The number may now be given to another process, so the destructor must not signal it.
    pid_ = -1;
    return result_;
}

RunResult run(const RunOptions& options) { return Child(options).finish(); }

RunResult run(const std::function<void()>& body, const RunOptions& options) { return Child(body, options).finish(); }

RunResult run_in(const ScratchDir& dir, const std::string& program, std::vector<std::string> args, int timeout_ms) {
    RunOptions o;
    o.program = program;
    o.args = std::move(args);
    o.cwd = dir.path();
    o.timeout_ms = timeout_ms;
    return run(o);
}

std::future<RunResult> run_in_background(RunOptions options) {
    // The thread owns its copy of the options. The future's destructor waits for the run, so a
    // discarded result makes the call block.
    return std::async(std::launch::async, [options = std::move(options)] { return run(options); });
}

ScratchDir::ScratchDir(bool with_font) {
    std::filesystem::path base = std::filesystem::path(TOLVAR_BUILD_DIR) / "scratch";
    std::filesystem::create_directories(base);
    std::string templ = (base / "run-XXXXXX").string();
    // mkdtemp replaces the X's in place and therefore needs a writable, zero-terminated buffer.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
    if (with_font && std::filesystem::exists(TOLVAR_FONT_FILE))
        std::filesystem::copy_file(TOLVAR_FONT_FILE, file("fixed6x8.fnt"));
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error code form doesn't throw when removal fails, which a destructor must not do.
    std::filesystem::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const { write_file(file(name), bytes); }
std::string ScratchDir::read(const std::string& name) const { return read_file(file(name)); }
bool ScratchDir::exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

void search_font_only_in(const ScratchDir& dir, RunOptions& options) {
    const std::filesystem::path bin = dir.file("bin");
    std::filesystem::create_directories(bin);
    const std::filesystem::path program = bin / std::filesystem::path(options.program).filename();
    if (!std::filesystem::exists(program)) {
        std::error_code linked;
        std::filesystem::create_hard_link(options.program, program, linked);
        // A hard link can't cross file systems, so a copy takes its place when linking fails.
        if (linked) std::filesystem::copy_file(options.program, program);
    }
    options.program = program.string();
    options.env["XDG_DATA_HOME"] = dir.file("data-home");
    options.env["XDG_DATA_DIRS"] = dir.file("data-a") + ":" + dir.file("data-b");
}

RunOptions scripted_grab(const ScratchDir& dir) {
    // The program is left for the caller to set, and steps.txt is only named here, not written.
    RunOptions o;
    o.args = {"pic.pix"};
    o.input = "1";
    o.cwd = dir.path();
    o.env = {{"TOLVAR_SCRIPT", dir.file("steps.txt")}};
    o.unset_env = {"DISPLAY", "TOLVAR_NOMOUSE"};
    return o;
}

std::string read_file(const std::string& path) {
    // A file that can't be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace support
