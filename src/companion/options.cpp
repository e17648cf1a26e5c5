/*
 * Turns one table of option rows into both getopt_long's array and the --help text, so the two
 * can't disagree.
 */
#include "companion/options.h"

namespace companion {

std::vector<option> getopt_table(std::span<const OptionRow> rows) {
    std::vector<option> table;
    // The name pointers are borrowed, so the rows' strings must outlive the table. With a null
    // flag, getopt_long returns row.id.
    for (const OptionRow& row : rows)
        table.push_back({row.name,
                         row.value == nullptr  ? no_argument
                         : row.value[0] == '[' ? optional_argument
                                               : required_argument,
                         nullptr, row.id});
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

std::string option_lines(std::span<const OptionRow> rows) {
    std::string text;
    for (const OptionRow& row : rows) {
        std::string left = "  ";
        // Four spaces take the place of "-o, ", keeping the long names aligned.
        left += row.id < 256 ? std::string("-") + static_cast<char>(row.id) + ", " : "    ";
        left += std::string("--") + row.name;
        // An optional value ("[=mirrored]") follows the name without a space.
        if (row.value != nullptr) left += std::string(row.value[0] == '[' ? "" : " ") + row.value;
        if (left.size() < 28)
            left.resize(28, ' ');
        else
            left += "  ";
        text += left + row.help + "\n";
    }
    return text;
}

std::string counted(long n) {
    std::string digits = std::to_string(n);
    // Working from the right keeps the remaining positions valid: 1234567 becomes 1234,567, then
    // 1,234,567.
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

}  // namespace companion
