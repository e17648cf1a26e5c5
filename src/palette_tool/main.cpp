// tolvar-palette: one palette from the colours of several sheets.
#include <cstdio>
#include <new>

#include "palette_tool/palette_tool.h"

// The command line decides where text goes: help and version to standard output, a usage error to
// standard error, and only a parsed run goes on to read files.
int main(int argc, char** argv) {
    palette_tool::Options options;
    std::string said, problem;
    switch (palette_tool::parse_command_line(argc, argv, options, said, problem)) {
        case palette_tool::Parsed::said:
            fputs(said.c_str(), stdout);
            // Standard output is buffered, so a full disk may show only at the flush; its result
            // therefore sets the exit status.
            return fflush(stdout) == 0 ? palette_tool::kExitDone : palette_tool::kExitFailed;
        case palette_tool::Parsed::usage:
            fprintf(stderr, "tolvar-palette: %s\nTry 'tolvar-palette --help'.\n", problem.c_str());
            return palette_tool::kExitUsage;
        case palette_tool::Parsed::run: break;
    }
    try {
        return palette_tool::run(options);
    } catch (const std::bad_alloc&) {
        fputs("tolvar-palette: out of memory\n", stderr);
        return palette_tool::kExitFailed;
    }
}
