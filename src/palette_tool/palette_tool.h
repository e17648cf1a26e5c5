#pragma once
// tolvar-palette: one palette for the sheets of a game, so that their sprites can be on one
// screen together.
#include <bitset>
#include <string>
#include <vector>

namespace palette_tool {

constexpr int kExitDone = 0, kExitFailed = 1, kExitUsage = 2;

struct Options {
    std::vector<std::string> sheets;
    std::string output;
    std::string base;  // a palette whose reserved entries are kept
    std::bitset<256> reserved;
    int transparent = 0;
    int colors = 0;  // 0: as many as there are free entries
    bool exact = false;
};

// The command line; a usage error gives kExitUsage with its line in `problem`, --help and
// --version give done with the text to print in `said`.
enum class Parsed { run, said, usage };
Parsed parse_command_line(int argc, char** argv, Options& options, std::string& said, std::string& problem);

int run(const Options& options);

}  // namespace palette_tool
