// How tolvar-cut names its sprites, and what a name may hold.
#include <algorithm>
#include <cstdio>

#include "cut/cut.h"

namespace cut {

// Judges and builds the file names of a cut. A --name pattern goes through pattern_problem first,
// which returns the message to show or an empty string; expand_pattern then walks the same braces
// and relies on that check having passed. Pattern and plain-name checks share one test for control
// characters, while valid_utf8 decodes its text byte by byte.
bool has_control_character(const std::string& text) {
    // Where char is signed, bytes from 0x80 up are negative; without c >= 0 every UTF-8 letter
    // beyond ASCII would count as a control character.
    return std::any_of(text.begin(), text.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7f; });
}

bool valid_utf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80                   ? 1
                              : lead >= 0xc2 && lead < 0xe0 ? 2
                              : lead >= 0xe0 && lead < 0xf0 ? 3
                              : lead >= 0xf0 && lead < 0xf5 ? 4
                                                            : 0;
        if (length == 0 || at + length > text.size()) return false;
        // The mask keeps the lead byte's payload bits: 0x1f for two bytes, 0x0f for three, 0x07
        // for four. So 0xc3 0xa9 gives 3, then 3 << 6 | 0x29 = 0xe9.
        uint32_t code = length == 1 ? lead : lead & (0x7fu >> length);
        for (size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xc0) != 0x80) return false;
            code = code << 6 | (next & 0x3fu);
        }
        // Overlong forms, UTF-16 surrogates and what lies past U+10FFFF are no UTF-8.
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // kLeast is indexed by length: 0xe0 0x80 0x80 decodes to 0, below the 0x800 that needs
        // three bytes, and is refused.
        if (code < kLeast[length] || (code >= 0xd800 && code < 0xe000) || code > 0x10ffff) return false;
        at += length;
    }
    return true;
}

bool plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           !has_control_character(name);
}

std::string pattern_problem(const std::string& pattern) {
    if (pattern.find('/') != std::string::npos)
        return "--name: a pattern names files in the output folder, without '/'";
    if (has_control_character(pattern)) return "--name: a pattern names files without control characters";
    for (size_t at = 0; (at = pattern.find_first_of("{}", at)) != std::string::npos;) {
        // A '}' met here has no '{' before it, so it takes the same error as a '{' that is never
        // closed.
        const size_t end = pattern[at] == '{' ? pattern.find('}', at) : std::string::npos;
        if (end == std::string::npos) return "--name: a '" + std::string(1, pattern[at]) + "' without its pair";
        const std::string field = pattern.substr(at + 1, end - at - 1);
        const std::string what = field.substr(0, field.find(':'));
        // Exactly a colon and one digit from 1 to 9 may follow: {n:5} passes, {n:}, {n:0} and
        // {n:12} do not.
        const bool widened = field.size() == what.size() + 2 && field[what.size() + 1] >= '1' &&
                             field[what.size() + 1] <= '9' &&
                             (what == "n" || what == "row" || what == "col" || what == "frame");
        if (field != "n" && field != "row" && field != "col" && field != "base" && field != "anim" &&
            field != "frame" && !widened)
            return "--name: {" + field +
                   "} is none of {n}, {row}, {col}, {frame} (each also as {n:DIGITS}), {base}, {anim}";
        at = end + 1;
    }
    if (pattern == "." || pattern == "..") return "--name: not a file name";
    return "";
}

// The pattern must have passed pattern_problem: a '{' without its '}' is not handled here, and an
// unknown field would print as the frame.
std::string expand_pattern(const std::string& pattern, long n, const Cell& cell, const std::string& base,
                           const std::string& anim, long frame) {
    std::string name;
    for (size_t at = 0; at < pattern.size();) {
        if (pattern[at] != '{') {
            name += pattern[at++];
            continue;
        }
        const size_t end = pattern.find('}', at);
        const std::string field = pattern.substr(at + 1, end - at - 1);
        at = end + 1;
        if (field == "base") {
            name += base;
        } else if (field == "anim") {
            name += anim;
        } else {
            // A number: {n} zero-padded to 3 digits, the others as they are, each to N with :N.
            const std::string what = field.substr(0, field.find(':'));
            // The width is a minimum: n = 7 gives 007 for {n} and 00007 for {n:5}, while n = 1234
            // stays 1234.
            const int width = field.size() > what.size() ? field.back() - '0' : what == "n" ? 3 : 1;
            const long value = what == "n" ? n : what == "row" ? cell.row : what == "col" ? cell.col : frame;
            char digits[32];
            snprintf(digits, sizeof digits, "%0*ld", width, value);
            name += digits;
        }
    }
    return name;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A dot in first place is kept, so "a/hero.walk.png" gives "hero.walk" but ".hero" stays
    // whole.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace cut
