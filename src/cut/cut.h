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
// The pattern's name for the nth sprite written (from 1) of a cell.
std::string expand_pattern(const std::string& pattern, long n, const Cell& cell, const std::string& base);
// The picture's name without folder and extension.
std::string base_name(const std::string& path);

// The manifest's kind by its name's extension: "json", "h", "inc", or empty.
std::string manifest_kind(const std::string& path);
// A name as a C identifier in upper case (letters, digits, '_'; not starting with a digit).
std::string identifier(const std::string& name);
std::string manifest_text(const std::string& kind, const std::string& manifest_path, const Options& options,
                          const std::vector<Sprite>& sprites);
// Every name a .h or .inc manifest defines, with its value and the sprite it is for (its index;
// -1 for the header's include guard), in the order the manifest defines them. The one list that
// both the manifest and the check of its names are made from.
struct Constant {
    std::string name;
    long value;
    long sprite;
};
std::vector<Constant> manifest_constants(const std::string& kind, const std::string& manifest_path,
                                         const std::vector<Sprite>& sprites);
// Two constants of one name (which no compiler or assembler takes), or empty.
std::string constants_problem(const std::string& kind, const std::string& manifest_path,
                              const std::vector<Sprite>& sprites);
// The make rule: every output, then every file read.
std::string depfile_text(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);
// Why make can't read the name in a rule as the file it is (escaped as make reads escapes, it
// still is no file name to make), or empty.
std::string make_problem(const std::string& path);

// A sprite file written whole or not at all; an existing one replaced only when asked.
bool write_sprite_file(const std::string& path, const std::vector<uint8_t>& bytes, bool replace, std::string& error);

int run(const Options& options);

}  // namespace cut
