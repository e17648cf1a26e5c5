#pragma once
// Running a piece of the test program that may end the process (the readers on bad input, the
// grabber through adios) in a child process, whose standard output and exit status come back to
// the test.
#include <functional>
#include <string>

namespace support {

struct ChildResult {
    int status = -1;   // exit status, -1 when killed; 99 when the body returned
    std::string out;   // what the child wrote to stdout
};

struct ChildOptions {
    // Fed to stdin, then stdin is closed; small inputs only, as they must fit the pipe.
    std::string input = {};
    // The child's working directory (empty: the test's own); it ends with 98 if it can't go there.
    std::string cwd = {};
};

// Runs body in a child with stdout captured; the child ends with status 99 should body return.
ChildResult run_in_child(const std::function<void()>& body, const ChildOptions& options = {});

}  // namespace support
