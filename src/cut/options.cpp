// tolvar-cut's command line: every option in one table, which --help prints, all of it checked
// before anything is read or written.
#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "companion/options.h"
#include "cut/cut.h"
#include "platform/host/env.h"
#include "platform/host/files.h"
#include "platform/host/names.h"
#include "sprite/planar.h"

namespace cut {
namespace {

// Turns argv into an Options, or into a text to print or a problem to report. parse_command_line
// checks each option's value by itself as getopt_long hands it over; consistent() then judges the
// options against each other, and as its last step reads the rectangles file. That order matters,
// because a rule such as "width a multiple of 4" depends on --pad, which may come later on the
// line than --cell or --rects. The ids below tie a row of kOptions to its case in the switch. The
// first problem found ends the work, and its message goes back through a string.
enum Id {
    kOutput = 'o',
    // Ids without a short form start above any character value, so they can't collide with 'o'.
    // The unknown-option message also relies on this: an optopt below 256 is a short option's
    // letter.
    kHelp = 256,
    kVersion,
    kCell,
    kOffset,
    kSpacing,
    kOrder,
    kFirst,
    kCount,
    kRects,
    kPad,
    kTransparent,
    kSkipEmpty,
    kTrim,
    kName,
    kForce,
    kPalette,
    kPaletteFrom,
    kManifest,
    kDepfile,
    kDryRun,
    kRemap,
    kReserve,
    kDither,
    kMaxDelta,
    kUnique,
    kEmbed,
    kPrune,
    kAnim,
    kAnimRows
};

using companion::OptionRow;

// Each row gives the long name, the id, the argument as help shows it (nullptr for none) and the
// help text. The same rows feed getopt_long and option_name, so a new option needs an id, a row
// and a case in parse_command_line; without the case it would be reported as unknown.
constexpr OptionRow kOptions[] = {
    {"output", kOutput, "DIR", "write the sprite files into DIR (default: the current folder)"},
    {"cell", kCell, "WxH", "cut a grid of cells W pixels wide and H high"},
    {"offset", kOffset, "X,Y", "the grid's first cell at X,Y (default 0,0)"},
    {"spacing", kSpacing, "X,Y", "X columns and Y rows between cells (default 0,0)"},
    {"order", kOrder, "rows|columns", "cut row by row (default) or column by column"},
    {"first", kFirst, "N", "skip the first N cells in cut order"},
    {"count", kCount, "N", "cut at most N cells"},
    {"rects", kRects, "FILE", "cut the rectangles of FILE: lines 'x y w h [name]', # comments"},
    {"pad", kPad, nullptr, "widen a width that is not a multiple of 4 with the transparent index"},
    {"transparent", kTransparent, "N", "the transparent index, 0 to 255 (default 0)"},
    {"skip-empty", kSkipEmpty, nullptr, "write no sprite for a cell of only the transparent index"},
    {"trim", kTrim, nullptr, "cut each sprite to what is not transparent, on 4-pixel columns"},
    {"name", kName, "PATTERN", "name the files: {n} {row} {col} {frame} (each :N padded) {anim} {base}"},
    {"force", kForce, nullptr, "number from 1 and replace existing files, each whole"},
    {"palette", kPalette, "FILE", "write the palette: .gpl, .hex, .jasc.pal, else 768 bytes of 6-bit values"},
    {"palette-from", kPaletteFrom, "FILE", "map a truecolour or greyscale PNG to this palette, exactly"},
    {"remap", kRemap, "PALETTE", "give every pixel the nearest colour of PALETTE (CIE76)"},
    {"reserve", kReserve, "RANGES", "with --remap, entries no pixel gets: 0-15,240-255"},
    {"dither", kDither, "MODE", "with --remap: none (default), ordered or diffuse"},
    {"max-delta", kMaxDelta, "E", "with --remap, fail when a pixel is further than Delta E E"},
    {"unique", kUnique, "[=mirrored]", "write each sprite's bytes once; the rest alias it (or its mirror)"},
    {"embed", kEmbed, nullptr, "put the sprites' bytes in the .h or .inc manifest, write no sprite file"},
    {"prune", kPrune, nullptr, "remove the old manifest's sprite files that this cut does not write"},
    {"anim", kAnim, "NAME=FIRST-LAST[@MS]", "sprites FIRST to LAST (from 0) are an animation, MS a frame"},
    {"anim-rows", kAnimRows, "NAME,...", "the grid's rows, in order, are animations of these names"},
    {"manifest", kManifest, "FILE", "list the sprites in FILE: .json, .h or .inc"},
    {"depfile", kDepfile, "FILE", "write a make rule, the outputs on the inputs"},
    {"dry-run", kDryRun, nullptr, "print the rectangles and names, write nothing"},
    {"help", kHelp, nullptr, "show this help"},
    {"version", kVersion, nullptr, "show the version"},
};

std::string help_text() {
    std::string text =
        "Usage: tolvar-cut PICTURE [OPTION ...]\n"
        "Cuts a 256-colour picture (PNG, GIF, PCX, LBM/BBM, PIX) into Mode X planar sprite files:\n"
        "a grid of cells, the rectangles of a file, or the whole picture.\n\n";
    text += companion::option_lines(kOptions);
    text +=
        "\nOne summary line on standard output, every problem on standard error. Exit status:\n"
        "0 every sprite was written, 1 some were not, 2 a usage error (nothing written).\n";
    return text;
}

// Callers that narrow the value to int do so on the strength of high, so a limit passed for them
// must fit an int.
bool whole(const std::string& text, long low, long high, long& value) {
    return host::env::parse_whole(text, low, high, value);
}

// One limit for both ways to give a size, so --cell and a line of --rects accept the same largest
// sprite.
constexpr sprite::SpriteLimit kSprite = sprite::kFormatLimit;

// "AxB" or "A,B" of whole numbers.
bool pair_of(const std::string& text, char between, long low, long high, long& a, long& b) {
    // Both numbers share one range. A caller whose second number has a tighter limit must test
    // that itself, as --cell does for the height.
    const size_t at = text.find(between);
    return at != std::string::npos && whole(text.substr(0, at), low, high, a) &&
           whole(text.substr(at + 1), low, high, b);
}

// Gives the option as messages spell it: "-o" for the output folder, whichever form was typed, and
// the long name for the rest.
std::string option_name(int id) {
    for (const OptionRow& row : kOptions)
        if (row.id == id) return id == kOutput ? "-o" : std::string("--") + row.name;
    return "";
}

std::string quoted(const std::string& text) { return "'" + host::shown_name(text) + "'"; }

// A rectangles file is read up to these: a build's list of sprites is far smaller, and a device
// or a pipe that never ends must not be read into memory without end.
constexpr std::size_t kRectsMost = std::size_t{64} << 20;  // bytes
constexpr std::size_t kRectLineMost = 4096;

// The words of a line: blanks between them, '#' to the end of the line a comment, and a blank or
// a '#' after a backslash part of a word (as --dry-run writes names); any other backslash is
// itself.
std::vector<std::string> rect_words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    for (size_t at = 0; at < line.size(); ++at) {
        char c = line[at];
        // An unescaped '#' ends the line even in the middle of a word: "0 0 16 16 a#b" names the
        // sprite "a".
        if (c == '#') break;
        // '\r' counts as a blank, so a file with CRLF line ends doesn't leave a carriage return on
        // the last word of each line.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            if (in_word) words.push_back(word), word.clear(), in_word = false;
            continue;
        }
        if (c == '\\' && at + 1 < line.size() && std::strchr(" \t#", line[at + 1]) != nullptr) c = line[++at];
        word += c;
        in_word = true;
    }
    if (in_word) words.push_back(word);
    return words;
}

// Adds at most one rectangle to o.rects, and only after every check has passed. The where text,
// file and line number, goes in front of each message.
bool read_rect_line(Options& o, const std::string& line, const std::string& where, std::string& problem) {
    const std::vector<std::string> w = rect_words(line);
    // A blank line or one that holds only a comment is fine and adds nothing.
    if (w.empty()) return true;
    long x, y, width, height;
    // The word count is tested first, so w[0] to w[3] exist when they are read. Widths from 1 are
    // let through here because --pad can widen them; without --pad the test below refuses 1 to 3
    // along with every other width that is not a multiple of 4.
    if ((w.size() != 4 && w.size() != 5) || !whole(w[0], 0, INT_MAX, x) || !whole(w[1], 0, INT_MAX, y) ||
        !whole(w[2], 1, kSprite.width, width) || !whole(w[3], 1, kSprite.height, height)) {
        problem = where + "wants 'x y w h [name]': whole numbers, w 4 to " + std::to_string(kSprite.width) +
                  ", h 1 to " + std::to_string(kSprite.height);
        return false;
    }
    if (width % 4 != 0 && !o.pad) {
        problem = where + width_problem("w", static_cast<int>(width));
        return false;
    }
    Rect r{static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height), ""};
    if (w.size() == 5) {
        // The name is checked after its escapes are resolved, so a blank in it is fine, while a
        // '/' or a control character is not.
        if (!plain_file_name(w[4])) {
            problem = where + quoted(w[4]) + " is not a file name";
            return false;
        }
        r.name = w[4];
    }
    o.rects.push_back(r);
    return true;
}

bool read_rects(Options& o, std::string& problem) {
    struct stat st {};
    // A folder opens as a stream that reads nothing, which would pass for an empty list.
    if (stat(o.rects_file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        problem = quoted(o.rects_file) + " can't be read: " + strerror(EISDIR);
        return false;
    }
    const host::File in(std::fopen(o.rects_file.c_str(), "rb"));
    if (in == nullptr) {
        problem = quoted(o.rects_file) + " can't be read: " + strerror(errno);
        return false;
    }
    std::string line;
    std::size_t total = 0;
    // Counts every line, blank ones and comments too, so the number in a message matches what an
    // editor shows.
    int number = 1;
    for (int c; (c = std::getc(in.get())) != EOF;) {
        // Counted byte by byte as it is read, because a pipe or device has no size to ask for
        // beforehand.
        if (++total > kRectsMost) {
            problem = quoted(o.rects_file) + " is longer than 64 MB, more than a rectangles file holds";
            return false;
        }
        if (c != '\n') {
            // A line of exactly 4096 bytes still passes; the next byte that is not a newline is
            // refused before it is stored.
            if (line.size() == kRectLineMost) {
                problem = host::shown_name(o.rects_file) + ":" + std::to_string(number) + ": a line longer than " +
                          std::to_string(kRectLineMost) + " bytes";
                return false;
            }
            line += static_cast<char>(c);
            continue;
        }
        if (!read_rect_line(o, line, host::shown_name(o.rects_file) + ":" + std::to_string(number) + ": ", problem))
            return false;
        line.clear();
        ++number;
    }
    // EOF also stands for a read error. This test comes before the last line is parsed, so a line
    // cut short by a failed read is not taken for a whole one.
    if (std::ferror(in.get())) {
        problem = quoted(o.rects_file) + " can't be read: " + strerror(errno);
        return false;
    }
    // The last line may lack its newline. When the file does end in one, line is empty here and
    // read_rect_line accepts it without adding anything.
    if (!read_rect_line(o, line, host::shown_name(o.rects_file) + ":" + std::to_string(number) + ": ", problem))
        return false;
    if (o.rects.empty()) {
        problem = quoted(o.rects_file) + " holds no rectangle";
        return false;
    }
    return true;
}

// A name as C and assemblers take it: letters, digits and '_', not a digit first.
bool c_identifier(const std::string& name) {
    // The empty test comes first because name[0] is looked at next, and an empty name is refused
    // by it.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    // Ranges are written out rather than asked of isalnum, whose answer can change with the
    // locale.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// NAME=FIRST-LAST[@MS].
bool parse_animation(const std::string& text, Options& o, std::string& problem) {
    // Each mark is searched from the one before it, and a search from npos finds nothing. In
    // "walk=0-7@80" the marks are at 4, 6 and 8, which makes FIRST "0", LAST "7" and MS "80".
    const size_t equals = text.find('='), dash = text.find('-', equals), at = text.find('@', dash);
    Animation a;
    // 100 ms a frame holds when no @MS is given, since whole() is then not called for ms.
    long first = 0, last = 0, ms = 100;
    // The two npos tests must stay in front: the offsets computed after them mean something only
    // when both '=' and '-' were found.
    const bool good =
        equals != std::string::npos && dash != std::string::npos &&
        whole(text.substr(equals + 1, dash - equals - 1), 0, 1L << 30, first) &&
        whole(text.substr(dash + 1, at == std::string::npos ? std::string::npos : at - dash - 1), 0, 1L << 30, last) &&
        first <= last && (at == std::string::npos || whole(text.substr(at + 1), 1, 60000, ms));
    if (!good) {
        problem = "--anim wants NAME=FIRST-LAST[@MS], FIRST at most LAST, MS 1 to 60000, not " + quoted(text);
        return false;
    }
    a.name = text.substr(0, equals);
    if (!c_identifier(a.name)) {
        problem = "--anim: " + quoted(a.name) + " is not a name: letters, digits and '_', not a digit first";
        return false;
    }
    a.first = first, a.last = last, a.ms = static_cast<int>(ms);
    o.animations.push_back(a);
    return true;
}

// What the options say together, once each is read.
bool consistent(Options& o, bool grid_only_given, std::string& problem) {
    if (o.grid && !o.rects_file.empty()) {
        problem = "--cell and --rects can't be used together";
        return false;
    }
    // Without a grid these three would have no effect, so they are refused rather than dropped in
    // silence. The flag is needed because a given "0,0" would look just like the default.
    if (grid_only_given && !o.grid) {
        problem = "--offset, --spacing and --order need --cell";
        return false;
    }
    if (o.grid && o.cell_width % 4 != 0 && !o.pad) {
        problem = "--cell: " + width_problem("the width", o.cell_width);
        return false;
    }
    if (!o.name_pattern.empty()) {
        problem = pattern_problem(o.name_pattern);
        if (!problem.empty()) return false;
    }
    // From here on a manifest path that is given has a known kind, so an empty kind below means
    // that no --manifest was given.
    if (!o.manifest_file.empty() && manifest_kind(o.manifest_file).empty()) {
        problem = "--manifest: " + quoted(o.manifest_file) + " ends in none of .json, .h, .inc";
        return false;
    }
    if (!o.remap.empty() && !o.palette_from.empty()) {
        problem = "--remap and --palette-from can't be used together";
        return false;
    }
    const std::string kind = manifest_kind(o.manifest_file);
    if (o.embed && kind != "h" && kind != "inc") {
        problem = "--embed puts the sprites in a .h or .inc manifest: give --manifest one";
        return false;
    }
    if (o.prune && o.manifest_file.empty()) {
        problem = "--prune goes by the manifest: give --manifest";
        return false;
    }
    // A row of 0 or more marks an animation made by --anim-rows; parse_animation leaves row as it
    // is.
    if (!o.grid &&
        std::any_of(o.animations.begin(), o.animations.end(), [](const Animation& a) { return a.row >= 0; })) {
        problem = "--anim-rows names the rows of a grid: give --cell";
        return false;
    }
    // A max_delta of 0 is a real limit, so 0 and up counts as given and only a negative value as
    // not given.
    if (o.remap.empty() && (o.reserved.any() || o.dither != palette::Dither::none || o.max_delta >= 0)) {
        problem = "--reserve, --dither and --max-delta need --remap";
        return false;
    }
    // An output that is also an input would be overwritten by the cut that reads it, so such a
    // pair is refused before any work starts.
    for (const std::string* file : {&o.palette_file, &o.manifest_file, &o.depfile})
        if (file != nullptr && !file->empty() &&
            (*file == o.picture || *file == o.palette_from || *file == o.rects_file || *file == o.remap)) {
            problem = quoted(*file) + " is an input too";
            return false;
        }
    // Reading comes last because read_rect_line looks at o.pad, which is settled only once the
    // whole command line has been seen.
    return o.rects_file.empty() || read_rects(o, problem);
}

}  // namespace

// Expects a positive width that is not a multiple of 4. A width of 10 suggests 8 or 12; a width of
// 3 suggests only 4, since 0 is no width.
std::string width_problem(const std::string& what, int width) {
    const int below = width / 4 * 4, above = below + 4;
    std::string nearest = below == 0 ? std::to_string(above) : std::to_string(below) + " or " + std::to_string(above);
    return what + " " + std::to_string(width) + " is not a multiple of 4: take " + nearest + ", or add --pad";
}

// Parsed::said means that said holds a text to print, Parsed::usage that problem holds the reason,
// and Parsed::run that o is complete and consistent. After usage, o may be half filled and is not
// for use.
Parsed parse_command_line(int argc, char** argv, Options& o, std::string& said, std::string& problem) {
    const std::vector<option> table = companion::getopt_table(kOptions);
    bool grid_only_given = false;
    // getopt's own messages are switched off, since each problem is worded here and returned to
    // the caller. Setting optind to 1 starts the scan at the first argument.
    opterr = 0;
    optind = 1;
    // The leading ':' in the option string makes a missing value come back as ':' instead of '?',
    // which gives it a message of its own.
    for (int c; (c = getopt_long(argc, argv, ":o:", table.data(), nullptr)) != -1;) {
        // A missing value and an empty one look the same in this string; a case that must tell
        // them apart looks at optarg.
        const std::string value = optarg != nullptr ? optarg : "";
        long a = 0, b = 0;
        switch (c) {
            // --help and --version end the scan at once: what follows them is not looked at, but a
            // bad option before them has already returned.
            case kHelp: said = help_text(); return Parsed::said;
            case kVersion: said = "tolvar-cut 1.0\n"; return Parsed::said;
            case kOutput: o.output_dir = value; break;
            case kCell:
                // pair_of holds both numbers to the width limit, so the height needs its own test.
                if (!pair_of(value, 'x', 1, kSprite.width, a, b) || b > kSprite.height) {
                    problem = "--cell wants WxH, W 4 to " + std::to_string(kSprite.width) + " and H 1 to " +
                              std::to_string(kSprite.height) + ", not " + quoted(value);
                    return Parsed::usage;
                }
                o.grid = true, o.cell_width = static_cast<int>(a), o.cell_height = static_cast<int>(b);
                break;
            case kOffset:
            case kSpacing:
                if (!pair_of(value, ',', 0, kCutterLimit.width, a, b)) {
                    problem = std::string(c == kOffset ? "--offset" : "--spacing") +
                              " wants X,Y, whole numbers from 0 to 16384, not " + quoted(value);
                    return Parsed::usage;
                }
                (c == kOffset ? o.offset_x : o.spacing_x) = static_cast<int>(a);
                (c == kOffset ? o.offset_y : o.spacing_y) = static_cast<int>(b);
                grid_only_given = true;
                break;
            case kOrder:
                if (value != "rows" && value != "columns") {
                    problem = "--order wants rows or columns, not " + quoted(value);
                    return Parsed::usage;
                }
                o.by_columns = value == "columns", grid_only_given = true;
                break;
            case kFirst:
            case kCount:
                // --first may be 0, which skips nothing, while --count starts at 1.
                if (!whole(value, c == kFirst ? 0 : 1, 1L << 30, a)) {
                    problem = std::string(c == kFirst ? "--first wants a whole number from 0"
                                                      : "--count wants a whole number from 1") +
                              " to 1073741824, not " + quoted(value);
                    return Parsed::usage;
                }
                (c == kFirst ? o.first : o.count) = a;
                break;
            case kRects: o.rects_file = value; break;
            case kPad: o.pad = true; break;
            case kTransparent:
                if (!whole(value, 0, 255, a)) {
                    problem = "--transparent wants an index from 0 to 255, not " + quoted(value);
                    return Parsed::usage;
                }
                o.transparent = static_cast<int>(a);
                break;
            case kSkipEmpty: o.skip_empty = true; break;
            case kTrim: o.trim = true; break;
            case kName: o.name_pattern = value; break;
            case kForce: o.force = true; break;
            case kPalette: o.palette_file = value; break;
            case kPaletteFrom: o.palette_from = value; break;
            case kManifest: o.manifest_file = value; break;
            case kDepfile: o.depfile = value; break;
            case kDryRun: o.dry_run = true; break;
            case kRemap: o.remap = value; break;
            case kReserve:
                // parse_ranges words the problem itself, and only the option's name is put in
                // front.
                if (!palette::parse_ranges(value, o.reserved, problem)) {
                    problem = "--reserve: " + problem;
                    return Parsed::usage;
                }
                break;
            case kDither:
                if (value != "none" && value != "ordered" && value != "diffuse") {
                    problem = "--dither wants none, ordered or diffuse, not " + quoted(value);
                    return Parsed::usage;
                }
                o.dither = value == "ordered"   ? palette::Dither::ordered
                           : value == "diffuse" ? palette::Dither::diffuse
                                                : palette::Dither::none;
                break;
            case kUnique:
                // "--unique" alone has no optarg and means exact copies only; "--unique=" has an
                // empty one and is refused here.
                if (optarg != nullptr && value != "mirrored") {
                    problem = "--unique takes =mirrored or nothing, not " + quoted(value);
                    return Parsed::usage;
                }
                o.unique = optarg != nullptr ? Unique::mirrored : Unique::exact;
                break;
            case kEmbed: o.embed = true; break;
            case kPrune: o.prune = true; break;
            case kAnim:
                if (!parse_animation(value, o, problem)) return Parsed::usage;
                break;
            case kAnimRows:
                // The <= gives an empty last name a turn of its own, so "walk," and an empty value
                // fail as names instead of passing unnoticed.
                for (size_t at = 0; at <= value.size();) {
                    size_t end = value.find(',', at);
                    if (end == std::string::npos) end = value.size();
                    Animation row;
                    row.name = value.substr(at, end - at);
                    // The row is the number of row animations already listed, so "walk,run" gets
                    // rows 0 and 1, and a second --anim-rows goes on from 2. Entries from --anim
                    // in between don't count.
                    row.row = static_cast<int>(std::count_if(o.animations.begin(), o.animations.end(),
                                                             [](const Animation& other) { return other.row >= 0; }));
                    if (!c_identifier(row.name)) {
                        problem = "--anim-rows: " + quoted(row.name) +
                                  " is not a name: letters, digits and '_', not a digit first";
                        return Parsed::usage;
                    }
                    o.animations.push_back(row);
                    at = end + 1;
                }
                break;
            case kMaxDelta: {
                char* end = nullptr;
                o.max_delta = std::strtod(value.c_str(), &end);
                // The range is written as a negated "inside" test so that NaN, which strtod
                // accepts and which fails every comparison, is refused too.
                if (value.empty() || *end != '\0' || !(o.max_delta >= 0 && o.max_delta <= 1000)) {
                    problem = "--max-delta wants a Delta E from 0 to 1000, not " + quoted(value);
                    return Parsed::usage;
                }
                break;
            }
            case ':':
                problem =
                    (optopt == kOutput ? std::string("-o") : host::shown_name(argv[optind - 1])) + " wants a value";
                return Parsed::usage;
            default:
                // An unknown short option leaves its letter in optopt, which is shown alone
                // because it may stand in a group such as "-xo". Otherwise the whole argument just
                // scanned is shown.
                problem = "unknown option " + quoted(optopt != 0 && optopt < 256
                                                         ? "-" + std::string(1, static_cast<char>(optopt))
                                                         : std::string(argv[optind - 1]));
                return Parsed::usage;
        }
        // Catches "--output=" and its like, whose cases store any text. Let through, an empty
        // --manifest would look to consistent() as if it had not been given.
        if (optarg != nullptr && value.empty()) {
            problem = option_name(c) + " wants a value that is not empty";
            return Parsed::usage;
        }
    }
    // getopt_long has moved the options in front of the other arguments, so exactly one must be
    // left: the picture.
    if (optind != argc - 1) {
        problem = optind == argc ? "no PICTURE given" : "one PICTURE only, not also " + quoted(argv[optind + 1]);
        return Parsed::usage;
    }
    o.picture = argv[optind];
    return consistent(o, grid_only_given, problem) ? Parsed::run : Parsed::usage;
}

}  // namespace cut
