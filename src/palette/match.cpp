/*
 * Turns rows of RGBA pixels into palette indices by way of tables with one slot per 6-bit colour,
 * 64 x 64 x 64 in all. The strict matcher fails at the first colour its table lacks. The lenient
 * one tries its table first, then searches the permitted entries by distance in CIELAB, with an
 * optional dither. Its constructor prepares what row() reads; row() then updates the cache, the
 * carried error and the report from one call to the next, so one object serves one sequence of
 * rows. Pictures that already hold indices are expanded to RGBA and sent through the same row().
 */
#include "palette/match.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace palette {

// ---- The exact match ----

ExactMatch::ExactMatch(const Palette& palette, std::string source)
    : palette_(palette), source_(std::move(source)), index_of_(std::size_t{1} << 18, -1) {
    // Runs from the last entry to the first so that, of entries with the same colour, the lowest
    // index is written last and stays: with the colour at 3 and 7, slot 7 is overwritten by 3.
    for (int i = palette.count - 1; i >= 0; --i) {
        const uint8_t* c = palette.rgb + 3 * i;
        // The masks keep the key within 0 to 262143, the size of the table, whatever the palette's
        // bytes hold.
        index_of_[static_cast<std::size_t>((c[0] & 63) << 12 | (c[1] & 63) << 6 | (c[2] & 63))] =
            static_cast<int16_t>(i);
    }
}

void ExactMatch::palette(uint8_t* palette) const { std::memcpy(palette, palette_.rgb, sizeof palette_.rgb); }

// Stops at the first colour without an entry; the indices to its left have been written by then.
bool ExactMatch::row(int32_t y, const uint8_t* rgba, int32_t width, uint8_t* indices, std::string& failure) {
    for (int32_t x = 0; x < width; ++x, rgba += 4) {
        const int key = (rgba[0] >> 2) << 12 | (rgba[1] >> 2) << 6 | (rgba[2] >> 2);
        const int16_t index = index_of_[static_cast<std::size_t>(key)];
        if (index < 0) {
            char said[64];
            // Two coordinates of 11 characters at most make 59 characters with the text, so 64
            // hold it; the source, of unknown length, is appended as a string.
            snprintf(said, sizeof said, "the pixel at %d,%d has the colour #%02x%02x%02x", x, y, rgba[0], rgba[1],
                     rgba[2]);
            failure = std::string(said) + ", which " + source_ + " lacks";
            return false;
        }
        indices[x] = static_cast<uint8_t>(index);
    }
    return true;
}

// ---- The nearest colour ----

namespace {

// Holds 0 to 63 once each, so the 64 thresholds of a block are evenly spaced and average to no
// shift.
constexpr uint8_t kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                  {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                  {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                  {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// Takes 8-bit channels, where the constructors build the same key from 6-bit ones: 255, 128, 4
// become 63, 32, 1, which gives 260097.
int key_of(uint8_t r, uint8_t g, uint8_t b) { return (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2); }

// Limits first, then rounds by adding a half before the cast cuts the fraction off: 12.5 gives 13,
// and 255 becomes 255.5 and so 255.
uint8_t clamped(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

}  // namespace

Remap::Remap(const RemapOptions& options) : options_(options), exact_(std::size_t{1} << 18, -1) {
    const Palette& p = options_.palette;
    // Filled in ascending order, which both the tie rule of nearest() and the reversed walk below
    // depend on.
    for (int i = 0; i < p.count; ++i)
        if (!options_.reserved[static_cast<size_t>(i)] && i != options_.transparent)
            usable_.push_back(static_cast<uint8_t>(i));
    // Covers all 256 entries so that it can be indexed by palette index directly, not by a
    // position in usable_.
    lab_.resize(256);
    for (int i = 0; i < 256; ++i)
        lab_[static_cast<size_t>(i)] =
            lab_of(widened(p.rgb[3 * i]), widened(p.rgb[3 * i + 1]), widened(p.rgb[3 * i + 2]));
    for (auto i = usable_.rbegin(); i != usable_.rend(); ++i) {
        const uint8_t* c = p.rgb + 3 * *i;
        exact_[static_cast<size_t>((c[0] & 63) << 12 | (c[1] & 63) << 6 | (c[2] & 63))] = *i;
    }
    // The ordered dither's spread: how far apart neighbouring colours of the palette lie.
    std::vector<double> nearest_other;
    for (uint8_t i : usable_) {
        double best = -1;
        for (uint8_t j : usable_) {
            if (i == j) continue;
            double d = 0;
            for (int c = 0; c < 3; ++c) {
                const double v = widened(p.rgb[3 * i + c]) - widened(p.rgb[3 * j + c]);
                d += v * v;
            }
            // Entries of the same colour, at distance 0, are passed over; counting them would pull
            // the spread towards nothing in a palette with duplicates.
            if (d > 0 && (best < 0 || d < best)) best = d;
        }
        if (best > 0) nearest_other.push_back(std::sqrt(best));
    }
    // Only the middle element is needed, so no full sort is done. For an even number it is the
    // upper of the two: 4, 8, 12, 20 gives 12. With no two different colours the spread stays 0
    // and the ordered dither shifts nothing.
    if (!nearest_other.empty()) {
        std::nth_element(nearest_other.begin(), nearest_other.begin() + static_cast<long>(nearest_other.size() / 2),
                         nearest_other.end());
        spread_ = nearest_other[nearest_other.size() / 2];
    }
    // The size must be a power of two, since slots are found by masking with size - 1. A key of 0
    // means an empty slot.
    cache_keys_.assign(4096, 0);
    cache_values_.assign(4096, Found{});
}

void Remap::palette(uint8_t* palette) const { std::memcpy(palette, options_.palette.rgb, 768); }

// Needs at least one usable entry, which row() checks before it gets here. The strict comparison
// keeps the earlier entry on a tie, hence the lowest index.
uint8_t Remap::nearest(const Lab& lab) const {
    uint8_t best = usable_.front();
    double best_distance = squared_distance(lab, lab_[best]);
    for (uint8_t i : usable_) {
        const double d = squared_distance(lab, lab_[i]);
        if (d < best_distance) best = i, best_distance = d;
    }
    return best;
}

Remap::Found Remap::nearest(uint8_t r, uint8_t g, uint8_t b) {
    // Bit 24 sets black, whose 24 bits are 0, apart from an empty slot.
    const uint32_t key = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b | 1u << 24;
    size_t mask = cache_keys_.size() - 1;
    size_t at = (key * 2654435761u) & mask;
    // Steps on past slots taken by other colours. It ends because the table is kept at least half
    // empty.
    while (cache_keys_[at] != 0 && cache_keys_[at] != key)
        at = (at + 1) & mask;
    if (cache_keys_[at] == key) return cache_values_[at];
    Found found{0, true, 0};
    // Colours that differ only in their low two bits share a slot here, so 255 and 252 both count
    // as exact, with a delta of 0.
    if (const int16_t exact = exact_[static_cast<size_t>(key_of(r, g, b))]; exact >= 0) {
        found.index = static_cast<uint8_t>(exact);
    } else {
        const Lab colour = lab_of(r, g, b);
        found.index = nearest(colour);
        found.exact = false;
        found.delta = static_cast<float>(delta_e(colour, lab_[found.index]));
    }
    // Growth comes before the insertion that would pass half full: with 4096 slots, the 2049th
    // colour doubles the table to 8192.
    if (2 * (cache_filled_ + 1) > cache_keys_.size()) {
        // Twice as large, the colours seen placed again.
        std::vector<uint32_t> keys(cache_keys_.size() * 2, 0);
        std::vector<Found> values(keys.size(), Found{});
        mask = keys.size() - 1;
        for (size_t i = 0; i < cache_keys_.size(); ++i) {
            if (cache_keys_[i] == 0) continue;
            // A slot depends on the mask, so keys can't be copied across at their old positions.
            size_t to = (cache_keys_[i] * 2654435761u) & mask;
            while (keys[to] != 0)
                to = (to + 1) & mask;
            keys[to] = cache_keys_[i], values[to] = cache_values_[i];
        }
        cache_keys_.swap(keys);
        cache_values_.swap(values);
        // The slot found earlier belonged to the old table. The colour is known to be absent, so
        // the first empty slot will do.
        at = (key * 2654435761u) & mask;
        while (cache_keys_[at] != 0)
            at = (at + 1) & mask;
    }
    cache_keys_[at] = key;
    cache_values_[at] = found;
    ++cache_filled_;
    return found;
}

void Remap::note(int32_t x, int32_t y, double delta) {
    ++report_.pixels;
    ++report_.not_exact;
    // The strict comparison keeps the first pixel of the largest delta; the test of at_x lets the
    // first pixel noted set the position even at a delta of 0.
    if (delta > report_.largest || report_.at_x < 0) report_.largest = delta, report_.at_x = x, report_.at_y = y;
}

bool Remap::row(int32_t y, const uint8_t* rgba, int32_t width, uint8_t* indices, std::string& failure) {
    if (usable_.empty()) {
        failure = "the palette has no entry an opaque pixel may get";
        return false;
    }
    ++rows_;
    const bool diffuse = options_.dither == Dither::diffuse;
    if (diffuse) {
        // The error carried into this row is what the row above left for it.
        if (y == next_y_ && y > 0) error_.swap(next_error_);
        // One spare slot at either end lets the first and last pixels spread to both sides below
        // without leaving the array.
        error_.resize(static_cast<size_t>(width) + 2);
        if (y == 0) std::fill(error_.begin(), error_.end(), Lab{});
        // After the swap this holds an older row's error, so it is zeroed before this row adds to
        // it.
        next_error_.assign(static_cast<size_t>(width) + 2, Lab{});
        next_y_ = y + 1;
    }
    for (int32_t x = 0; x < width; ++x, rgba += 4) {
        const uint8_t r = rgba[0], g = rgba[1], b = rgba[2];
        if (rgba[3] < 128) {
            indices[x] = static_cast<uint8_t>(options_.transparent);
            continue;
        }
        if (options_.dither == Dither::none) {
            // Each colour looked up once; sheets are runs of few colours, so first the one before.
            const uint32_t rgb = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
            // last_ keeps exact and nearest results alike. Its key starts at 1 << 24, which no
            // 24-bit colour equals, so the first pixel is looked up.
            if (rgb != last_rgb_) last_ = nearest(r, g, b), last_rgb_ = rgb;
            indices[x] = last_.index;
            if (last_.exact)
                ++report_.pixels;
            else
                note(x, y, last_.delta);
            continue;
        }
        // Tested on the undithered colour, so areas already in the palette's colours stay flat
        // under either dither.
        const int16_t exact = exact_[static_cast<size_t>(key_of(r, g, b))];
        if (exact >= 0) {
            indices[x] = static_cast<uint8_t>(exact);
            ++report_.pixels;
            continue;
        }
        const Lab colour = lab_of(r, g, b);
        uint8_t index;
        if (options_.dither == Dither::ordered) {
            // Runs from -0.4921875 to 0.4921875, centred on 0; with a spread of 16 the channels
            // move by at most 7.875, all three by the same amount.
            const double threshold = (kBayer[y & 7][x & 7] + 0.5) / 64 - 0.5;
            const double shift = spread_ * threshold;
            index = nearest(clamped(r + shift), clamped(g + shift), clamped(b + shift)).index;
        } else {
            // Offsets by one: error_[x + 1] is pixel x's.
            const size_t at = static_cast<size_t>(x) + 1;
            const Lab carried = error_[at];
            const Lab wanted{colour.L + carried.L, colour.a + carried.a, colour.b + carried.b};
            // Searched without the cache, which is keyed by 8-bit colours and can't hold a colour
            // with error added.
            index = nearest(wanted);
            const Lab& got = lab_[index];
            // Measured from the wanted colour, not the pixel's own, so error that this entry still
            // fails to make up travels on.
            const Lab e{wanted.L - got.L, wanted.a - got.a, wanted.b - got.b};
            const auto spread = [&](std::vector<Lab>& into, size_t to, double share) {
                into[to].L += e.L * share, into[to].a += e.a * share, into[to].b += e.b * share;
            };
            // Not into a transparent neighbour on this row (the next row's are dropped when read).
            if (x + 1 < width && rgba[7] >= 128) spread(error_, at + 1, 7.0 / 16);
            spread(next_error_, at - 1, 3.0 / 16);
            spread(next_error_, at, 5.0 / 16);
            spread(next_error_, at + 1, 1.0 / 16);
        }
        indices[x] = index;
        // Reports the distance from the pixel's real colour, without the dither's shift or the
        // carried error.
        note(x, y, delta_e(colour, lab_[index]));
    }
    if (diffuse) {
        // A transparent or exact pixel of the next row takes none of what is carried to it: it is
        // dropped there as the row is read. The borders' shares are dropped too.
        next_error_.front() = next_error_.back() = Lab{};
    }
    return true;
}

// Call it only when nothing_to_give() is false, as row()'s refusal is not passed on.
void Remap::remap_picture(Picture& picture) {
    const size_t width = static_cast<size_t>(picture.width);
    std::vector<uint8_t> rgba(4 * width);
    std::string failure;
    for (int32_t y = 0; y < picture.height; ++y) {
        uint8_t* pixels = picture.pixels.data() + static_cast<size_t>(y) * width;
        for (size_t x = 0; x < width; ++x) {
            const uint8_t i = pixels[x];
            std::memcpy(&rgba[4 * x], picture.colours + 3 * i, 3);
            const bool clear = picture.alpha[i] < 128 || i == picture.transparent;
            rgba[4 * x + 3] = clear ? 0 : 255;
        }
        // Reads the expanded copy and writes over the picture's own indices, which is why the row
        // was expanded first.
        row(y, rgba.data(), picture.width, pixels, failure);
    }
    // Replaced after the last row, because the loop above looks up the old colours and alphas. The
    // old transparency is reset as well, since it refers to indices that now mean other colours.
    palette(picture.palette);
    for (int i = 0; i < 768; ++i)
        picture.colours[i] = widened(picture.palette[i]);
    picture.entries = static_cast<int16_t>(options_.palette.count);
    picture.alpha = all_opaque();
    picture.transparent = -1;
}

bool parse_ranges(const std::string& text, std::bitset<256>& ranges, std::string& problem) {
    size_t at = 0;
    // Using <= gives an empty text, or one ending in a comma, a last empty range, which is
    // refused: "0-3," fails.
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string range = text.substr(at, end - at);
        const size_t dash = range.find('-');
        const auto index = [](const std::string& digits, int& value) {
            // Three digits at most keep std::stoi from overflowing. Signs and spaces are refused
            // too, and so is a second dash, as in "1-2-3", where "2-3" is left as the last index.
            if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
                return false;
            value = std::stoi(digits);
            return value <= 255;
        };
        int first = 0, last = 0;
        const bool good = dash == std::string::npos ? index(range, first) && (last = first, true)
                                                    : index(range.substr(0, dash), first) &&
                                                          index(range.substr(dash + 1), last) && first <= last;
        if (!good) {
            problem = "'" + range + "' is no index or FIRST-LAST range of 0 to 255";
            return false;
        }
        // Adds to the bits already set; when a later range is bad, those of the earlier ones
        // remain.
        for (int i = first; i <= last; ++i)
            ranges.set(static_cast<size_t>(i));
        at = end + 1;
    }
    return true;
}

}  // namespace palette
