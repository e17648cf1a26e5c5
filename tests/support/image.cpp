/*
 * Reads a binary PPM into 8-bit RGB and counts the pixels that differ from an expected picture. A
 * file that is refused gives an image of width 0, which the comparison then reports as a size
 * mismatch, so a caller expecting a real size needs no separate check.
 */
#include "support/image.h"

#include <cctype>
#include <cstdlib>

namespace support {

Image parse_ppm(const std::string& bytes) {
    Image img;
    size_t pos = 0;
    // Returns the next header word, skipping white space and # comments. At the end of the data it
    // is empty, which atoi turns into 0, and the range check below refuses that.
    auto token = [&]() -> std::string {
        for (;;) {
            while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos])))
                ++pos;
            if (pos < bytes.size() && bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
                continue;
            }
            break;
        }
        size_t start = pos;
        while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos])))
            ++pos;
        return bytes.substr(start, pos - start);
    };
    if (token() != "P6") return img;
    int w = std::atoi(token().c_str());
    int h = std::atoi(token().c_str());
    int maxval = std::atoi(token().c_str());
    ++pos;  // the one whitespace byte before the samples
    if (w <= 0 || h <= 0 || maxval <= 0 || maxval > 65535) return img;
    // 16-bit samples (as some converters write for a 24-bit screen) are scaled back to 8 bits.
    size_t bytes_per_sample = maxval > 255 ? 2 : 1;
    size_t samples = static_cast<size_t>(w) * h * 3;
    // img is filled in only after this last check, so a cut-off file leaves the width at 0.
    if (pos + samples * bytes_per_sample > bytes.size()) return img;
    img.width = w;
    img.height = h;
    img.rgb.resize(samples);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data() + pos);
    for (size_t i = 0; i < samples; ++i) {
        unsigned v = bytes_per_sample == 2 ? (data[2 * i] << 8 | data[2 * i + 1]) : data[i];
        // Adding half of maxval rounds to the nearest value: 32896 of 65535 becomes 128.
        img.rgb[i] = static_cast<uint8_t>((v * 255u + unsigned(maxval) / 2) / unsigned(maxval));
    }
    return img;
}

long wrong_pixels(const Image& image, int width, int height, const std::function<uint32_t(int x, int y)>& expected,
                  Area left_out) {
    // Has to come first, because pixel() doesn't check its coordinates.
    if (image.width != width || image.height != height) return -1;
    long wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x >= left_out.x && x < left_out.x + left_out.w && y >= left_out.y && y < left_out.y + left_out.h)
                continue;
            if (image.pixel(x, y) != expected(x, y)) ++wrong;
        }
    return wrong;
}

}  // namespace support
