// tolvar-palette's command line and run: the sheets' colours gathered, placed in the free
// entries, and the palette written whole.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "companion/companion.h"
#include "companion/options.h"
#include "companion/outputs.h"
#include "palette/gather.h"
#include "palette/match.h"
#include "palette/palette.h"
#include "palette_tool/palette_tool.h"
#include "platform/host/env.h"
#include "platform/host/names.h"

namespace palette_tool {
namespace {

// Long options without a letter count up from 256, above every character getopt_long can return,
// so none is mistaken for 'o', ':' or '?'.
enum Id { kOutput = 'o', kHelp = 256, kVersion, kBase, kReserve, kTransparent, kColors, kExact };

using companion::counted;
using companion::OptionRow;

// Both the help text and the table for getopt_long are made from these rows. A new row also needs
// an Id and a case in parse_command_line, or its option ends in the default case as unknown.
constexpr OptionRow kOptions[] = {
    {"output", kOutput, "FILE", "the palette: .gpl, .hex, .jasc.pal, else 768 bytes of 6-bit values"},
    {"base", kBase, "PALETTE", "keep this palette's reserved entries, and its colours there"},
    {"reserve", kReserve, "RANGES", "entries left to the game: 0-15,240-255"},
    {"transparent", kTransparent, "N", "the transparent index, given no colour (default 0)"},
    {"colors", kColors, "N", "use at most N entries for the sheets' colours"},
    {"exact", kExact, nullptr, "fail rather than merge colours that do not fit"},
    {"help", kHelp, nullptr, "show this help"},
    {"version", kVersion, nullptr, "show the version"},
};

std::string help_text() {
    std::string text =
        "Usage: tolvar-palette SHEET... -o FILE [OPTION ...]\n"
        "Makes one palette for the sheets of a game: every colour their pixels use (transparent\n"
        "ones left out), as the VGA shows it, in the entries not reserved and not the transparent\n"
        "index, in order of first use. Colours that do not fit are merged by median cut and\n"
        "k-means in CIELAB. Each sheet cut with 'tolvar-cut --remap FILE' then takes its colours.\n\n";
    text += companion::option_lines(kOptions);
    text +=
        "\nOne line on standard output, every problem on standard error. Exit status: 0 the palette\n"
        "was written, 1 it was not (a sheet can't be read, --exact and colours merged), 2 a usage\n"
        "error.\n";
    return text;
}

std::string shown(const std::string& name) { return host::shown_name(name); }
std::string quoted(const std::string& name) { return "'" + shown(name) + "'"; }

// The colours of a sheet's opaque pixels, into `colours`.
bool gather(const std::string& path, palette::Colours& colours) {
    // The rows get a collection of their own, because only after the whole sheet is read does
    // used() tell whether its colours came this way or have to be taken from the picture.
    palette::Colours rows;
    palette::GatherRows gathering(rows);
    Picture picture;
    std::string report;
    if (!companion::read_picture("tolvar-palette", path, &gathering, picture, report)) return false;
    // A truecolour sheet gave its colours row by row; an indexed one has them in its entries.
    if (gathering.used()) {
        // Each colour is carried over with its pixel count, so that the counts of several sheets
        // come together in one collection.
        for (palette::Vga c : rows.colours())
            colours.add(c, rows.pixels_of(c));
    } else {
        colours.add_picture(picture);
    }
    return true;
}

}  // namespace

// Works through the options first and takes what is left as sheets. The checks for a missing sheet
// or output come after the loop, so --help and --version work without either.
Parsed parse_command_line(int argc, char** argv, Options& o, std::string& said, std::string& problem) {
    const std::vector<option> table = companion::getopt_table(kOptions);
    // getopt_long prints nothing itself, since the messages are made here, and its global index is
    // set back so that the scan starts at the first argument.
    opterr = 0;
    optind = 1;
    // The leading colon makes getopt_long return ':' for an option without its value, where it
    // would otherwise return '?' as for an unknown option.
    for (int c; (c = getopt_long(argc, argv, ":o:", table.data(), nullptr)) != -1;) {
        const std::string value = optarg != nullptr ? optarg : "";
        // An empty value, as in --base=, is refused here because an empty base or output later
        // means that the option was not given.
        if (optarg != nullptr && value.empty()) {
            problem = std::string(c == kOutput ? "-o" : "an option") + " wants a value that is not empty";
            return Parsed::usage;
        }
        switch (c) {
            case kHelp: said = help_text(); return Parsed::said;
            case kVersion: said = "tolvar-palette 1.0\n"; return Parsed::said;
            case kOutput: o.output = value; break;
            case kBase: o.base = value; break;
            case kReserve:
                if (!palette::parse_ranges(value, o.reserved, problem)) {
                    problem = "--reserve: " + problem;
                    return Parsed::usage;
                }
                break;
            case kTransparent:
                if (!host::env::parse_whole(value, 0, 255, o.transparent)) {
                    problem = "--transparent wants an index from 0 to 255, not " + quoted(value);
                    return Parsed::usage;
                }
                break;
            case kColors:
                // Zero is refused because colors uses it for no limit; the range starts at 1.
                if (!host::env::parse_whole(value, 1, 256, o.colors)) {
                    problem = "--colors wants a whole number from 1 to 256, not " + quoted(value);
                    return Parsed::usage;
                }
                break;
            case kExact: o.exact = true; break;
            case ':':
                // The index has already moved past the option, so the word before it is the long
                // option as it was typed.
                problem = (optopt == kOutput ? std::string("-o") : shown(argv[optind - 1])) + " wants a value";
                return Parsed::usage;
            default:
                // For an unknown letter optopt holds that letter, so -x is shown as '-x' even from
                // inside a group of letters. An unknown long option leaves it 0, and the whole
                // word is shown instead.
                problem = "unknown option " + quoted(optopt != 0 && optopt < 256
                                                         ? "-" + std::string(1, static_cast<char>(optopt))
                                                         : std::string(argv[optind - 1]));
                return Parsed::usage;
        }
    }
    // GNU getopt_long moves the words that are not options to the end of argv, so sheets may stand
    // before, between or after the options.
    o.sheets.assign(argv + optind, argv + argc);
    if (o.sheets.empty()) {
        problem = "no SHEET given";
        return Parsed::usage;
    }
    if (o.output.empty()) {
        problem = "no palette to write: give -o FILE";
        return Parsed::usage;
    }
    return Parsed::run;
}

int run(const Options& o) {
    // The output is none of the files read, and no folder.
    companion::FilesRead inputs;
    // The files to be read must be noted before the output is added, since the output is checked
    // against them. This comes before any reading, so a bad output name ends as a usage error with
    // no work done.
    for (const std::string& sheet : o.sheets)
        inputs.note(sheet, "");
    inputs.note(o.base, "");
    companion::Outputs outputs;
    std::string problem;
    if (!outputs.add(o.output, inputs, problem)) {
        fprintf(stderr, "tolvar-palette: %s\n", problem.c_str());
        return kExitUsage;
    }

    palette::Palette base;
    if (!o.base.empty() && !companion::read_palette("tolvar-palette", o.base, base)) return kExitFailed;
    palette::Colours colours;
    // The sheets are gathered in the order given, which decides the order of first use. One that
    // can't be read ends the run before anything is written.
    for (const std::string& sheet : o.sheets)
        if (!gather(sheet, colours)) return kExitFailed;

    // Without --base a null pointer is passed, so that the default palette above is not taken for
    // one the user chose.
    const palette::Placement placed =
        palette::place_colours(colours, o.reserved, o.transparent, o.base.empty() ? nullptr : &base, o.colors);
    // Colours found in the base palette need no free entry: of 300 colours with 20 in the base,
    // 280 are left to place.
    const long placing = placed.colours - placed.in_base;
    // The limit can only lower the room: with 200 free entries --colors 64 gives 64, but with 40
    // free it gives 40.
    const long room = o.colors > 0 ? std::min(o.colors, placed.free_entries) : placed.free_entries;
    if (placed.merged > 0) {
        char delta[32];
        snprintf(delta, sizeof delta, "%.1f", placed.largest);
        fprintf(stderr, "tolvar-palette: %s colours for %s entries: %s merged, the largest \u0394E %s%s\n",
                counted(placing).c_str(), counted(room).c_str(), counted(placed.merged).c_str(), delta,
                o.exact ? "; --exact: nothing written" : "");
        // With --exact the run ends before write_output, so a palette already under that name is
        // left as it was.
        if (o.exact) return kExitFailed;
    }
    std::string error;
    // The output's name picks the format, and the bytes are complete before the file is touched.
    const std::string bytes = palette::palette_bytes(palette::format_for_name(o.output), placed.palette);
    if (!companion::write_output(o.output, bytes, true, error)) {
        fprintf(stderr, "tolvar-palette: %s: can't be written: %s\n", shown(o.output).c_str(), error.c_str());
        return kExitFailed;
    }
    companion::StandardOutput out;
    out.print("%s: %s colours from %zu %s", shown(o.output).c_str(), counted(placed.colours).c_str(), o.sheets.size(),
              o.sheets.size() == 1 ? "sheet" : "sheets");
    if (placed.in_base > 0) out.print(", %s of them in %s", counted(placed.in_base).c_str(), shown(o.base).c_str());
    out.print("%s\n", placed.merged > 0 ? ", some merged" : ", each exact");
    // A result other than 0 is an error number for strerror. The palette file is already written
    // by this point.
    if (const int failed = out.finish(); failed != 0) {
        fprintf(stderr, "tolvar-palette: standard output: %s\n", strerror(failed));
        return kExitFailed;
    }
    return kExitDone;
}

}  // namespace palette_tool
