#pragma once
// tolvar-cut: a sprite sheet cut into planar sprite files in one command, for build scripts.
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "companion/outputs.h"
#include "loaders/picture.h"
#include "loaders/png.h"
#include "palette/match.h"

namespace cut {

constexpr int kExitDone = 0, kExitFailed = 1, kExitUsage = 2;
constexpr PictureLimit kCutterLimit = kCompanionLimit;

// An animation of --anim: sprites first to last as the manifest numbers them, each frame shown
// `ms` milliseconds. With --anim-rows a row of the grid is one (first and last -1, `row` its row).
struct Animation {
    std::string name;
    long first = -1, last = -1;
    int row = -1;
    int ms = 100;
};

enum class Unique { none, exact, mirrored };

// A rectangle given in a --rects file, with the name given on its line (empty for none).
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    std::string name;
};

struct Options {
    std::string picture;
    std::string output_dir;  // empty: the current directory
    bool grid = false;
    int cell_width = 0, cell_height = 0;
    int offset_x = 0, offset_y = 0, spacing_x = 0, spacing_y = 0;
    bool by_columns = false;
    long first = 0;
    long count = -1;  // -1: every cell
    std::string rects_file;
    std::vector<Rect> rects;
    bool pad = false;
    int transparent = 0;
    bool skip_empty = false, trim = false;
    std::string name_pattern;  // empty: the grabber's numbering
    bool force = false;
    std::string palette_file, palette_from, manifest_file, depfile;
    bool dry_run = false;
    std::string remap;  // the palette every pixel is remapped to
    std::bitset<256> reserved;
    palette::Dither dither = palette::Dither::none;
    double max_delta = -1;  // < 0: any
    Unique unique = Unique::none;
    bool embed = false;  // the sprites' bytes in the manifest, no sprite file
    bool prune = false;  // the files the manifest named before and this cut does not write removed
    std::vector<Animation> animations;
};

// The command line checked whole, --rects file included; a usage error gives kExitUsage with its
// line in `problem`, --help and --version give done with the text to print in `said`.
enum class Parsed { run, said, usage };
Parsed parse_command_line(int argc, char** argv, Options& options, std::string& said, std::string& problem);

// A width that is not a multiple of 4, told with the two nearest that are.
std::string width_problem(const std::string& what, int width);

// One cell to cut, in cut order.
struct Cell {
    long index = 0;                           // in cut order, from 0
    int row = 0, col = 0;                     // in the grid; a --rects line's number (from 0) as row, col 0
    int x = 0, y = 0, width = 0, height = 0;  // in the picture, as asked
    std::string given_name;                   // from --rects
};

// Each cell of the grid, the rectangles, or the whole picture that --first and --count take, in
// cut order.
void for_each_cell(const Options& options, int picture_width, int picture_height,
                   const std::function<void(const Cell&)>& take);

// What one cell gives: the sprite's rectangle in the picture (width a multiple of 4, the columns
// beyond the cell filled with the transparent index), its offset in the cell.
struct Sprite {
    Cell cell;
    int x = 0, y = 0, width = 0, height = 0;
    int trim_x = 0, trim_y = 0;
    std::string file;              // as written, the output folder included
    std::string name;              // the file's name without folder and extension
    companion::OutputPlace place;  // what stands at `file` before the cut
    long alias = -1;               // --unique: the earlier sprite whose file this one is; -1: its own
    bool mirrored = false;         // that sprite's left-right mirror
};

// Whether the cell holds only the transparent index.
bool empty_cell(const Picture& picture, const Cell& cell, int transparent);
// The sprite of a cell of the picture: padded to a multiple of 4 and, under trim, cut to the
// bounding box of what is not transparent, its left and right on 4-pixel columns.
Sprite sprite_of(const Picture& picture, const Cell& cell, const Options& options);
// The sprite file's bytes; `rows` is room for one sprite's pixels.
std::vector<uint8_t> sprite_bytes(const Picture& picture, const Sprite& sprite, int transparent,
                                  std::vector<uint8_t>& rows);

bool has_control_character(const std::string& text);
// A name that is one file in the output folder, and one that a make rule and a listing can show.
bool plain_file_name(const std::string& name);
// Whether the bytes are UTF-8, which is all a JSON manifest can hold.
bool valid_utf8(const std::string& text);

// The --name pattern's problem, or empty when it is good.
std::string pattern_problem(const std::string& pattern);
// The pattern's name for the nth sprite written (from 1) of a cell, which is frame `frame` (from 0)
// of the animation `anim` (the empty name when it is in none, `frame` then its sprite index).
std::string expand_pattern(const std::string& pattern, long n, const Cell& cell, const std::string& base,
                           const std::string& anim = "", long frame = 0);
// The picture's name without folder and extension.
std::string base_name(const std::string& path);

// The manifest's kind by its name's extension: "json", "h", "inc", or empty.
std::string manifest_kind(const std::string& path);
// A name as a C identifier in upper case (letters, digits, '_'; not starting with a digit).
std::string identifier(const std::string& name);
// What a manifest lists: the sprites (each alias an index into this list), the animations (their
// frames indices into it too), the picture's size, and for --embed each sprite's file bytes.
struct ManifestAnimation {
    std::string name;
    std::vector<long> frames;
    int ms = 100;
};
struct ManifestInput {
    std::string kind;  // "json", "h" or "inc"
    std::string path;
    const Options* options = nullptr;
    std::vector<Sprite> sprites;
    std::vector<ManifestAnimation> animations;
    int picture_width = 0, picture_height = 0;
    std::function<std::vector<uint8_t>(const Sprite&)> bytes;  // a sprite's file
};
std::string manifest_text(const ManifestInput& manifest);
// The prefix of every name a .h or .inc manifest defines: its file name, upper-cased, without its
// extension ("frames.h": FRAMES).
std::string manifest_prefix(const std::string& manifest_path);
// Every name a .h or .inc manifest defines with #define or equ, with its value and the sprite it
// is for (its index, or what else it names), in the order the manifest defines them; and the
// names a game defines for the header (kReservedName), which it must not define too. The one
// list that both the manifest and the check of its names are made from.
struct Constant {
    std::string name;
    long value;
    long sprite;
};
constexpr long kManifestName = -1, kAnimationName = -2, kReservedName = -3;
std::vector<Constant> manifest_constants(const ManifestInput& manifest);
// Two names of one spelling (which no compiler or assembler takes), or empty.
std::string constants_problem(const ManifestInput& manifest);
// The sprite files an existing manifest names, relative to its folder; none for one without a
// table of files (a manifest of an earlier version), or none that can be read.
std::vector<std::string> files_named_by(const std::string& manifest_path);
// The make rule: every output, then every file read; and, when `primary` is named (the output the
// makefile's recipe makes), `primary` on every other output.
std::string depfile_text(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                         const std::string& primary = "");
// Why make can't read the name in a rule as the file it is (escaped as make reads escapes, it
// still is no file name to make), or empty.
std::string make_problem(const std::string& path);

// A sprite file written whole or not at all; an existing one replaced only when asked.
bool write_sprite_file(const std::string& path, const std::vector<uint8_t>& bytes, bool replace, std::string& error);

int run(const Options& options);

}  // namespace cut
