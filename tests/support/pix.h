#pragma once
// PIX files built byte by byte for the tests, and pictures to put in them.
#include <cstdint>
#include <string>
#include <vector>

namespace support {

// The 8-byte file header.
std::string pix_header(unsigned width, unsigned height, const char* magic = "PX");

// An image record: placement, size, 768 palette bytes, pixels.
std::string pix_record(unsigned width, unsigned height, const std::vector<uint8_t>& palette,
                       const std::vector<uint8_t>& pixels);

// A standard PIX file: one record at 0/0 of the header's size.
std::string standard_pix(int width, int height, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& pixels);

// Palette with 256 distinct colours: entry i is (i / 4, (i % 4) x 21, 63 - i / 4).
std::vector<uint8_t> distinct_palette();

// Pixels of a picture in which neighbouring pixels, rows and planes all differ.
std::vector<uint8_t> pattern_pixels(int width, int height);

}  // namespace support
