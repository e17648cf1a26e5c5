/*
 * Counts the colours of pictures and fits them into the free entries of a 256-colour palette. Rows
 * and whole pictures both feed a Colours object, which keeps pixel counts and the order of first
 * use. place_colours then leaves out what the reserved base entries already show and stores the
 * rest unchanged if there is room; otherwise quantize merges them, starting from median_cut and
 * refining in CIELAB. All gathering has to be done before place_colours runs, since its result
 * depends on the full counts.
 */
#include "palette/gather.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace palette {
namespace {

// Clamps first, because a mean taken in CIELAB can fall outside what sRGB can show. 128 becomes
// 31.6 and rounds to 32.
uint8_t six_bits(double channel8) {
    const double v = channel8 < 0 ? 0 : channel8 > 255 ? 255 : channel8;
    return static_cast<uint8_t>(std::lround(v * 63 / 255));
}

// CIELAB back to sRGB, then to the nearest colour the VGA shows.
Vga vga_of_lab(const Lab& lab) {
    constexpr double delta = 6.0 / 29.0;
    // The inverse of f in colour.cpp; the two must keep the same delta or colours would shift on
    // the way back.
    const auto finv = [&](double t) { return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0 / 29.0); };
    const double fy = (lab.L + 16) / 116, fx = fy + lab.a / 500, fz = fy - lab.b / 200;
    const double x = 0.95047 * finv(fx), y = finv(fy), z = 1.08883 * finv(fz);
    const double linear[3] = {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
                              -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
                              0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
    uint8_t c[3];
    for (int i = 0; i < 3; ++i) {
        // A negative channel takes the linear branch, so pow never sees it, and six_bits turns it
        // into 0.
        const double v = linear[i] <= 0.0031308 ? 12.92 * linear[i] : 1.055 * std::pow(linear[i], 1 / 2.4) - 0.055;
        c[i] = six_bits(v * 255);
    }
    return static_cast<Vga>(c[0]) << 12 | static_cast<Vga>(c[1]) << 6 | c[2];
}

// A Vga packs three 6-bit channels with red on top, so the shifts for which = 0, 1, 2 are 12, 6
// and 0.
int channel(Vga colour, int which) { return static_cast<int>(colour >> (12 - 6 * which)) & 63; }

// One distinct colour; its CIELAB value is kept because every k-means round compares it with all
// representatives.
struct Weighted {
    Vga colour;
    long pixels;
    Lab lab;
};

// The weighted mean of the colours in CIELAB, as a colour the VGA shows.
Vga mean_of(const std::vector<const Weighted*>& members) {
    // Needs at least one member with pixels, or the division below is by a weight of 0.
    double L = 0, a = 0, b = 0, weight = 0;
    for (const Weighted* m : members) {
        const double w = static_cast<double>(m->pixels);
        L += w * m->lab.L, a += w * m->lab.a, b += w * m->lab.b, weight += w;
    }
    return vga_of_lab({L / weight, a / weight, b / weight});
}

// Median cut: the box of the most pixels over the longest side is split at its weighted median
// on that side, until there are `boxes` boxes (or none can be split).
std::vector<std::vector<const Weighted*>> median_cut(const std::vector<Weighted>& colours, size_t boxes) {
    // The boxes hold pointers into colours, which must not change while they are in use.
    std::vector<std::vector<const Weighted*>> cut(1);
    for (const Weighted& c : colours)
        cut[0].push_back(&c);
    while (cut.size() < boxes) {
        long best_score = -1;
        size_t best = 0;
        int best_side = 0;
        for (size_t i = 0; i < cut.size(); ++i) {
            // A box with a single colour cannot be split; if no box has two, best_score stays at
            // -1 and the loop ends early.
            if (cut[i].size() < 2) continue;
            long pixels = 0;
            int lo[3] = {63, 63, 63}, hi[3] = {0, 0, 0};
            for (const Weighted* m : cut[i]) {
                pixels += m->pixels;
                for (int s = 0; s < 3; ++s)
                    lo[s] = std::min(lo[s], channel(m->colour, s)), hi[s] = std::max(hi[s], channel(m->colour, s));
            }
            int side = 0;
            for (int s = 1; s < 3; ++s)
                if (hi[s] - lo[s] > hi[side] - lo[side]) side = s;
            // Weighs pixels against spread: 100 pixels over a side of 10 score 1100 and are split
            // before 300 pixels over a side of 2, which score 900.
            const long score = pixels * (hi[side] - lo[side] + 1);
            if (score > best_score) best_score = score, best = i, best_side = side;
        }
        if (best_score < 0) break;
        std::vector<const Weighted*>& box = cut[best];
        std::stable_sort(box.begin(), box.end(), [&](const Weighted* x, const Weighted* y) {
            return channel(x->colour, best_side) < channel(y->colour, best_side);
        });
        long total = 0;
        for (const Weighted* m : box)
            total += m->pixels;
        long seen = 0;
        size_t at = 0;
        // Takes colours into the lower half while they hold no more than half the pixels. Counts
        // 5, 3, 2 split after the first: 2 * 5 <= 10, but 2 * 8 > 10. The test on box.size()
        // leaves at least one colour for the upper half.
        while (at + 1 < box.size() && 2 * (seen + box[at]->pixels) <= total)
            seen += box[at++]->pixels;
        // With counts 9 and 1 the loop stops at once; this keeps the lower half from being empty.
        at = std::max<size_t>(at, 1);
        std::vector<const Weighted*> upper(box.begin() + static_cast<long>(at), box.end());
        // The reference into cut is used for the last time here, as push_back may move the boxes.
        box.resize(at);
        cut.push_back(std::move(upper));
    }
    return cut;
}

// The colours reduced to at most `count`: each colour's representative (an index into the
// returned list), found by median cut and refined by k-means in CIELAB.
std::vector<Vga> quantize(const std::vector<Weighted>& colours, size_t count, std::vector<size_t>& assigned) {
    // Expects at least one colour and a count of at least 1; the caller handles the case of no
    // room itself.
    std::vector<Vga> reps;
    for (const auto& box : median_cut(colours, count))
        reps.push_back(mean_of(box));
    assigned.assign(colours.size(), 0);
    // Stops as soon as no colour changes its representative, and after 20 rounds at the latest.
    for (int round = 0; round < 20; ++round) {
        std::vector<Lab> rep_lab;
        for (Vga r : reps)
            rep_lab.push_back(lab_of_vga(r));
        bool moved = false;
        for (size_t i = 0; i < colours.size(); ++i) {
            size_t best = 0;
            for (size_t r = 1; r < reps.size(); ++r)
                if (squared_distance(colours[i].lab, rep_lab[r]) < squared_distance(colours[i].lab, rep_lab[best]))
                    best = r;
            // assigned starts as all zeros, so the first round counts as a move even if every
            // colour lands on representative 0.
            moved = moved || best != assigned[i] || round == 0;
            assigned[i] = best;
        }
        if (!moved) break;
        std::vector<std::vector<const Weighted*>> members(reps.size());
        for (size_t i = 0; i < colours.size(); ++i)
            members[assigned[i]].push_back(&colours[i]);
        // A representative that lost all its colours keeps its value, which avoids a mean over
        // nothing.
        for (size_t r = 0; r < reps.size(); ++r)
            if (!members[r].empty()) reps[r] = mean_of(members[r]);
    }
    return reps;
}

}  // namespace

Lab lab_of_vga(Vga colour) {
    return lab_of(widened(static_cast<uint8_t>(channel(colour, 0))), widened(static_cast<uint8_t>(channel(colour, 1))),
                  widened(static_cast<uint8_t>(channel(colour, 2))));
}

// emplace leaves an existing count alone, so only a new colour joins order_, and that order later
// decides which entry it gets.
void Colours::add(Vga colour, long pixels) {
    auto [at, fresh] = count_.emplace(colour, 0);
    if (fresh) order_.push_back(colour);
    at->second += pixels;
}

void Colours::add_picture(const Picture& picture) {
    for (const uint8_t i : picture.pixels)
        if (picture.alpha[i] >= 128 && i != picture.transparent)
            add(vga_of(picture.colours[3 * i], picture.colours[3 * i + 1], picture.colours[3 * i + 2]));
}

// Goes with row, which writes index 0 for every pixel: the output is blank because only the counts
// matter here.
void GatherRows::palette(uint8_t* palette) const { std::memset(palette, 0, 768); }

bool GatherRows::row(int32_t, const uint8_t* rgba, int32_t width, uint8_t* indices, std::string&) {
    used_ = true;
    for (int32_t x = 0; x < width; ++x, rgba += 4) {
        if (rgba[3] >= 128) into_.add(vga_of(rgba[0], rgba[1], rgba[2]));
        indices[x] = 0;
    }
    return true;
}

// The reserved entries and the transparent one are never handed out; a kept entry beyond the end
// of base stays at its default.
Placement place_colours(const Colours& gathered, const std::bitset<256>& reserved, int transparent, const Palette* base,
                        int most) {
    Placement out;
    std::unordered_set<Vga> held;
    std::vector<int> free;
    for (int i = 0; i < 256; ++i) {
        const bool kept = reserved[static_cast<size_t>(i)] || i == transparent;
        if (!kept) {
            free.push_back(i);
            continue;
        }
        if (base == nullptr || i >= base->count) continue;
        std::memcpy(out.palette.rgb + 3 * i, base->rgb + 3 * i, 3);
        // The transparent entry's colour is copied but not counted as held, so an opaque pixel of
        // the same colour still gets an entry of its own.
        if (reserved[static_cast<size_t>(i)])
            held.insert(static_cast<Vga>(base->rgb[3 * i]) << 12 | static_cast<Vga>(base->rgb[3 * i + 1]) << 6 |
                        base->rgb[3 * i + 2]);
    }
    out.free_entries = static_cast<int>(free.size());
    std::vector<Weighted> placing;
    for (Vga c : gathered.colours()) {
        if (held.count(c) != 0) {
            ++out.in_base;
        } else {
            placing.push_back({c, gathered.pixels_of(c), lab_of_vga(c)});
        }
    }
    out.colours = static_cast<long>(gathered.colours().size());
    size_t room = free.size();
    // A value of 0 or less for most sets no limit.
    if (most > 0) room = std::min(room, static_cast<size_t>(most));
    const auto put = [&](size_t slot, Vga c) {
        uint8_t* entry = out.palette.rgb + 3 * free[slot];
        entry[0] = static_cast<uint8_t>(channel(c, 0)), entry[1] = static_cast<uint8_t>(channel(c, 1));
        entry[2] = static_cast<uint8_t>(channel(c, 2));
    };
    if (placing.size() <= room) {
        for (size_t i = 0; i < placing.size(); ++i)
            put(i, placing[i].colour);
        return out;
    }
    // With no free entry every remaining colour counts as merged, and no distance is measured.
    if (room == 0) {
        out.merged = static_cast<long>(placing.size());
        return out;
    }
    std::vector<size_t> assigned;
    const std::vector<Vga> reps = quantize(placing, room, assigned);
    // The entries in order of first use: a representative's place is that of its first colour.
    std::vector<size_t> order;
    // Representatives without a colour never enter order, so they take up no entry.
    std::vector<bool> placed(reps.size(), false);
    for (size_t i = 0; i < placing.size(); ++i)
        if (!placed[assigned[i]]) placed[assigned[i]] = true, order.push_back(assigned[i]);
    for (size_t slot = 0; slot < order.size(); ++slot)
        put(slot, reps[order[slot]]);
    for (size_t i = 0; i < placing.size(); ++i) {
        const Vga rep = reps[assigned[i]];
        // A colour that is its own representative is shown exactly and does not count as merged.
        if (rep == placing[i].colour) continue;
        ++out.merged;
        out.largest = std::max(out.largest, delta_e(placing[i].lab, lab_of_vga(rep)));
    }
    return out;
}

}  // namespace palette
