/*
 * Writes PIX files as byte strings, a header followed by an image record, and makes a palette and
 * pixels to put in them.
 */
#include "support/pix.h"

namespace support {
namespace {

// Low byte first; bits above the 16th are dropped, so 320 becomes 40 01.
void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

std::string pix_header(unsigned width, unsigned height, const char* magic) {
    std::string s(magic, 2);
    put16(s, width);
    put16(s, height);
    s += '\xF7';  // screen flags
    s += '\0';    // background
    return s;
}

std::string pix_record(unsigned width, unsigned height, const std::vector<uint8_t>& palette,
                       const std::vector<uint8_t>& pixels) {
    std::string s;
    // The two zeros are the placement. Palette and pixels follow the size unchecked, so short
    // vectors give a short record.
    put16(s, 0);
    put16(s, 0);
    put16(s, width);
    put16(s, height);
    s.append(palette.begin(), palette.end());
    s.append(pixels.begin(), pixels.end());
    return s;
}

std::string standard_pix(int width, int height, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& pixels) {
    return pix_header(width, height) + pix_record(width, height, palette, pixels);
}

std::vector<uint8_t> distinct_palette() {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) {
        // Red is the same for four entries in a row, and green tells those four apart.
        p[3 * i] = static_cast<uint8_t>(i / 4);
        p[3 * i + 1] = static_cast<uint8_t>((i % 4) * 21);
        p[3 * i + 2] = static_cast<uint8_t>(63 - i / 4);
    }
    return p;
}

std::vector<uint8_t> pattern_pixels(int width, int height) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) px[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x * 7 + y * 13 + (x >> 5));
    return px;
}

}  // namespace support
