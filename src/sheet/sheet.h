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

// 256 palette entries as the window shows them: 6-bit DAC values, widened to 8 bits.
using Palette = std::vector<uint8_t>;  // 768 bytes
Palette widened(const uint8_t* dac);

// Writes an 8-bit indexed PNG of width x height pixels, its rows from `row`, colour 0
// transparent when asked. The file appears whole or not at all, and one it replaces keeps its
// mode. False with the reason in `error`.
// The longest side libpng writes unless told otherwise (1000000 pixels).
extern const long kLargestPngSide;
using RowSource = std::function<void(long y, uint8_t* row)>;
bool write_png(const std::string& path, long width, long height, const RowSource& row, const Palette& palette,
               bool transparent, std::string& error);

// The PNG beside a sprite file, named after it: dir/PBM001.PBM gives dir/PBM001.png.
std::string own_png_name(const std::string& sprite_path);

}  // namespace sheet
