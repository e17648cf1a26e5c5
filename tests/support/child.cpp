/*
 * Forks with a pipe each way: the parent writes the input, drains the output to its end, then
 * reaps the child and turns its wait status into the result.
 */
#include "support/child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace support {

ChildResult run_in_child(const std::function<void()>& body, const ChildOptions& options) {
    // Text still buffered here would be copied by fork and turn up in the captured output.
    std::fflush(stdout);
    int out_pipe[2], in_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(in_pipe[0], 0);
        close(out_pipe[0]);
        close(out_pipe[1]);
        close(in_pipe[0]);
        close(in_pipe[1]);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(98);
        body();
        // _exit doesn't flush stdio, so body's last output would be lost.
        std::fflush(stdout);
        _exit(99);
    }
    // While the parent held this end open, read would never report end of file.
    close(out_pipe[1]);
    close(in_pipe[0]);
    // Writing all of a small input first cannot block: it fits the pipe.
    if (!options.input.empty() && write(in_pipe[1], options.input.data(), options.input.size()) < 0) std::abort();
    close(in_pipe[1]);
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

}  // namespace support
