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

// Grabs that the headless grabber makes: the size arguments, the script's moves from the start
// at (150, 85), and the rectangle that is then saved. The corners, the smallest and the largest
// sprite, and one near the bottom edge.
struct Grab {
    std::vector<std::string> sizes;
    std::string moves;
    int x, y, w, h;
};
inline const std::vector<Grab>& grabs() {
    static const std::vector<Grab> all = {
        {{}, "", 150, 85, 20, 30},
        {{"4", "1"}, "move -149 -85\n", 1, 0, 4, 1},
        {{"12", "7"}, "move -147 500\n", 3, 193, 12, 7},
        {{"100", "100"}, "move 68 15\n", 218, 100, 100, 100},
    };
    return all;
}

}  // namespace support
