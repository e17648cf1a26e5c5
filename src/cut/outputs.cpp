// What tolvar-cut writes beside the sprites, and how it names them.
#include <algorithm>
#include <cstdio>

#include "cut/cut.h"

namespace cut {

// Produces the texts that go with the sprites, the manifest and the make rule, along with the
// names they use. Nothing here opens or writes a file; each function returns a string.
// manifest_kind turns a path's ending into the kind that manifest_text takes, which leads either
// to JSON or to a list of constants built on identifier(). Each format has its own escaping, and a
// name must go through the one that fits. expand_pattern expects a pattern that pattern_problem
// has passed.
bool has_control_character(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7f; });
}

bool valid_utf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // 0xc0 and 0xc1 could only begin overlong forms and 0xf5 upwards only codes past the last
        // one, so they get length 0 like a stray continuation byte.
        const size_t length = lead < 0x80                   ? 1
                              : lead >= 0xc2 && lead < 0xe0 ? 2
                              : lead >= 0xe0 && lead < 0xf0 ? 3
                              : lead >= 0xf0 && lead < 0xf5 ? 4
                                                            : 0;
        // Makes sure the whole sequence lies inside the text before its later bytes are read.
        if (length == 0 || at + length > text.size()) return false;
        uint32_t code = length == 1 ? lead : lead & (0x7fu >> length);
        for (size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xc0) != 0x80) return false;
            code = code << 6 | (next & 0x3fu);
        }
        // Overlong forms, UTF-16 surrogates and what lies past U+10FFFF are no UTF-8.
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || (code >= 0xd800 && code < 0xe000) || code > 0x10ffff) return false;
        at += length;
    }
    return true;
}

std::string pattern_problem(const std::string& pattern) {
    if (pattern.find('/') != std::string::npos)
        return "--name: a pattern names files in the output folder, without '/'";
    if (has_control_character(pattern)) return "--name: a pattern names files without control characters";
    for (size_t at = 0; (at = pattern.find_first_of("{}", at)) != std::string::npos;) {
        const size_t end = pattern[at] == '{' ? pattern.find('}', at) : std::string::npos;
        if (end == std::string::npos) return "--name: a '" + std::string(1, pattern[at]) + "' without its pair";
        const std::string field = pattern.substr(at + 1, end - at - 1);
        // The size of 3 allows one digit only, and expand_pattern relies on that when it reads
        // field[2] as the width.
        const bool wide_n = field.size() == 3 && field.compare(0, 2, "n:") == 0 && field[2] >= '1' && field[2] <= '9';
        if (field != "n" && field != "row" && field != "col" && field != "base" && !wide_n)
            return "--name: {" + field + "} is none of {n}, {n:DIGITS}, {row}, {col}, {base}";
        // The search goes on after the closing brace, so "{n}-{col}" has each field checked in
        // turn.
        at = end + 1;
    }
    if (pattern == "." || pattern == "..") return "--name: not a file name";
    return "";
}

std::string expand_pattern(const std::string& pattern, long n, const Cell& cell, const std::string& base) {
    std::string name;
    for (size_t at = 0; at < pattern.size();) {
        if (pattern[at] != '{') {
            name += pattern[at++];
            continue;
        }
        const size_t end = pattern.find('}', at);
        const std::string field = pattern.substr(at + 1, end - at - 1);
        at = end + 1;
        if (field == "row")
            name += std::to_string(cell.row);
        else if (field == "col")
            name += std::to_string(cell.col);
        else if (field == "base")
            name += base;
        else {
            char digits[32];
            // Only "n" and "n:DIGIT" get this far: 42 becomes 042 for {n} and 00042 for {n:5}.
            // Longer numbers are not cut.
            snprintf(digits, sizeof digits, "%0*ld", field == "n" ? 3 : field[2] - '0', n);
            name += digits;
        }
    }
    return name;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// Returns "json", "h" or "inc", or an empty string for any other ending. Case counts, so "A.H" has
// no kind.
std::string manifest_kind(const std::string& path) {
    for (const char* kind : {"json", "h", "inc"}) {
        const std::string ending = std::string(".") + kind;
        // The path must be longer than the ending: a file called just ".h" has no kind.
        if (path.size() > ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
            return kind;
    }
    return "";
}

// Gives a name that C and assemblers take, in capitals: "hero-1" becomes HERO_1. It works byte by
// byte, so a two-byte UTF-8 letter becomes two underscores.
std::string identifier(const std::string& name) {
    std::string id;
    for (const char byte : name) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 'a' && c <= 'z')
            id += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            id += static_cast<char>(c);
        else
            id += '_';
    }
    // An empty name becomes "_" and "9a" becomes "_9A", since no identifier may be empty or begin
    // with a digit.
    if (id.empty() || (id[0] >= '0' && id[0] <= '9')) id.insert(0, "_");
    return id;
}

namespace {

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char byte : text) {
        // Through unsigned char, bytes from 0x80 up are not taken for control characters and go
        // out unchanged, so the result is valid UTF-8 only if the text was.
        const auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

struct Field {
    const char* name;
    int value;
};

// In the order the JSON lists them, and the order of the constants.
std::vector<Field> json_fields(const Sprite& s) {
    return {{"x", s.x},           {"y", s.y},           {"width", s.width},
            {"height", s.height}, {"trim_x", s.trim_x}, {"trim_y", s.trim_y}};
}
std::vector<Field> constant_fields(const Sprite& s) {
    return {{"width", s.width}, {"height", s.height}, {"x", s.x},
            {"y", s.y},         {"trim_x", s.trim_x}, {"trim_y", s.trim_y}};
}

std::string json(const Options& o, const std::vector<Sprite>& sprites) {
    std::string text = "{\n  \"picture\": " + json_string(o.picture) + ",\n  \"palette\": " +
                       (o.palette_file.empty() ? std::string("null") : json_string(o.palette_file)) +
                       ",\n  \"sprites\": [";
    for (size_t i = 0; i < sprites.size(); ++i) {
        const Sprite& s = sprites[i];
        // The comma goes in front of every entry but the first, because JSON allows none after the
        // last.
        text += std::string(i == 0 ? "\n" : ",\n") + "    {\"name\": " + json_string(s.name) +
                ", \"file\": " + json_string(s.file);
        for (const Field& f : json_fields(s))
            text += std::string(", \"") + f.name + "\": " + std::to_string(f.value);
        text += "}";
    }
    return text + (sprites.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

// The .h and .inc lists: one constant a line, NAME_FIELD.
std::string constants(const std::vector<Sprite>& sprites, const char* before, const char* between) {
    // The two strings around the name make the syntax: "#define " and " " give "#define HERO_WIDTH
    // 16", while "" and " equ " give "HERO_WIDTH equ 16".
    std::string text;
    for (const Sprite& s : sprites) {
        const std::string id = identifier(s.name);
        for (const Field& f : constant_fields(s)) {
            std::string field = f.name;
            for (char& c : field)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            text += before + id + "_" + field + between + std::to_string(f.value) + "\n";
        }
    }
    return text;
}

}  // namespace

std::string manifest_text(const std::string& kind, const std::string& manifest_path, const Options& o,
                          const std::vector<Sprite>& sprites) {
    if (kind == "json") return json(o, sprites);
    // The picture's name in a comment, its bytes as they are but for the ones that would end it.
    std::string picture;
    // A newline in the picture's name would end the ';' comment of an .inc and leave the rest as
    // code, so control characters become '?'.
    for (const char byte : o.picture)
        picture += (byte >= 0 && byte < 0x20) || byte == 0x7f ? '?' : byte;
    if (kind == "inc") return "; sprites cut from " + picture + " by tolvar-cut\n" + constants(sprites, "", " equ ");
    // With no '/' in the path, rfind gives npos and adding 1 wraps to 0, which takes the whole
    // path. "out/hero.h" gives HERO_H.
    std::string guard = identifier(manifest_path.substr(manifest_path.rfind('/') + 1));
    // C reserves names that begin with an underscore and a capital, so "_a.h" gets SPRITES_A_H
    // instead of _A_H.
    if (guard[0] == '_') guard.insert(0, "SPRITES");
    for (size_t at; (at = picture.find("*/")) != std::string::npos;)
        picture.replace(at, 2, "*_/");
    return "/* sprites cut from " + picture + " by tolvar-cut */\n#ifndef " + guard + "\n#define " + guard + "\n\n" +
           constants(sprites, "#define ", " ") + "\n#endif\n";
}

namespace {
// A name as GNU make reads it in a rule: a blank, '#' and ':' (and '%' among the targets, where it
// would make a pattern) after a backslash, '$' doubled; a backslash stands for itself but before
// those and at the name's end, where make would read a run of them as escapes: there it is doubled.
std::string make_word(const std::string& path, bool target) {
    const auto special = [&](char c) { return c == ' ' || c == '\t' || c == '#' || c == ':' || (target && c == '%'); };
    std::string out;
    for (size_t at = 0; at < path.size(); ++at) {
        const char c = path[at];
        if (c == '\\') {
            // Takes the whole run of backslashes at once, because what follows the run decides for
            // all of it. A backslash before a blank is doubled and the blank then gets its own,
            // three in all; in "a\b" the single one stays.
            const size_t after = std::min(path.find_first_not_of('\\', at), path.size());
            const bool escaping = after == path.size() || special(path[after]);
            out.append((after - at) * (escaping ? 2 : 1), '\\');
            // The loop's ++at then lands on the first character after the run.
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

// Makes one rule with every output as a target and every input as a prerequisite, each name after
// the first on a line of its own, joined by a backslash and a newline.
std::string depfile_text(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    std::string text;
    for (const std::string& out : outputs)
        text += (text.empty() ? "" : " \\\n ") + make_word(out, true);
    text += ":";
    for (const std::string& in : inputs)
        text += " \\\n " + make_word(in, false);
    return text + "\n";
}

}  // namespace cut
