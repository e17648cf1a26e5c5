#pragma once
// Pictures as the tests see them: RGB pixels read from a PPM (a frame the program dumped, a
// window's screenshot, a converter's output), and how many of them differ from what was expected.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace support {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes per pixel, row by row
    // 0xRRGGBB
    uint32_t pixel(int px, int py) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(py) * width + px) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// Reads a binary PPM (P6, 8- or 16-bit samples, as 8-bit RGB); width 0 when it is not one.
Image parse_ppm(const std::string& bytes);

// w x h pixels with their top left corner at (x, y).
struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};

// Pixels of the image whose colour is not expected(x, y) (0xRRGGBB), those in `left_out` (the
// grab rectangle's outline, say) not counted; -1 when the image is not width x height.
long wrong_pixels(const Image& image, int width, int height, const std::function<uint32_t(int x, int y)>& expected,
                  Area left_out = {});

}  // namespace support
