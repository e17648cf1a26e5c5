#pragma once
// Running a child process in tests: the real binary, or a piece of the test program in a forked
// copy of it, for what only shows across a process boundary or may end the process (stdout as
// the program translates it, the exit status of an orderly end, the readers on bad input, the
// grabber through adios, a terminal set raw and restored). Standard input, environment, working
// directory, user and a terminal in; exit status and everything it wrote out.
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace support {

struct RunResult {
    int status = -1;         // exit status, or 128 + signal number when killed by a signal
    bool timed_out = false;  // killed at the time-out
    std::string out;         // stdout, byte for byte; on a terminal, everything the terminal showed
    std::string err;         // stderr (on a terminal it is in out)
};

// Every member has its default written out, so that designated initializers may leave any out.
struct RunOptions {
    std::vector<std::string> args = {};           // the binary's, after the program name
    std::string input = {};                       // fed to stdin, then stdin is closed; on a terminal, typed
    std::map<std::string, std::string> env = {};  // added to (or overriding) the test's environment
    std::vector<std::string> unset_env = {};      // removed from it (DISPLAY, say)
    std::string cwd = {};                         // empty: the test's own working directory
    std::vector<int> closed = {};                 // of 0, 1, 2: closed when the child starts
    int stdout_fd = -1;                           // >= 0: the child's stdout is this descriptor, not captured
    int uid = -1;                                 // >= 0: the child runs as this user (and group)
    bool terminal = false;                        // stdin, stdout and stderr are one pseudo-terminal
    int timeout_ms = 30000;                       // from the start; then the child is killed
    std::string program = TOLVAR_BIN;             // the binary
};

// The binary gets the standard descriptors only. The child ends with 126 when it can't go to cwd,
// 125 when it can't become uid, 127 when the binary can't be started, and 99 when a test body
// returns instead of ending the process (after flushing stdout), so that a test tells it from
// the program's own end.

// Runs the binary to its end.
RunResult run(const RunOptions& options);
// Runs body in a forked child to its end; options.program and args are not used.
RunResult run(const std::function<void()>& body, const RunOptions& options = {});

// The binary on a thread of its own, for a test that drives the program's window meanwhile; get()
// waits for the end.
std::future<RunResult> run_in_background(RunOptions options);

// A child that runs while the test talks with it: what it shows so far, keys typed to it.
// run() is a Child finished at once.
class Child {
public:
    explicit Child(const RunOptions& options);
    Child(const std::function<void()>& body, const RunOptions& options = {});
    ~Child();  // kills the child if it still runs
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads until `text` has been shown (true), or until the output ends or the time-out passes
    // (false).
    bool wait_for(const std::string& text, int timeout_ms = 10000);
    // The same until done() holds.
    bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000);
    void type(const std::string& bytes);
    // stdout so far; on a terminal, everything it showed.
    const std::string& out() const { return result_.out; }
    pid_t pid() const { return pid_; }  // -1 once finished
    // On a terminal: its settings, as the child has set them or left them at its end.
    termios settings() const;
    // Closes stdin (not a terminal), reads the rest of the output and waits for the end, killing
    // the child when options.timeout_ms have passed since the start.
    RunResult finish();

private:
    void start(const std::function<void()>& body, const RunOptions& options);
    // Moves input and output until done() holds (true), the output has ended or the time limit.
    bool pump(std::chrono::steady_clock::time_point until, const std::function<bool()>& done);
    void write_pending();

    pid_t pid_ = -1;
    bool terminal_ = false;
    int in_ = -1, out_ = -1, err_ = -1;  // on a terminal, in_ and out_ are its master side
    bool out_open_ = false, err_open_ = false, close_input_ = false;
    std::string pending_;  // input not written yet
    std::chrono::steady_clock::time_point deadline_;
    RunResult result_;
};

// A fresh empty directory under the build tree, removed by the destructor.
class ScratchDir {
public:
    explicit ScratchDir(bool with_font = true);  // copies fixed6x8.fnt in when asked
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string path_;
};

// One of the programs of the build run in dir with these arguments (a companion, say).
RunResult run_in(const ScratchDir& dir, const std::string& program, std::vector<std::string> args,
                 int timeout_ms = 30000);

// Makes the run find the font file only where the test puts it under dir: the program is linked
// into dir/bin (away from the font beside the built one), XDG_DATA_HOME is dir/data-home and
// XDG_DATA_DIRS dir/data-a:dir/data-b, so that a font installed on the machine is not found.
void search_font_only_in(const ScratchDir& dir, RunOptions& options);

// The grabber in dir, headless, as the grab tests run it: on dir/pic.pix, the mode menu answered
// with 1 (320 x 200), its steps from dir/steps.txt, with no display to find and the mouse on.
RunOptions scripted_grab(const ScratchDir& dir);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace support
