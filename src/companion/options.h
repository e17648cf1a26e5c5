#pragma once
// The long options of tolvar-cut and tolvar-palette, held in one table from which both getopt's
// table and the lines of --help are made.
#include <getopt.h>

#include <span>
#include <string>
#include <vector>

namespace companion {

struct OptionRow {
    const char* name;
    int id;             // getopt's value; below 256, the option's letter as well
    const char* value;  // nullptr: takes none; "[=...]": may take one
    const char* help;
};

// getopt_long's table: the rows, then the row of zeros that ends it.
std::vector<option> getopt_table(std::span<const OptionRow> rows);

// The options' lines of --help, one a row: "-o, --output DIR" (the letter where there is one),
// the help beside it from column 28.
std::string option_lines(std::span<const OptionRow> rows);

// A count with its thousands marked: 65,536.
std::string counted(long n);

}  // namespace companion
