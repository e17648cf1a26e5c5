#pragma once
// Colours matched to a palette, row by row as a reader decodes them.
#include <cstdint>
#include <string>
#include <vector>

#include "loaders/picture.h"

namespace palette {

// Every pixel gets the lowest index of the palette whose colour is the pixel's as the VGA shows
// it (each 8-bit channel shifted right by 2); a pixel whose colour the palette lacks stops the
// read, named with where it is. Alpha is not looked at. `source` says in the failure where the
// palette came from ("the palette given by --palette-from").
class ExactMatch final : public ColourRows {
public:
    ExactMatch(const uint8_t* palette, std::string source);
    void palette(uint8_t* palette) const override;
    bool row(int32_t y, const uint8_t* rgba, int32_t width, uint8_t* indices, std::string& failure) override;

private:
    uint8_t palette_[768];
    std::string source_;
    std::vector<int16_t> index_of_;  // 6-bit colour (r << 12 | g << 6 | b) to the lowest index; -1: none
};

}  // namespace palette
