#pragma once
// The planar sprite file: byte 0 the width in 4-pixel units, byte 1 the height, then four plane
// blocks of height rows x width/4 bytes, plane 0 holding columns 0, 4, 8, ... The grabber's S
// writes it, its L reads it back, tolvar-sheet lays it out and tolvar-cut makes it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sprite {

// The largest sprite a reader takes.
struct SpriteLimit {
    int width;    // pixels
    int height;   // rows
    long pixels;  // width x height
};
constexpr SpriteLimit kFormatLimit{4 * 255, 255, 4L * 255 * 255};  // what the two header bytes hold
constexpr SpriteLimit kGrabberLimit{4 * 255, 255, 10000};          // the grabber's sprite buffer, 100 x 100

// A limit as the programs' lines give it: "1020x255" (its width and height), "10,000" (its
// pixels, thousands marked).
std::string size_text(const SpriteLimit& limit);
std::string pixels_text(const SpriteLimit& limit);

// A sprite as rows of pixels.
struct Rows {
    int width = 0;  // pixels, a multiple of 4
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height, row by row
};

// The bytes of a file of width x height pixels: 2 + width x height.
constexpr std::size_t file_size(int width, int height) {
    return 2 + static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// The file's bytes for width x height pixels taken from rows `stride` bytes apart.
// width is a multiple of 4 within kFormatLimit.
std::vector<uint8_t> encode(const uint8_t* pixels, int width, int height, std::ptrdiff_t stride);
std::vector<uint8_t> encode(const Rows& rows);

// Whether the first two bytes describe a sprite within the limit whose body fits in `size`
// bytes; false with what is wrong in `problem`. A width or height of 0 is no sprite.
bool check_header(const uint8_t* bytes, std::size_t size, const SpriteLimit& limit, std::string& problem);

// The rows of a sprite file's bytes; false with what is wrong in `problem`. Bytes past the
// sprite's end are not looked at.
bool decode(const uint8_t* bytes, std::size_t size, const SpriteLimit& limit, Rows& rows, std::string& problem);

}  // namespace sprite
