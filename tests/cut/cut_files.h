#pragma once
// What the cutter's tests share: the binary run in a folder, pictures written as PNG by Pillow,
// and sprite files computed from the picture's pixels.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pillow.h"
#include "support/run.h"

namespace cut_test {

using support::kPython;

// A picture as the tests hold it: indices and a 6-bit palette.
struct Sheet {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;  // 768 6-bit values
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Neighbouring pixels differ, and every 16 x 16 block with both coordinates odd holds only colour 0.
Sheet patterned(int width, int height);

// The sheet as an 8-bit indexed PNG by Pillow, its palette widened as v << 2; bits and a
// transparent index when given; entries: how many palette entries the PNG holds. A path ending
// in .gif gets Pillow's GIF of the sheet instead (a GIF89a when a transparent index is given).
void write_png(const std::string& path, const Sheet& sheet, int bits = 8, int transparent = -1, int entries = 256);

// The sprite file of the rectangle of the sheet; columns at or beyond `inside` from x are `fill`.
std::string planar(const Sheet& sheet, int x, int y, int w, int h, int inside = -1, uint8_t fill = 0);

// The pixels of a sprite file, read back by its layout: plane block p holds columns p, p + 4, ...
Sheet sprite_pixels(const std::string& file);

support::RunResult cut(const support::ScratchDir& dir, std::vector<std::string> args);

// Every file in the folder, by name.
std::vector<std::string> files_in(const std::string& dir);

}  // namespace cut_test
