/*
 * Reads palettes from a file's bytes and writes them back in the same four formats. parse_palette
 * picks a parser by the opening bytes, then by the name, then by the size; the text parsers work
 * on split lines and store colours through put(), which reduces them to 6 bits. A parser sets the
 * count once its whole input has passed, and otherwise explains itself in `problem`. Writing goes
 * the other way, widening the stored values to 8 bits for the text formats.
 */
#include "palette/palette.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "loaders/picture.h"

namespace palette {
namespace {

// Lowers the case of the text alone, so the ending must be given in lower case: "A.GPL" matches
// ".gpl".
bool ends_with(const std::string& text, const char* ending) {
    const std::string e(ending);
    if (text.size() < e.size()) return false;
    for (size_t i = 0; i < e.size(); ++i) {
        char c = text[text.size() - e.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != e[i]) return false;
    }
    return true;
}

std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        // Lines may end in CR LF or LF. Blank lines are kept, so that an index into the result
        // plus one is the line number named in messages.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// An 8-bit colour as the VGA holds it.
void put(Palette& p, int index, long r, long g, long b) {
    // Drops the low two bits: 130 becomes 32 and 255 becomes 63. The index must be 0 to 255, which
    // the callers' limits on the count ensure.
    p.rgb[3 * index] = static_cast<uint8_t>(r >> 2);
    p.rgb[3 * index + 1] = static_cast<uint8_t>(g >> 2);
    p.rgb[3 * index + 2] = static_cast<uint8_t>(b >> 2);
}

// Three whole numbers 0-255 at the start of a line, and what follows them.
bool three_values(const std::string& line, long& r, long& g, long& b) {
    std::istringstream in(line);
    // Text after the third number is not looked at, which lets a GIMP colour carry its name: "12
    // 34 56 Sky" passes.
    if (!(in >> r >> g >> b)) return false;
    return r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255;
}

bool parse_jasc(const std::vector<std::string>& lines, Palette& p, std::string& problem) {
    long count = 0;
    if (lines.size() < 3 || lines[1] != "0100" || !(std::istringstream(lines[2]) >> count) || count < 1 ||
        count > 256) {
        problem = "a JASC-PAL file, but its second line is not 0100 or its third not a count of 1 to 256 colours";
        return false;
    }
    // Three header lines come before the colours, so 16 colours need 19 lines. Lines beyond those
    // are ignored.
    if (static_cast<long>(lines.size()) < 3 + count) {
        problem = "a JASC-PAL file of " + std::to_string(count) + " colours, but it holds fewer";
        return false;
    }
    for (long i = 0; i < count; ++i) {
        long r, g, b;
        if (!three_values(lines[static_cast<size_t>(3 + i)], r, g, b)) {
            // Colour 0 is at index 3, the fourth line when counted from one, hence 4 + i.
            problem = "a JASC-PAL file whose line " + std::to_string(4 + i) + " is not 'red green blue' of 0 to 255";
            return false;
        }
        put(p, static_cast<int>(i), r, g, b);
    }
    p.count = static_cast<int>(count);
    return true;
}

bool parse_gimp(const std::vector<std::string>& lines, Palette& p, std::string& problem) {
    int count = 0;
    // Starts past the signature that parse_palette has already matched.
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t start = line.find_first_not_of(" \t");
        // Blank lines, comments and the two header fields are skipped wherever they stand, so a
        // file without the fields is read as well.
        if (start == std::string::npos || line[start] == '#' || line.compare(start, 5, "Name:") == 0 ||
            line.compare(start, 8, "Columns:") == 0)
            continue;
        long r, g, b;
        if (!three_values(line, r, g, b)) {
            problem =
                "a GIMP palette whose line " + std::to_string(i + 1) + " is not 'red green blue [name]' of 0 to 255";
            return false;
        }
        // Tested after the skipping above, so comments or blank lines may follow the 256th colour.
        if (count == 256) {
            problem = "a GIMP palette of more than 256 colours";
            return false;
        }
        put(p, count++, r, g, b);
    }
    if (count == 0) {
        problem = "a GIMP palette without a colour";
        return false;
    }
    p.count = count;
    return true;
}

bool parse_hex(const std::vector<std::string>& lines, Palette& p, std::string& problem) {
    int count = 0;
    // A hex list has no header, so the first line may already be a colour.
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        line = line.substr(start, line.find_last_not_of(" \t") - start + 1);
        if (!line.empty() && line[0] == '#') line.erase(0, 1);
        long value = 0;
        // Exactly six hex digits, which means std::stol below can neither throw nor overflow.
        const bool hex = line.size() == 6 && line.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        if (!hex || count == 256) {
            // Once 256 colours are held, a further line that isn't blank is reported as too many,
            // whether or not it is well formed.
            problem = count == 256 ? "a hex list of more than 256 colours"
                                   : "a hex list whose line " + std::to_string(i + 1) + " is not one RRGGBB colour";
            return false;
        }
        value = std::stol(line, nullptr, 16);
        // "1A80FF" splits into 26, 128 and 255, stored as 6, 32 and 63.
        put(p, count++, value >> 16, (value >> 8) & 0xFF, value & 0xFF);
    }
    if (count == 0) {
        problem = "a hex list without a colour";
        return false;
    }
    p.count = count;
    return true;
}

}  // namespace

// A plain ".pal" falls through to raw; JASC-PAL needs the double ending.
Format format_for_name(const std::string& path) {
    if (ends_with(path, ".gpl")) return Format::gimp;
    if (ends_with(path, ".hex")) return Format::hex;
    if (ends_with(path, ".jasc.pal")) return Format::jasc;
    return Format::raw;
}

bool parse_palette(const std::string& path, const std::string& bytes, Palette& palette, std::string& problem) {
    // Cleared first because an empty problem on failure tells the caller that the format was not
    // recognised, and an old message would read as damage.
    problem.clear();
    palette = Palette{};
    // Signatures go before the name, so a JASC-PAL file named .hex is still read as JASC-PAL.
    if (bytes.rfind("JASC-PAL", 0) == 0) return parse_jasc(lines_of(bytes), palette, problem);
    if (bytes.rfind("GIMP Palette", 0) == 0) return parse_gimp(lines_of(bytes), palette, problem);
    if (ends_with(path, ".hex")) return parse_hex(lines_of(bytes), palette, problem);
    if (bytes.size() == 768) {
        // The cast matters where char is signed: a byte of 200 would be -56 and pass as below 64.
        // Nothing is copied until all 768 have been checked.
        for (const char c : bytes)
            if (static_cast<uint8_t>(c) > 63) return false;
        for (size_t i = 0; i < 768; ++i)
            palette.rgb[i] = static_cast<uint8_t>(bytes[i]);
        return true;
    }
    return false;
}

std::string palette_bytes(Format format, const Palette& p) {
    // The length is given explicitly, since a value of 0 would otherwise end the string. Entries
    // at the count and past are written too.
    if (format == Format::raw) return std::string(reinterpret_cast<const char*>(p.rgb), 768);
    std::string text;
    // The longest line is the GIMP one, 22 characters with a three-digit index, plus the
    // terminator.
    char line[32];
    // The headers begin with the signatures parse_palette looks for, so these two formats are
    // recognised under other names too; a hex list has none and depends on its ending.
    if (format == Format::jasc) text = "JASC-PAL\r\n0100\r\n" + std::to_string(p.count) + "\r\n";
    if (format == Format::gimp) text = "GIMP Palette\nName: tolvar\nColumns: 16\n#\n";
    for (int i = 0; i < p.count; ++i) {
        const int r = widened(p.rgb[3 * i]), g = widened(p.rgb[3 * i + 1]), b = widened(p.rgb[3 * i + 2]);
        if (format == Format::jasc) snprintf(line, sizeof line, "%d %d %d\r\n", r, g, b);
        if (format == Format::gimp) snprintf(line, sizeof line, "%3d %3d %3d\tIndex %d\n", r, g, b, i);
        if (format == Format::hex) snprintf(line, sizeof line, "%02x%02x%02x\n", r, g, b);
        text += line;
    }
    return text;
}

}  // namespace palette
