#pragma once
// Sprite files for tests, from the colour of each pixel, through the one planar encoder.
#include <cstdint>
#include <string>
#include <vector>

#include "sprite/planar.h"

namespace support {

// A sprite file of w x h pixels whose pixel (x, y) is colour(x, y).
template <class F>
std::string sprite_file(int w, int h, F colour) {
    std::vector<uint8_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rows[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(colour(x, y));
    const std::vector<uint8_t> file = sprite::encode(rows.data(), w, h, w);
    return std::string(file.begin(), file.end());
}

}  // namespace support
