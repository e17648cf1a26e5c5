// The make rule of a cut: every output on every file read, in words GNU make reads as written.
#include <algorithm>
#include <array>

#include "cut/cut.h"
#include "platform/host/names.h"

namespace cut {

namespace {

// The targets that make takes for instructions to itself, not for files.
constexpr std::array<const char*, 17> kSpecialTargets = {".PHONY",
                                                         ".SUFFIXES",
                                                         ".DEFAULT",
                                                         ".PRECIOUS",
                                                         ".INTERMEDIATE",
                                                         ".NOTINTERMEDIATE",
                                                         ".SECONDARY",
                                                         ".SECONDEXPANSION",
                                                         ".DELETE_ON_ERROR",
                                                         ".IGNORE",
                                                         ".LOW_RESOLUTION_TIME",
                                                         ".SILENT",
                                                         ".EXPORT_ALL_VARIABLES",
                                                         ".NOTPARALLEL",
                                                         ".ONESHELL",
                                                         ".POSIX",
                                                         ".WAIT"};

// A name as GNU make reads it in a rule: a blank, '#' and ':' (and '%' among the targets, where
// it would make a pattern; '|' among the prerequisites, where it would start the order-only ones)
// after a backslash, and the wildcards '*', '?' and '[', which make would expand, too; '$'
// doubled. A backslash stands for itself but before those and at the name's end, where make would
// read a run of them as escapes: there it is doubled.
std::string make_word(const std::string& path, bool target) {
    const auto special = [&](char c) {
        return c == ' ' || c == '\t' || c == '#' || c == ':' || c == '*' || c == '?' || c == '[' ||
               (target && c == '%') || (!target && c == '|');
    };
    std::string out;
    for (size_t at = 0; at < path.size(); ++at) {
        const char c = path[at];
        if (c == '\\') {
            const size_t after = std::min(path.find_first_not_of('\\', at), path.size());
            const bool escaping = after == path.size() || special(path[after]);
            out.append((after - at) * (escaping ? 2 : 1), '\\');
            at = after - 1;
        } else if (c == '$') {
            out += "$$";
        } else {
            if (special(c)) out += '\\';
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string make_problem(const std::string& path) {
    for (const char c : path)
        if (c != '\t' && ((c >= 0 && c < 0x20) || c == 0x7f)) return "make can't read a control character in a name";
    if (path.find('=') != std::string::npos) return "make would read its '=' as a variable being set";
    if (path.find(';') != std::string::npos) return "make would read its ';' as the start of a recipe";
    if (!path.empty() && path[0] == '~') return "make would read its leading '~' as a home folder";
    const size_t open = path.find('(');
    if (open != std::string::npos && open > 0 && path.back() == ')')
        return "make would read NAME(MEMBER) as a member of an archive";
    if (std::find_if(kSpecialTargets.begin(), kSpecialTargets.end(), [&](const char* t) { return path == t; }) !=
        kSpecialTargets.end())
        return "make would read it as its own " + path;
    return "";
}

std::string depfile_text(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                         const std::string& primary) {
    std::string text;
    for (const std::string& out : outputs)
        text += (text.empty() ? "" : " \\\n ") + make_word(out, true);
    text += ":";
    for (const std::string& in : inputs)
        text += " \\\n " + make_word(in, false);
    text += "\n";
    // The rule's recipe makes `primary`; a missing output makes it old, so the cut is made again.
    if (primary.empty() || outputs.size() < 2) return text;
    text += "\n" + make_word(primary, true) + ":";
    for (const std::string& out : outputs)
        if (out != primary) text += " \\\n " + make_word(out, false);
    return text + "\n";
}

}  // namespace cut
