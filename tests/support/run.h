#pragma once
// Running the real binary in tests: arguments, standard input, environment and working directory
// in; exit status and everything it wrote out.
#include <future>
#include <map>
#include <string>
#include <vector>

namespace support {

struct RunResult {
    int status = -1;        // exit status, or 128 + signal number when killed by a signal
    bool timed_out = false;
    std::string out;        // stdout, byte for byte
    std::string err;        // stderr
};

struct RunOptions {
    std::vector<std::string> args;             // after the program name
    std::string input;                         // fed to stdin, then stdin is closed
    std::map<std::string, std::string> env;    // added to (or overriding) the test's environment
    std::vector<std::string> unset_env;        // removed from it (DISPLAY, say)
    std::string cwd;                           // empty: the test's own working directory
    std::vector<int> closed;                   // of 0, 1, 2: closed when the program starts
    int uid = -1;                              // >= 0: the program runs as this user
    int timeout_ms = 30000;
    std::string program = TOLVAR_BIN;
};

RunResult run(const RunOptions& options);

// The same on a thread of its own, for a test that drives the program's window meanwhile; get()
// waits for the end.
std::future<RunResult> run_in_background(RunOptions options);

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

// Makes the run find the font file only where the test puts it under dir: the program is linked
// into dir/bin (away from the font beside the built one), XDG_DATA_HOME is dir/data-home and
// XDG_DATA_DIRS dir/data-a:dir/data-b, so that a font installed on the machine is not found.
void search_font_only_in(const ScratchDir& dir, RunOptions& options);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace support
