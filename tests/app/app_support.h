#pragma once
// Helpers for the grabber's tests: the grabber ends the process through adios, so its routines
// run in a child process whose standard output and exit status come back to the test.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace app_test {

struct ChildResult {
    int status = -1;   // exit status, -1 when killed; 99 when the body returned
    std::string out;   // the child's standard output
};

// Runs body in a child process, in directory cwd, with its standard output captured.
inline ChildResult run_in_child(const std::string& cwd, const std::function<void()>& body) {
    std::fflush(stdout);
    int out_pipe[2];
    if (pipe(out_pipe) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        close(out_pipe[0]);
        close(out_pipe[1]);
        if (chdir(cwd.c_str()) != 0) _exit(98);
        body();
        std::fflush(stdout);
        _exit(99);
    }
    close(out_pipe[1]);
    ChildResult result;
    char buf[4096];
    ssize_t got;
    while ((got = read(out_pipe[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(got));
    close(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace app_test
