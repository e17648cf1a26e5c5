#pragma once
// Sprite files for tests, from the colour of each pixel, written here by hand from the layout
// (not by the program's encoder, which they are held against).
#include <cstdint>
#include <string>
#include <vector>

namespace support {

// A sprite file of w x h pixels whose pixel (x, y) is colour(x, y): the width in 4-pixel units,
// the height, then plane 0 (the columns 0, 4, 8, ... of every row, top row first), plane 1, ...
template <class F>
std::string sprite_file(int w, int h, F colour) {
    std::string file;
    file += static_cast<char>(w / 4);
    file += static_cast<char>(h);
    for (int plane = 0; plane < 4; ++plane)
        for (int y = 0; y < h; ++y)
            for (int x = plane; x < w; x += 4)
                file += static_cast<char>(colour(x, y));
    return file;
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
