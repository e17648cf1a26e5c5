#include "palette/match.h"

#include <cstdio>
#include <cstring>

namespace palette {

ExactMatch::ExactMatch(const uint8_t* palette, std::string source)
    : source_(std::move(source)), index_of_(std::size_t{1} << 18, -1) {
    std::memcpy(palette_, palette, sizeof palette_);
    for (int i = 255; i >= 0; --i) {
        const uint8_t* c = palette + 3 * i;
        index_of_[static_cast<std::size_t>((c[0] & 63) << 12 | (c[1] & 63) << 6 | (c[2] & 63))] =
            static_cast<int16_t>(i);
    }
}

void ExactMatch::palette(uint8_t* palette) const { std::memcpy(palette, palette_, sizeof palette_); }

bool ExactMatch::row(int32_t y, const uint8_t* rgba, int32_t width, uint8_t* indices, std::string& failure) {
    for (int32_t x = 0; x < width; ++x, rgba += 4) {
        const int key = (rgba[0] >> 2) << 12 | (rgba[1] >> 2) << 6 | (rgba[2] >> 2);
        const int16_t index = index_of_[static_cast<std::size_t>(key)];
        if (index < 0) {
            char said[64];
            snprintf(said, sizeof said, "the pixel at %d,%d has the colour #%02x%02x%02x", x, y, rgba[0], rgba[1],
                     rgba[2]);
            failure = std::string(said) + ", which " + source_ + " lacks";
            return false;
        }
        indices[x] = static_cast<uint8_t>(index);
    }
    return true;
}

}  // namespace palette
