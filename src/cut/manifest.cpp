// The manifests: the sprites listed as JSON, as a C header and as an assembler include that a game
// compiles as they are (every name under one prefix, a table of the sprites, the animations, and
// with --embed the sprites' bytes themselves).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cut/cut.h"
#include "platform/host/files.h"
#include "platform/host/names.h"

namespace cut {

// Compares the text from the last dot on, lower-cased, with the three known endings and returns
// the kind without its dot, so "SPRITES.INC" gives "inc". No dot or any other ending gives an
// empty string.
std::string manifest_kind(const std::string& path) {
    // In either case: a DOS program's files are named in capitals (SPRITES.INC).
    std::string ending = path.substr(path.rfind('.') == std::string::npos ? path.size() : path.rfind('.'));
    // Plain ASCII arithmetic, so the result doesn't depend on the locale as tolower's would.
    for (char& c : ending)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // The size test turns away a path that is nothing but an ending: ".h" alone has no kind, "a.h"
    // has.
    for (const char* kind : {"json", "h", "inc"})
        if (ending == std::string(".") + kind && path.size() > ending.size()) return kind;
    return "";
}

// Maps byte by byte, so a letter of two bytes in UTF-8 becomes two underscores. Different names
// can meet in one identifier ("walk-1" and "walk_1" are both WALK_1); constants_problem looks for
// such clashes before they reach a compiler.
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
    // C takes no identifier that starts with a digit, so "8ball" becomes _8BALL. This also means
    // the result is never empty, and callers read id[0] without a check.
    if (id.empty() || (id[0] >= '0' && id[0] <= '9')) id.insert(0, "_");
    return id;
}

// A leading underscore gets a word before it, so a base name "8ball" gives SPRITES_8BALL. The
// header, the include, the constants and files_named_by all derive their names from this one
// result; a change here also changes which lines of older includes are recognised.
std::string manifest_prefix(const std::string& manifest_path) {
    std::string id = identifier(base_name(manifest_path));
    if (id[0] == '_') id.insert(0, "SPRITES");
    return id;
}

namespace {

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20 || c == 0x7f) {
            // Six characters and the ending 0 fit in the eight.
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

// A C string literal of the bytes: a backslash, a quote and '?' (trigraphs, in C89) escaped, and
// every byte that is not printable ASCII in octal.
std::string c_string(const std::string& text) {
    std::string out = "\"";
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\' || c == '?') {
            out += '\\', out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            // Three digits at all times, because C reads up to three: byte 1 before the character
            // '2' is written \0012, where a shorter \12 would read as a single byte.
            // c_literal_bytes relies on the same limit.
            char octal[8];
            snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The bytes of a name for db: quoted where they can be, as numbers where not, and the 0 that ends it.
std::string db_string(const std::string& text) {
    // `quoted` gathers a run of printable characters until a byte that can't be quoted, or the
    // end, flushes it as one item. The name it's comes out as 'it', 39, 's', 0 and an empty name
    // as a lone 0. db_bytes reads this form back.
    std::string out, quoted;
    const auto flush = [&] {
        if (!quoted.empty()) out += (out.empty() ? "'" : ", '") + quoted + "'";
        quoted.clear();
    };
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 0x20 && c < 0x7f && c != '\'') {
            quoted += static_cast<char>(c);
        } else {
            // The run so far must go out before the number, or the bytes would change their order.
            flush();
            out += (out.empty() ? "" : ", ") + std::to_string(c);
        }
    }
    flush();
    return out + (out.empty() ? "0" : ", 0");
}

// A path as the manifest names it: relative to the manifest's folder.
std::string relative_to_manifest(const std::string& path, const std::string& manifest_path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The paths are compared as text after being made absolute, so symbolic links are not
    // followed. For a manifest out/s.json, out/a/b.spr becomes a/b.spr and art/p.png becomes
    // ../art/p.png.
    const fs::path base = fs::absolute(fs::path(manifest_path), error).parent_path().lexically_normal();
    const fs::path target = fs::absolute(fs::path(path), error).lexically_normal();
    const fs::path relative = target.lexically_relative(base);
    // An empty result means that no relative path exists, as between two drives on Windows; the
    // path is then listed as it was given.
    return error || relative.empty() ? path : relative.string();
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
std::string own_name(const std::string& file) { return file.substr(file.rfind('/') + 1); }

struct Field {
    const char* name;
    long value;
};

// In the order the JSON lists them, and the order of the constants.
std::vector<Field> json_fields(const Sprite& s) {
    // The names here are the JSON keys themselves, so renaming one changes the format for whoever
    // reads it.
    return {{"x", s.x},           {"y", s.y},           {"width", s.width},
            {"height", s.height}, {"trim_x", s.trim_x}, {"trim_y", s.trim_y}};
}
std::vector<Field> constant_fields(const Sprite& s) {
    // Each name becomes the end of a constant, after the prefix and the sprite's identifier, as in
    // HERO_WALK_WIDTH.
    return {{"WIDTH", s.width}, {"HEIGHT", s.height}, {"X", s.x},
            {"Y", s.y},         {"TRIM_X", s.trim_x}, {"TRIM_Y", s.trim_y}};
}

// Builds the text by hand, which keeps the keys in a fixed order. Every path is put relative to
// the manifest's folder, and files_named_by reads the "file" of each sprite back in that form.
std::string json(const ManifestInput& m) {
    const Options& o = *m.options;
    const auto path = [&](const std::string& p) { return json_string(relative_to_manifest(p, m.path)); };
    // Without a grid the cell size is null here, while the constants of the header and the include
    // say 0.
    const auto number_or_null = [](bool known, long v) { return known ? std::to_string(v) : std::string("null"); };
    // The palette of the sprites' indices: the one written, else the one they were matched to.
    const std::string& palette = !o.palette_file.empty() ? o.palette_file : !o.remap.empty() ? o.remap : o.palette_from;
    std::string text = "{\n  \"picture\": " + path(o.picture) +
                       ",\n  \"palette\": " + (palette.empty() ? std::string("null") : path(palette)) +
                       ",\n  \"picture_width\": " + std::to_string(m.picture_width) +
                       ",\n  \"picture_height\": " + std::to_string(m.picture_height) +
                       ",\n  \"cell_width\": " + number_or_null(o.grid, o.cell_width) +
                       ",\n  \"cell_height\": " + number_or_null(o.grid, o.cell_height) +
                       ",\n  \"transparent\": " + std::to_string(o.transparent) + ",\n  \"sprites\": [";
    for (size_t i = 0; i < m.sprites.size(); ++i) {
        const Sprite& s = m.sprites[i];
        // The separator goes before each item but the first, so no comma is left at the end, which
        // JSON forbids.
        text += std::string(i == 0 ? "\n" : ",\n") + "    {\"name\": " + json_string(s.name) +
                ", \"file\": " + path(s.file);
        for (const Field& f : json_fields(s))
            text += std::string(", \"") + f.name + "\": " + std::to_string(f.value);
        text += ", \"cell\": [" + std::to_string(s.cell.x) + ", " + std::to_string(s.cell.y) + ", " +
                std::to_string(s.cell.width) + ", " + std::to_string(s.cell.height) + "]";
        // A sprite with its own file lists its own index, so a reader can always follow "alias":
        // sprite 3 with no alias writes 3, and sprite 5 that shares the file of sprite 3 writes 3
        // as well.
        text += ", \"alias\": " + std::to_string(s.alias < 0 ? static_cast<long>(i) : s.alias) +
                ", \"mirrored\": " + (s.mirrored ? "true" : "false") + "}";
    }
    text += m.sprites.empty() ? "],\n  \"animations\": [" : "\n  ],\n  \"animations\": [";
    for (size_t i = 0; i < m.animations.size(); ++i) {
        const ManifestAnimation& a = m.animations[i];
        text += std::string(i == 0 ? "\n" : ",\n") + "    {\"name\": " + json_string(a.name) + ", \"frames\": [";
        for (size_t f = 0; f < a.frames.size(); ++f)
            text += (f == 0 ? "" : ", ") + std::to_string(a.frames[f]);
        text += "], \"ms\": " + std::to_string(a.ms) + "}";
    }
    return text + (m.animations.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

// The picture's name in a comment, its bytes as they are but for the ones that would end it (a
// line break in either; in a block comment a '*' and a '/' side by side, which would end it or,
// under -Wcomment, open another).
std::string comment_safe(const std::string& text, bool block) {
    std::string out;
    for (const char byte : text) {
        const char c = (byte >= 0 && byte < 0x20) || byte == 0x7f ? '?' : byte;
        if (block && !out.empty() && ((out.back() == '*' && c == '/') || (out.back() == '/' && c == '*'))) out += '_';
        out += c;
    }
    return out;
}

// Each sprite's own bytes once, by the index of the first sprite of them (an alias has none).
std::vector<size_t> owners(const ManifestInput& m) {
    std::vector<size_t> own;
    for (size_t i = 0; i < m.sprites.size(); ++i)
        if (m.sprites[i].alias < 0) own.push_back(i);
    return own;
}

// Takes one step only: an alias has to point at a sprite that has its own bytes. One that pointed
// at another alias would lead to a data array that owners doesn't list and nobody defines.
size_t owner_of(const ManifestInput& m, size_t i) {
    return m.sprites[i].alias < 0 ? i : static_cast<size_t>(m.sprites[i].alias);
}

// Writes twenty numbers a row, so 45 bytes make rows of 20, 20 and 5. With an empty `before` the
// rows form one C initializer, joined by commas; with "db " each row is a statement of its own and
// ends without one.
std::string byte_list(const std::vector<uint8_t>& bytes, const char* indent, const char* before) {
    std::string text;
    for (size_t at = 0; at < bytes.size(); at += 20) {
        text += std::string(indent) + before;
        for (size_t i = at; i < std::min(bytes.size(), at + 20); ++i)
            text += (i == at ? "" : ", ") + std::to_string(bytes[i]);
        text += before[0] == '\0' ? (at + 20 < bytes.size() ? ",\n" : "\n") : "\n";
    }
    return text;
}

// Collects the text in three parts: constants and struct types first, then `declared` with the
// extern lines, then `defined` with the same arrays and their contents. Macros carry the prefix in
// capitals, types and arrays the same prefix in small letters.
std::string header(const ManifestInput& m) {
    const Options& o = *m.options;
    const std::string prefix = manifest_prefix(m.path), low = lower(prefix);
    // Made of the whole file name with its ending, so hero.h is guarded by HERO_H.
    // manifest_constants builds the guard in the same way, and the two must stay equal for the
    // loop below to leave it out.
    std::string guard = identifier(own_name(m.path));
    if (guard[0] == '_') guard.insert(0, "SPRITES");
    std::string text = "/* sprites cut from " + comment_safe(o.picture, true) + " by tolvar-cut */\n#ifndef " + guard +
                       "\n#define " + guard + "\n\n";
    // The guard is already defined above, and giving it a value here would be a conflicting
    // redefinition. The reserved names are left for the game to define: if the header set
    // PREFIX_DEFINE itself, every source file that includes it would define the arrays.
    for (const Constant& c : manifest_constants(m))
        if (c.name != guard && c.sprite != kReservedName)
            text += "#define " + c.name + " " + std::to_string(c.value) + "\n";
    const bool embed = o.embed;
    text +=
        "\n/* A sprite: its file (its own name, as a program opens it in its folder), its size, its corner in\n"
        "   the picture, its offset in its cell, the sprite whose file it is (itself when its own) and\n"
        "   whether it is that one's left-right mirror" +
        std::string(embed ? ", and the file's bytes" : "") + ". */\nstruct " + low +
        "_sprite {\n    const char *file;\n    unsigned int width, height;\n    int x, y, trim_x, trim_y;\n"
        "    int alias, mirrored;\n" +
        (embed ? "    const unsigned char *data;\n" : "") +
        "};\n\n/* An animation: its name, its frames (indices into the table of sprites), how many, and the\n"
        "   time each is shown in milliseconds. */\nstruct " +
        low + "_animation {\n    const char *name;\n    const int *frames;\n    int count, ms;\n};\n\n";
    // Declared everywhere, defined once: where PREFIX_DEFINE is defined before the include.
    std::string declared, defined;
    // An alias names its owner's array, so shared bytes are stored once.
    const auto data_name = [&](size_t i) { return low + "_data_" + std::to_string(owner_of(m, i)); };
    if (embed)
        for (size_t i : owners(m)) {
            const std::vector<uint8_t> bytes = m.bytes(m.sprites[i]);
            // One string serves both the extern line and the definition, so type and size can't
            // drift apart.
            const std::string array = "const unsigned char " + data_name(i) + "[" + std::to_string(bytes.size()) + "]";
            declared += "extern " + array + ";\n";
            // This only puts a remark above the array; the array is written all the same.
            if (bytes.size() > 65535)
                defined += "/* " + std::to_string(bytes.size()) +
                           " bytes: more than the 64 KB segment that a 16-bit near data model holds */\n";
            defined += array + " = {\n" + byte_list(bytes, "    ", "") + "};\n";
        }
    // C has no arrays of length zero, so a cut without sprites gets no table, and PREFIX_COUNT is
    // 0.
    if (!m.sprites.empty()) {
        const std::string table = "const struct " + low + "_sprite " + low + "_sprites[" + prefix + "_COUNT]";
        declared += "extern " + table + ";\n";
        defined += table + " = {\n";
        for (size_t i = 0; i < m.sprites.size(); ++i) {
            const Sprite& s = m.sprites[i];
            // The values have to follow the order of the struct's members above: file, width,
            // height, x, y, trim_x, trim_y, alias, mirrored and, with the bytes embedded, data.
            defined += "    {" + c_string(own_name(s.file)) + ", " + std::to_string(s.width) + ", " +
                       std::to_string(s.height) + ", " + std::to_string(s.x) + ", " + std::to_string(s.y) + ", " +
                       std::to_string(s.trim_x) + ", " + std::to_string(s.trim_y) + ", " +
                       std::to_string(owner_of(m, i)) + ", " + (s.mirrored ? "1" : "0") +
                       (embed ? ", " + data_name(i) : "") + (i + 1 < m.sprites.size() ? "},\n" : "}\n");
        }
        defined += "};\n";
    }
    for (const ManifestAnimation& a : m.animations) {
        if (a.frames.empty()) continue;  // no array of none in C
        // The length is given by the animation's _COUNT constant. Two animations whose names give
        // the same identifier would clash here too, but they clash on their _FIRST constants
        // already, which constants_problem reports.
        const std::string list = "const int " + low + "_" + lower(identifier(a.name)) + "_frames[" + prefix + "_" +
                                 identifier(a.name) + "_COUNT]";
        declared += "extern " + list + ";\n";
        defined += list + " = {";
        for (size_t f = 0; f < a.frames.size(); ++f)
            defined += (f == 0 ? "" : ", ") + std::to_string(a.frames[f]);
        defined += "};\n";
    }
    if (!m.animations.empty()) {
        const std::string table =
            "const struct " + low + "_animation " + low + "_animations[" + prefix + "_ANIMATIONS]";
        declared += "extern " + table + ";\n";
        defined += table + " = {\n";
        for (size_t i = 0; i < m.animations.size(); ++i) {
            const ManifestAnimation& a = m.animations[i];
            const std::string id = identifier(a.name);
            // An animation without frames has no array, so its pointer is 0 and its count is 0
            // too. Count and time refer to the constants defined above rather than repeat the
            // numbers.
            defined += "    {" + c_string(a.name) + ", " +
                       (a.frames.empty() ? std::string("0") : low + "_" + lower(id) + "_frames") + ", " + prefix + "_" +
                       id + "_COUNT, " + prefix + "_" + id + "_MS" + (i + 1 < m.animations.size() ? "},\n" : "}\n");
        }
        defined += "};\n";
    }
    // The definitions stand outside the include guard, so a source file that has already included
    // the header can define PREFIX_DEFINE and include it again to get them; PREFIX_DEFINED keeps
    // them from appearing twice in that file. The extern lines come first, which also gives the
    // const arrays external linkage in C++.
    return text + declared + "\n#endif\n\n#if defined(" + prefix + "_DEFINE) && !defined(" + prefix +
           "_DEFINED)\n#define " + prefix + "_DEFINED\n" + defined + "#endif\n";
}

// Writes the equates, then the two tables, then what their rows point at: frame lists, names and,
// with --embed, bytes. The rows refer to labels further down, which the assembler has to resolve.
std::string include(const ManifestInput& m) {
    const Options& o = *m.options;
    const std::string low = lower(manifest_prefix(m.path));
    std::string text = "; sprites cut from " + comment_safe(o.picture, false) + " by tolvar-cut\n";
    for (const Constant& c : manifest_constants(m))
        text += c.name + " equ " + std::to_string(c.value) + "\n";
    // The labels stand even over no rows, so that a program assembles against any cut.
    text +=
        "\n; A sprite a row: its name's address (its own name, as a program opens it in its folder), its\n"
        "; size, its corner in the picture, its offset in its cell, the sprite whose file it is (itself\n"
        "; when its own), 1 when it is that one's left-right mirror" +
        std::string(o.embed ? ", and its bytes' address" : "") + ".\n" + low + "_sprites:\n";
    for (size_t i = 0; i < m.sprites.size(); ++i) {
        const Sprite& s = m.sprites[i];
        // A row is nine words, 18 bytes, or ten words, 20 bytes, when the bytes are embedded. A
        // program that steps through the table depends on this size and order.
        text += "    dw " + low + "_name_" + std::to_string(i) + ", " + std::to_string(s.width) + ", " +
                std::to_string(s.height) + ", " + std::to_string(s.x) + ", " + std::to_string(s.y) + ", " +
                std::to_string(s.trim_x) + ", " + std::to_string(s.trim_y) + ", " + std::to_string(owner_of(m, i)) +
                ", " + (s.mirrored ? "1" : "0") +
                (o.embed ? ", " + low + "_data_" + std::to_string(owner_of(m, i)) : "") + "\n";
    }
    text +=
        "\n; An animation a row: its name's address, its frames' address (0 for none), how many, and the\n"
        "; time each is shown in milliseconds.\n" +
        low + "_animations:\n";
    for (size_t i = 0; i < m.animations.size(); ++i) {
        const ManifestAnimation& a = m.animations[i];
        // Four words, 8 bytes a row. The 0 for an animation without frames matches the loop below,
        // which writes no label for it.
        text += "    dw " + low + "_animation_name_" + std::to_string(i) + ", " +
                (a.frames.empty() ? std::string("0") : low + "_" + lower(identifier(a.name)) + "_frames") + ", " +
                std::to_string(a.frames.size()) + ", " + std::to_string(a.ms) + "\n";
    }
    for (const ManifestAnimation& a : m.animations) {
        if (a.frames.empty()) continue;
        text += low + "_" + lower(identifier(a.name)) + "_frames:\n    dw ";
        // Frames are words, not bytes, each an index into the table of sprites.
        for (size_t f = 0; f < a.frames.size(); ++f)
            text += (f == 0 ? "" : ", ") + std::to_string(a.frames[f]);
        text += "\n";
    }
    // Numbered labels stay distinct and valid whatever characters the names hold.
    for (size_t i = 0; i < m.animations.size(); ++i)
        text += low + "_animation_name_" + std::to_string(i) + ": db " + db_string(m.animations[i].name) + "\n";
    // files_named_by recognises this very form, label, number, ": db " and list, so a change here
    // needs the same change there.
    for (size_t i = 0; i < m.sprites.size(); ++i)
        text += low + "_name_" + std::to_string(i) + ": db " + db_string(own_name(m.sprites[i].file)) + "\n";
    if (o.embed)
        for (size_t i : owners(m))
            text += low + "_data_" + std::to_string(i) + ":\n" + byte_list(m.bytes(m.sprites[i]), "    ", "db ");
    return text;
}

}  // namespace

// The one list of constants behind the header, the include and the check in constants_problem, so
// what is checked is what gets written. The third member tells whose a constant is: a sprite's
// index, -1 for the manifest itself, kAnimationName or kReservedName.
std::vector<Constant> manifest_constants(const ManifestInput& m) {
    const Options& o = *m.options;
    const std::string prefix = manifest_prefix(m.path);
    std::vector<Constant> list;
    if (m.kind == "h") {
        std::string guard = identifier(own_name(m.path));
        if (guard[0] == '_') guard.insert(0, "SPRITES");
        // Listed so that a sprite's or an animation's constant can't take the guard's name
        // unnoticed; its value 0 is not written.
        list.push_back({guard, 0, -1});
    }
    const auto add = [&](const std::string& name, long value, long sprite) {
        list.push_back({prefix + "_" + name, value, sprite});
    };
    add("COUNT", static_cast<long>(m.sprites.size()), -1);
    // 0 stands for a cut without a grid.
    add("CELL_WIDTH", o.grid ? o.cell_width : 0, -1);
    add("CELL_HEIGHT", o.grid ? o.cell_height : 0, -1);
    add("TRANSPARENT", o.transparent, -1);
    add("PICTURE_WIDTH", m.picture_width, -1);
    add("PICTURE_HEIGHT", m.picture_height, -1);
    add("ANIMATIONS", static_cast<long>(m.animations.size()), -1);
    // The names the header's definitions go by, which a game defines: listed to be checked, not defined.
    if (m.kind == "h") add("DEFINE", 0, kReservedName), add("DEFINED", 0, kReservedName);
    for (size_t i = 0; i < m.sprites.size(); ++i) {
        // Sprites, animations and the manifest share one space of names: under the prefix HERO a
        // sprite "cell" gives HERO_CELL_WIDTH, which is also the width of a grid cell.
        // constants_problem reports this.
        const std::string id = identifier(m.sprites[i].name);
        for (const Field& f : constant_fields(m.sprites[i]))
            add(id + "_" + f.name, f.value, static_cast<long>(i));
    }
    for (const ManifestAnimation& a : m.animations) {
        const std::string id = identifier(a.name);
        // An animation without frames gets 0, which is also a real index, so only _COUNT tells the
        // two apart.
        add(id + "_FIRST", a.frames.empty() ? 0 : a.frames.front(), kAnimationName);
        add(id + "_COUNT", static_cast<long>(a.frames.size()), kAnimationName);
        add(id + "_MS", a.ms, kAnimationName);
    }
    return list;
}

// Returns a message about the first name that would be defined twice, or an empty string. JSON is
// let through at once, since it defines no names. Run it before the text is written: manifest_text
// makes no such check.
std::string constants_problem(const ManifestInput& m) {
    if (m.kind != "h" && m.kind != "inc") return "";
    std::vector<Constant> list = manifest_constants(m);
    std::map<std::string, size_t> first;
    for (size_t i = 0; i < list.size(); ++i) {
        // emplace leaves an existing entry alone, so `at` still points to the first constant of
        // that name and the message can tell both owners.
        const auto [at, fresh] = first.emplace(list[i].name, i);
        if (fresh) continue;
        const auto whose = [&](const Constant& c) {
            return c.sprite >= 0                ? host::shown_name(m.sprites[static_cast<size_t>(c.sprite)].file)
                   : c.sprite == kAnimationName ? std::string("an animation")
                                                : std::string("the manifest itself");
        };
        // The header's own names (its guard, PREFIX_DEFINE) don't count themselves twice.
        if (whose(list[at->second]) == whose(list[i]) && list[i].sprite < 0 && list[i].sprite != kAnimationName)
            continue;
        return "the manifest would define " + list[i].name + " twice, for " + whose(list[at->second]) + " and for " +
               whose(list[i]);
    }
    return "";
}

std::string manifest_text(const ManifestInput& m) {
    if (m.kind == "json") return json(m);
    // Whatever is neither "json" nor "inc" is written as a header, so the kind has to be settled
    // by the caller.
    return m.kind == "inc" ? include(m) : header(m);
}

namespace {

// The bytes of a C string literal as c_string writes it: "\ooo" in octal, "\c" the character c.
std::string c_literal_bytes(const std::string& source) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string bytes;
    for (size_t at = 0; at < source.size(); ++at) {
        if (source[at] == '\\' && at + 1 < source.size() && octal(source[at + 1])) {
            int value = 0;
            // Up to three digits, as C counts them: \0012 gives byte 1 and then the character '2'.
            // The loop stops on the last digit, and the outer ++at steps past it.
            for (size_t digits = 0; digits < 3 && at + 1 < source.size() && octal(source[at + 1]); ++digits)
                value = value * 8 + (source[++at] - '0');
            bytes += static_cast<char>(value);
            continue;
        }
        if (source[at] == '\\') ++at;
        if (at < source.size()) bytes += source[at];
    }
    return bytes;
}

// The bytes of a db list as db_string writes it: quoted runs and numbers, up to the 0 that ends it.
std::string db_bytes(const std::string& source) {
    // Undoes db_string: 'it', 39, 's', 0 gives it's again. Each branch moves `at` forward itself,
    // since the loop's header doesn't.
    std::string bytes;
    for (size_t at = 0; at < source.size();) {
        if (source[at] == '\'') {
            const size_t end = source.find('\'', at + 1);
            // A quote that is never closed ends the reading; the bytes found before it are kept.
            if (end == std::string::npos) break;
            bytes += source.substr(at + 1, end - at - 1);
            at = end + 1;
        } else if (source[at] >= '0' && source[at] <= '9') {
            int value = 0;
            // The cap keeps a long run of digits from overflowing the int: the largest value
            // reached on the way is 256 * 10 + 9.
            for (; at < source.size() && source[at] >= '0' && source[at] <= '9'; ++at)
                value = std::min(256, value * 10 + (source[at] - '0'));
            if (value == 0) break;
            bytes += static_cast<char>(value);
        } else {
            // Commas and blanks between the items, and anything else unknown, are passed over.
            ++at;
        }
    }
    return bytes;
}

}  // namespace

// Reads back the file names from a manifest written earlier, in their order and with repeats. From
// JSON they come relative to the manifest's folder, from a header or an include as bare names
// without a folder. A manifest that can't be opened, is too large or isn't valid JSON gives an
// empty list, not an error.
std::vector<std::string> files_named_by(const std::string& manifest_path) {
    // Only a plain file, and only as much as a manifest of a cut can be: a device or a pipe at
    // the manifest's name is no manifest to go by.
    constexpr size_t kLargestManifest = 64UL << 20;
    const host::File file = host::fopen_plain(manifest_path.c_str());
    if (file == nullptr) return {};
    std::string text;
    char block[65536];
    for (size_t got; (got = fread(block, 1, sizeof block, file.get())) > 0;) {
        text.append(block, got);
        // Checked after every block, so the text never grows past the limit by more than one
        // block.
        if (text.size() > kLargestManifest) return {};
    }
    std::vector<std::string> files;
    const std::string kind = manifest_kind(manifest_path);
    if (kind == "json") {
        // The last argument turns exceptions off; text that doesn't parse comes back as a
        // discarded value, which the next line tests first. The order there matters: "sprites" may
        // only be looked up in an object known to hold it.
        const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j.contains("sprites") || !j["sprites"].is_array()) return {};
        for (const auto& s : j["sprites"])
            if (s.is_object() && s.contains("file") && s["file"].is_string())
                files.push_back(s["file"].get<std::string>());
        return files;
    }
    // Only the lines this cutter writes there: the header's table rows, `    {"NAME", ...`, and the
    // include's names, `prefix_name_N: db ...`.
    const std::string label = lower(manifest_prefix(manifest_path)) + "_name_";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (kind == "h") {
            const std::string start = "    {\"";
            if (line.compare(0, start.size(), start) != 0) continue;
            std::string literal;
            size_t at = start.size();
            for (; at < line.size() && line[at] != '"'; ++at) {
                // An escaped character is copied together with its backslash, so an escaped quote
                // doesn't end the name. Decoding is left to c_literal_bytes.
                if (line[at] == '\\' && at + 1 < line.size()) literal += line[at++];
                literal += line[at];
            }
            // If the line ran out before a closing quote, `at` equals its length, the comparison
            // fails and the line is dropped.
            if (line.compare(at, 3, "\", ") == 0) files.push_back(c_literal_bytes(literal));
        } else {
            // Between the label and the colon there must be digits and nothing else: for hero.inc
            // the line hero_name_12: db 'a.spr', 0 counts, while hero_name_: db does not. The
            // label comes from the manifest's present name, so the lines of a renamed include no
            // longer match.
            const size_t colon = line.find(": db ");
            if (colon == std::string::npos || line.compare(0, label.size(), label) != 0 || colon == label.size() ||
                line.find_first_not_of("0123456789", label.size()) != colon)
                continue;
            // The 5 steps over the ": db " just found.
            files.push_back(db_bytes(line.substr(colon + 5)));
        }
    }
    return files;
}

}  // namespace cut
