#pragma once
// The grabber's screen as the tests see it: a known picture with a palette whose 256 colours all
// differ, frames turned back into palette indices, and the expected screen composed from the
// picture and what the grabber draws over it (outline, boxes, text in the user font, sprites).
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/formats.h"
#include "support/image.h"
#include "support/run.h"
#include "support/sprites.h"

namespace app_test {

// The test picture's colour `index` as the screen shows it.
inline uint32_t shown_rgb(int index) {
    const auto p = formats::distinct_palette();
    auto widen = [](int v) { return static_cast<uint32_t>((v * 255 + 31) / 63); };
    return widen(p[3 * index]) << 16 | widen(p[3 * index + 1]) << 8 | widen(p[3 * index + 2]);
}

struct Screen {
    int width = 0, height = 0;
    std::vector<int> px;  // palette index, -1 for a colour not in the palette

    int at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
    void set(int x, int y, int c) {
        if (x >= 0 && y >= 0 && x < width && y < height) px[static_cast<size_t>(y) * width + x] = c;
    }
};

// The test picture: every pixel differs from its neighbours, and none uses the grabber's
// colours 0, 3, 11 and 15.
inline int picture_pixel(int x, int y) { return 16 + (x * 7 + y * 13) % 224; }

inline Screen picture(int width = 320, int height = 200) {
    Screen s{width, height, std::vector<int>(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s.set(x, y, picture_pixel(x, y));
    return s;
}

// The picture as a PIX file, in the palette whose 256 colours all differ.
inline std::string picture_pix(int width = 320, int height = 200) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(static_cast<uint8_t>(picture_pixel(x, y)));
    return formats::standard_pix(width, height, formats::distinct_palette(), pixels);
}

// A frame (0xRRGGBB per pixel) back into palette indices.
inline Screen from_rgb(int width, int height, const std::vector<uint32_t>& rgb) {
    std::map<uint32_t, int> index;
    for (int i = 255; i >= 0; --i)
        index[shown_rgb(i)] = i;
    Screen s{width, height, std::vector<int>(rgb.size(), -1)};
    for (size_t i = 0; i < rgb.size(); ++i) {
        auto it = index.find(rgb[i] & 0xFFFFFF);
        if (it != index.end()) s.px[i] = it->second;
    }
    return s;
}

inline Screen from_image(const support::Image& image) {
    std::vector<uint32_t> rgb(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            rgb[static_cast<size_t>(y) * image.width + x] = image.pixel(x, y);
    return from_rgb(image.width, image.height, rgb);
}

// "" when the screens are the same, else where they first differ and how much.
inline std::string difference(const Screen& got, const Screen& want) {
    if (got.width != want.width || got.height != want.height) {
        std::ostringstream s;
        s << "size " << got.width << "x" << got.height << ", want " << want.width << "x" << want.height;
        return s.str();
    }
    int count = 0, fx = -1, fy = -1;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            if (got.at(x, y) != want.at(x, y) && count++ == 0) fx = x, fy = y;
    if (count == 0) return "";
    std::ostringstream s;
    s << count << " pixels differ, the first at (" << fx << ", " << fy << "): " << got.at(fx, fy) << ", want "
      << want.at(fx, fy);
    return s.str();
}

// ---- What the grabber draws, composed onto an expected screen ----

// The grab rectangle's outline: the border pixels of the w x h area at (x, y).
inline void outline(Screen& s, int x, int y, int w, int h) {
    for (int i = 0; i < w; ++i)
        s.set(x + i, y, 15), s.set(x + i, y + h - 1, 15);
    for (int j = 0; j < h; ++j)
        s.set(x, y + j, 15), s.set(x + w - 1, y + j, 15);
}

// Pixels x0 <= x < x1, y0 <= y < y1.
inline void fill(Screen& s, int x0, int y0, int x1, int y1, int c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            s.set(x, y, c);
}

// Text in the user font, fixed6x8.fnt: glyph rows top first, bit 0 the leftmost pixel.
inline void text(Screen& s, int x, int y, const std::string& str, int c = 15) {
    static const std::string font = support::read_file(TOLVAR_FONT_FILE);
    const int first = static_cast<uint8_t>(font.at(0)), rows = static_cast<uint8_t>(font.at(2)),
              advance = static_cast<uint8_t>(font.at(3));
    for (unsigned char ch : str) {
        const size_t glyph = 4 + static_cast<size_t>((ch - first) & 0xFF) * rows;
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < 8; ++k)
                if (static_cast<uint8_t>(font.at(glyph + r)) >> k & 1) s.set(x + k, y + r, c);
        x += advance;
    }
}

// A planar bitmap drawn at (x, y); masked leaves colour 0 out.
inline void bitmap(Screen& s, int x, int y, const std::string& pbm, bool masked = false) {
    const int w = static_cast<uint8_t>(pbm.at(0)), h = static_cast<uint8_t>(pbm.at(1));
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < h; ++r)
            for (int j = 0; j < w; ++j) {
                const int c = static_cast<uint8_t>(pbm.at(2 + static_cast<size_t>(p * h + r) * w + j));
                if (!masked || c != 0) s.set(x + 4 * j + p, y + r, c);
            }
}

// The planar bitmap of the w x h area at (x, y) of the picture, as a sprite file holds it.
inline std::string grab(int x, int y, int w, int h) {
    return support::sprite_file(w, h, [&](int c, int r) { return picture_pixel(x + c, y + r); });
}

// A framed box: frame colour 11 around a field of colour 3, over the fills' exclusive ends.
inline void framed_box(Screen& s, int x0, int y0, int x1, int y1) {
    fill(s, x0, y0, x1, y1, 11);
    fill(s, x0 + 1, y0 + 1, x1 - 1, y1 - 1, 3);
}

// The help box over the 120 x 100 area at (mx, my).
inline void help_box(Screen& s, int mx, int my) {
    framed_box(s, mx, my, mx + 119, my + 99);
    const char* lines[] = {"HELP ON GRABBING",   "ARROW KEYS: MOVE",   "ALT+ARROWS: FASTER",
                           "S:SAVE A SPRITE",    "L:LOAD A SPRITE",    "ALT+L:LOAD & MASK",
                           "R:RESIZE RECTANGLE", "H:THIS HELP SCREEN", "ESC:QUIT"};
    const int rows[] = {5, 19, 29, 39, 49, 59, 69, 79, 89};
    for (int i = 0; i < 9; ++i)
        text(s, mx + 6, my + rows[i], lines[i]);
}

// The "saved" box in the middle band of that area.
inline void saved_box(Screen& s, int mx, int my, const std::string& name) {
    framed_box(s, mx, my + 40, mx + 119, my + 59);
    text(s, mx + 11, my + 46, name + " saved.");
}

// The resize label: a black box `width` pixels wide and 7 rows high at (x, y), the size in it.
inline void size_label(Screen& s, int x, int y, int width, const std::string& size) {
    fill(s, x, y, x + width, y + 7, 0);
    text(s, x + 2, y, size);
}

}  // namespace app_test
