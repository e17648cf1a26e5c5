// fontgen: turns the glyph drawings of assets/fonts/ into what the build needs.
//
//   fontgen fnt  <drawing> <out.fnt>          the user font file (4100 bytes, bit 0 leftmost)
//   fontgen bios <out.cpp> <drawing>...       C++ arrays bios_font_<w>x<h> (bit 7 leftmost)
//
// A drawing is plain text. Lines starting with ';' and blank lines are ignored. Before the first
// glyph come the cell size and, for the user font, its first character code:
//
//   width 6
//   height 8
//   first 32
//
// Then each glyph: a line `char <code> ['c']` (code decimal or 0x hex, 0..255; the quoted
// character, when given, must be the code's own) and `height` rows of exactly `width` cells,
// '#' a set pixel and '.' a clear one, leftmost pixel first. Codes that are not drawn stay blank.
//
// Any mistake in a drawing stops the build with file:line and a non-zero status, so a broken
// glyph never reaches the program.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kUserFontFileSize = 4100;  // what the program reads: 4-byte header + 4096
constexpr size_t kUserFontHeaderSize = 4;

struct Glyph {
    bool drawn = false;
    int line = 0;               // where its `char` line stands, for messages
    std::vector<uint8_t> rows;  // bit k = k-th pixel from the left
};

struct Drawing {
    std::string path;
    int width = 0;
    int height = 0;
    std::optional<int> first;
    Glyph glyphs[256];
};

struct DrawingError {
    std::string message;
};

[[noreturn]] void fail_at(const std::string& path, int line, const std::string& message) {
    std::ostringstream s;
    s << path;
    if (line > 0) s << ':' << line;
    s << ": " << message;
    throw DrawingError{s.str()};
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Decimal or 0x-prefixed hexadecimal; nothing else (no octal surprises from a leading zero).
std::optional<long> parse_number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    int base = 10;
    size_t start = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str() + start, &end, base);
    if (errno != 0 || *end != '\0' || end == text.c_str() + start || text[start] == '-' || text[start] == '+')
        return std::nullopt;
    return value;
}

bool is_row(const std::string& line) { return !line.empty() && line.find_first_not_of("#.") == std::string::npos; }

Drawing read_drawing(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail_at(path, 0, "cannot open the drawing");

    Drawing d;
    d.path = path;
    Glyph* current = nullptr;
    int current_code = -1;
    auto finish_glyph = [&] {
        if (current && static_cast<int>(current->rows.size()) != d.height) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", current_code);
            fail_at(path, current->line,
                    std::string("glyph ") + code + " has " + std::to_string(current->rows.size()) + " rows, expected " +
                        std::to_string(d.height));
        }
        current = nullptr;
    };

    std::string raw;
    int line_no = 0;
    while (std::getline(in, raw)) {
        ++line_no;
        std::string line = trim(raw);
        if (line.empty() || line[0] == ';') continue;

        if (is_row(line)) {
            if (!current) fail_at(path, line_no, "glyph row outside a glyph (no `char` line before it)");
            if (static_cast<int>(line.size()) != d.width)
                fail_at(path, line_no,
                        "row is " + std::to_string(line.size()) + " pixels wide, expected " + std::to_string(d.width));
            if (static_cast<int>(current->rows.size()) == d.height)
                fail_at(path, line_no, "glyph has more than " + std::to_string(d.height) + " rows");
            uint8_t bits = 0;
            for (size_t x = 0; x < line.size(); ++x)
                if (line[x] == '#') bits |= static_cast<uint8_t>(1u << x);
            current->rows.push_back(bits);
            continue;
        }

        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "width" || keyword == "height" || keyword == "first") {
            if (current || current_code >= 0)
                fail_at(path, line_no, "`" + keyword + "` must come before the first glyph");
            std::string value_text, extra;
            words >> value_text >> extra;
            auto value = parse_number(value_text);
            if (!value || !extra.empty()) fail_at(path, line_no, "`" + keyword + "` needs one number");
            if (keyword == "width") {
                if (d.width) fail_at(path, line_no, "width given twice");
                if (*value < 1 || *value > 8) fail_at(path, line_no, "width must be 1..8 (one byte per row)");
                d.width = static_cast<int>(*value);
            } else if (keyword == "height") {
                if (d.height) fail_at(path, line_no, "height given twice");
                if (*value < 1 || *value > 255) fail_at(path, line_no, "height must be 1..255");
                d.height = static_cast<int>(*value);
            } else {
                if (d.first) fail_at(path, line_no, "first given twice");
                if (*value < 0 || *value > 255) fail_at(path, line_no, "first must be a character code 0..255");
                d.first = static_cast<int>(*value);
            }
            continue;
        }

        if (keyword == "char") {
            finish_glyph();
            if (!d.width || !d.height) fail_at(path, line_no, "width and height must come before the first glyph");
            std::string code_text;
            words >> code_text;
            auto code = parse_number(code_text);
            if (!code) fail_at(path, line_no, "`char` needs a code, decimal or 0x hex");
            if (*code < 0 || *code > 255) fail_at(path, line_no, "code " + code_text + " out of range 0..255");
            std::string rest;
            std::getline(words, rest);
            rest = trim(rest);  // a quoted space keeps its quotes, so trimming is safe
            if (!rest.empty()) {
                if (rest.size() != 3 || rest[0] != '\'' || rest[2] != '\'')
                    fail_at(path, line_no, "after the code only a quoted character may follow, like 'A'");
                if (static_cast<unsigned char>(rest[1]) != *code)
                    fail_at(path, line_no, "quoted character " + rest + " is not code " + code_text);
            }
            Glyph& g = d.glyphs[*code];
            if (g.drawn)
                fail_at(path, line_no,
                        "code " + code_text + " drawn twice (first at line " + std::to_string(g.line) + ")");
            g.drawn = true;
            g.line = line_no;
            current = &g;
            current_code = static_cast<int>(*code);
            continue;
        }

        fail_at(path, line_no, "unrecognised line: " + line);
    }
    finish_glyph();
    if (current_code < 0) fail_at(path, 0, "no glyphs drawn");
    return d;
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::remove(path.c_str());
        throw DrawingError{path + ": cannot write"};
    }
}

// The user font file: header (first char, unused, height, width), then one record of `height`
// bytes per code from the first char on. Only 256 records are ever reached (the code is taken
// modulo 256 from the first char); the rest of the 4096 bytes stays zero.
std::string user_font_file(const Drawing& d) {
    if (!d.first) fail_at(d.path, 0, "the user font needs `first <code>`");
    if (kUserFontHeaderSize + 256u * d.height > kUserFontFileSize)
        fail_at(d.path, 0, "height " + std::to_string(d.height) + " does not fit 256 glyphs in the 4100-byte file");
    std::string out(kUserFontFileSize, '\0');
    out[0] = static_cast<char>(*d.first);
    out[1] = 0;
    out[2] = static_cast<char>(d.height);
    out[3] = static_cast<char>(d.width);
    for (int code = 0; code < 256; ++code) {
        const Glyph& g = d.glyphs[code];
        if (!g.drawn) continue;
        size_t record = static_cast<size_t>((code - *d.first) & 0xFF);
        for (int r = 0; r < d.height; ++r)
            out[kUserFontHeaderSize + record * d.height + r] = static_cast<char>(g.rows[r]);
    }
    return out;
}

uint8_t mirrored(uint8_t b) {
    uint8_t m = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i)) m |= static_cast<uint8_t>(0x80u >> i);
    return m;
}

// One array per drawing, in the video BIOS's own order: 256 codes from 0, bit 7 leftmost.
void append_bios_array(std::ostringstream& s, const Drawing& d) {
    if (d.width != 8) fail_at(d.path, 0, "a BIOS font is 8 pixels wide");
    if (d.first) fail_at(d.path, 0, "a BIOS font starts at code 0; drop `first`");
    std::string name = "bios_font_8x" + std::to_string(d.height);
    s << "\nconst uint8_t " << name << "[256 * " << d.height << "] = {\n";
    for (int code = 0; code < 256; ++code) {
        const Glyph& g = d.glyphs[code];
        char label[16];
        if (code > 32 && code < 127 && code != '\\')
            std::snprintf(label, sizeof label, "0x%02X '%c'", code, code);
        else
            std::snprintf(label, sizeof label, "0x%02X", code);
        s << "    /* " << label << " */";
        for (int r = 0; r < d.height; ++r) {
            char byte[8];
            std::snprintf(byte, sizeof byte, " 0x%02X,", g.drawn ? mirrored(g.rows[r]) : 0);
            s << byte;
        }
        s << '\n';
    }
    s << "};\n";
}

int usage() {
    std::cerr << "usage: fontgen fnt <drawing> <out.fnt>\n"
                 "       fontgen bios <out.cpp> <drawing>...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    std::string mode = argv[1];
    try {
        if (mode == "fnt" && argc == 4) {
            write_bytes(argv[3], user_font_file(read_drawing(argv[2])));
            return 0;
        }
        if (mode == "bios") {
            std::ostringstream s;
            s << "// Generated by fontgen from the drawings in assets/fonts; edit those, not this file.\n"
                 "#include \"platform/pc/bios_fonts.h\"\n";
            for (int i = 3; i < argc; ++i)
                append_bios_array(s, read_drawing(argv[i]));
            write_bytes(argv[2], s.str());
            return 0;
        }
    } catch (const DrawingError& e) {
        std::cerr << "fontgen: " << e.message << '\n';
        return 1;
    }
    return usage();
}
