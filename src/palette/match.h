#pragma once
// Colours matched to a palette, row by row as a reader decodes them: exactly (--palette-from), or
// to the nearest colour a game's palette has (--remap).
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "loaders/picture.h"
#include "palette/colour.h"
#include "palette/palette.h"

namespace palette {

// Every pixel gets the lowest index of the palette whose colour is the pixel's as the VGA shows
// it (each 8-bit channel shifted right by 2); a pixel whose colour the palette lacks stops the
// read, named with where it is. Alpha is not looked at. `source` says in the failure where the
// palette came from ("the palette given by --palette-from").
class ExactMatch final : public ColourRows {
public:
    ExactMatch(const Palette& palette, std::string source);
    void palette(uint8_t* palette) const override;
    int16_t entries() const override { return static_cast<int16_t>(palette_.count); }
    bool row(int32_t y, const uint8_t* rgba, int32_t width, uint8_t* indices, std::string& failure) override;

private:
    Palette palette_;
    std::string source_;
    std::vector<int16_t> index_of_;  // 6-bit colour (r << 12 | g << 6 | b) to the lowest index; -1: none
};

enum class Dither { none, ordered, diffuse };

struct RemapOptions {
    Palette palette;
    int transparent = 0;        // the index a transparent pixel gets, and no opaque one
    std::bitset<256> reserved;  // indices no pixel gets
    Dither dither = Dither::none;
};

// How exact a remap was.
struct RemapReport {
    long pixels = 0;               // opaque pixels remapped
    long not_exact = 0;            // of them, those whose colour the palette lacks
    double largest = 0;            // the largest Delta E between a pixel and its entry
    int32_t at_x = -1, at_y = -1;  // the first pixel of that Delta E
};

// Every pixel gets the index of the nearest colour of the palette by CIE76 Delta E (the entries'
// 6-bit values widened as the VGA shows them; ties to the lowest index), after an exact match on
// the colour as the VGA shows it, which wins before any distance. A pixel of alpha below 128 gets
// the transparent index; no opaque one does, nor a reserved entry, nor one past the palette's
// colours. Ordered dithering adds an 8 x 8 Bayer threshold in sRGB, spread over the palette's
// typical neighbour distance (the median, over the entries that can be given, of the distance in
// sRGB to the nearest other); diffusion carries each pixel's error in CIELAB to its neighbours as
// Floyd and Steinberg did, left to right. An exact pixel and a transparent one take no error and
// pass none on.
class Remap final : public ColourRows {
public:
    explicit Remap(const RemapOptions& options);
    void palette(uint8_t* palette) const override;
    int16_t entries() const override { return static_cast<int16_t>(options_.palette.count); }
    // Rows must come in order, from row 0.
    bool row(int32_t y, const uint8_t* rgba, int32_t width, uint8_t* indices, std::string& failure) override;

    // A picture of indices remapped in place by the colours of its entries as the file holds them
    // (its alphas, and its own transparent index, transparent), and given the palette.
    void remap_picture(Picture& picture);

    // Whether no entry can be given to an opaque pixel.
    bool nothing_to_give() const { return usable_.empty(); }
    // Whether rows have been remapped (a reader handed them, or remap_picture did).
    bool done() const { return next_y_ > 0 || rows_ > 0; }
    const RemapReport& report() const { return report_; }

private:
    // A colour's nearest entry and how far it is, found once for each colour seen.
    struct Found {
        uint8_t index;
        bool exact;   // the palette has the colour as the VGA shows it
        float delta;  // 0 when exact
    };
    Found nearest(uint8_t r, uint8_t g, uint8_t b);
    uint8_t nearest(const Lab& lab) const;
    void note(int32_t x, int32_t y, double delta);

    RemapOptions options_;
    std::vector<uint8_t> usable_;       // the indices an opaque pixel may get, in order
    std::vector<Lab> lab_;              // each entry's colour
    std::vector<int16_t> exact_;        // 6-bit colour to the lowest usable index; -1: none
    double spread_ = 0;                 // of the ordered dither, in sRGB steps
    std::vector<uint32_t> cache_keys_;  // colour | 1 << 24 where filled
    std::vector<Found> cache_values_;
    uint32_t last_rgb_ = 1u << 24;  // the colour before, when it was not exact, and what it got
    Found last_{};
    size_t cache_filled_ = 0;
    std::vector<Lab> error_, next_error_;  // what diffusion carries into this row and the next
    int32_t next_y_ = 0;
    long rows_ = 0;
    RemapReport report_;
};

// "0-15,240-255": the indices of the ranges, each a single index or FIRST-LAST, 0 to 255; false
// with what is wrong in `problem`.
bool parse_ranges(const std::string& text, std::bitset<256>& ranges, std::string& problem);

}  // namespace palette
