// tolvar-cut: a sprite sheet into planar sprite files, in one command.
#include <cstdio>
#include <new>

#include "cut/cut.h"

int main(int argc, char** argv) {
    cut::Options options;
    std::string said, problem;
    switch (cut::parse_command_line(argc, argv, options, said, problem)) {
        case cut::Parsed::said:
            fputs(said.c_str(), stdout);
            return fflush(stdout) == 0 ? cut::kExitDone : cut::kExitFailed;
        case cut::Parsed::usage:
            fprintf(stderr, "tolvar-cut: %s\nTry 'tolvar-cut --help'.\n", problem.c_str());
            return cut::kExitUsage;
        case cut::Parsed::run: break;
    }
    try {
        return cut::run(options);
    } catch (const std::bad_alloc&) {
        // A huge grid of cells, say; what was written is whole, since each file appears whole.
        fputs("tolvar-cut: out of memory\n", stderr);
        return cut::kExitFailed;
    }
}
