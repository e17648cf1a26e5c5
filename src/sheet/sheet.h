#pragma once
// tolvar-sheet: the grabber's sprite files laid out on one indexed PNG (and, on request, each on
// its own), with the palette of a picture the grabber reads.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sprite/planar.h"

namespace sheet {

// A sprite file, turned from plane blocks into rows of pixels.
struct Sprite {
    std::string path;  // as given, or PBMnnn.PBM
    sprite::Rows rows;
};

// Reads a sprite file: every sprite its two header bytes can describe, up to 1020 x 255, more
// than the grabber's sprite buffer holds. A file with no whole header, one of width or height 0
// and one shorter than its header says give false, with what is wrong in `problem`.
bool read_sprite(const std::string& path, Sprite& sprite, std::string& problem);

// The sheet: cells of the largest width and the largest height among the sprites, `columns` to a
// row, one pixel between cells, colour 0 elsewhere; then every pixel enlarged `scale` times.
struct Layout {
    int columns = 1, rows = 1;
    int cell_width = 0, cell_height = 0;
    int scale = 1;
    long width = 0, height = 0;  // of the PNG
};
Layout lay_out(const std::vector<Sprite>& sprites, int columns, int scale);

// As many columns as fit in `limit` pixels of output, at least one.
int fitting_columns(int cell_width, int scale, int limit);

// Row y of the sheet's PNG, width bytes.
void sheet_row(const std::vector<Sprite>& sprites, const Layout& layout, long y, uint8_t* row);

// A cut's JSON manifest (tolvar-cut --manifest), as the sheet needs it: every path relative to
// the manifest's folder is given here as the path to open.
struct CutManifest {
    long width = 0, height = 0;  // of the picture cut
    int transparent = 0;
    std::string picture, palette;  // palette empty: none named
    struct Entry {
        std::string file;
        long x = 0, y = 0;  // the sprite's corner in the picture
        long cell_x = 0, cell_y = 0, cell_width = 0, cell_height = 0;
        bool mirrored = false;  // the file holds its left-right mirror
    };
    std::vector<Entry> sprites;
};
// False with what is wrong in `problem` when it is no manifest of a cut.
bool read_cut_manifest(const std::string& path, CutManifest& manifest, std::string& problem);

// The rows of the picture a cut was made from, each sprite where it was cut and clipped to its
// cell, the transparent index where nothing was; every pixel enlarged `scale` times. `file_of`
// gives each entry's index among the sprites read (-1: none could be). Rows are asked for from
// the top down, as a PNG is written.
class CanvasRows {
public:
    CanvasRows(const CutManifest& manifest, const std::vector<Sprite>& sprites, const std::vector<long>& file_of,
               int scale);
    void operator()(long y, uint8_t* row);

private:
    const CutManifest& manifest_;
    const std::vector<Sprite>& sprites_;
    const std::vector<long>& file_of_;
    int scale_;
    std::vector<size_t> by_top_;  // entries by their top row
    size_t next_ = 0;             // the first in by_top_ not yet begun
    std::vector<size_t> active_;  // those that may cross the row
    std::vector<uint8_t> unscaled_;
};

// 256 palette entries as the window shows them: 6-bit DAC values, widened to 8 bits.
using Palette = std::vector<uint8_t>;  // 768 bytes
Palette widened(const uint8_t* dac);

// Writes an 8-bit indexed PNG of width x height pixels, its rows from `row`, the index
// `transparent` transparent (-1: none). The file appears whole or not at all, and one it replaces keeps its
// mode. False with the reason in `error`.
// The longest side libpng writes unless told otherwise (1000000 pixels).
extern const long kLargestPngSide;
using RowSource = std::function<void(long y, uint8_t* row)>;
bool write_png(const std::string& path, long width, long height, const RowSource& row, const Palette& palette,
               int transparent, std::string& error);

// The PNG beside a sprite file, named after it: dir/PBM001.PBM gives dir/PBM001.png.
std::string own_png_name(const std::string& sprite_path);

}  // namespace sheet
