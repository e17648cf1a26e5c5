#pragma once
// One palette for many pictures: the colours their pixels use, gathered as the VGA shows them,
// then placed in the entries a game leaves free, exactly where they fit and reduced by a
// quantizer where they do not.
#include <bitset>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "loaders/picture.h"
#include "palette/colour.h"
#include "palette/palette.h"

namespace palette {

// A colour as the VGA shows it: 6 bits a channel, r << 12 | g << 6 | b.
using Vga = uint32_t;
inline Vga vga_of(uint8_t r8, uint8_t g8, uint8_t b8) {
    return static_cast<Vga>(r8 >> 2) << 12 | static_cast<Vga>(g8 >> 2) << 6 | static_cast<Vga>(b8 >> 2);
}
Lab lab_of_vga(Vga colour);  // its 6-bit values widened as the window shows them

// The colours of opaque pixels, each with how many pixels have it, in order of first use.
class Colours {
public:
    void add(Vga colour, long pixels = 1);
    // Every opaque pixel of a picture of indices, row by row: an entry of alpha below 128, or
    // the picture's own transparent index, is transparent.
    void add_picture(const Picture& picture);
    const std::vector<Vga>& colours() const { return order_; }
    long pixels_of(Vga colour) const { return count_.at(colour); }

private:
    std::vector<Vga> order_;
    std::unordered_map<Vga, long> count_;
};

// What a reader hands a truecolour picture's rows to when only its colours are wanted.
class GatherRows final : public ColourRows {
public:
    explicit GatherRows(Colours& into) : into_(into) {}
    void palette(uint8_t* palette) const override;
    int16_t entries() const override { return 0; }
    bool row(int32_t y, const uint8_t* rgba, int32_t width, uint8_t* indices, std::string& failure) override;
    // Whether a reader handed rows (the picture had no indices).
    bool used() const { return used_; }

private:
    Colours& into_;
    bool used_ = false;
};

struct Placement {
    Palette palette;       // 256 entries
    long colours = 0;      // distinct colours gathered
    long in_base = 0;      // of them, held by the base palette's reserved entries
    long merged = 0;       // of them, given an entry of another colour
    double largest = 0;    // the largest Delta E a colour is from its entry
    int free_entries = 0;  // entries left for the colours
};

// The colours placed in the entries that are neither reserved nor the transparent index, in order
// of first use, after those the base palette holds in its reserved entries (which it keeps). More
// colours than free entries, or than `most` (0: no limit), are reduced to as many by median cut,
// weighted by their pixels, refined by k-means in CIELAB from the median cut's colours.
Placement place_colours(const Colours& gathered, const std::bitset<256>& reserved, int transparent, const Palette* base,
                        int most);

}  // namespace palette
