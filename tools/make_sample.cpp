// Generates the bundled sample picture, assets/sample.pix: a 320 x 200 sheet of forty numbered
// sprite cells (shaded balls, diamonds, rings, tiles, crosses and triangles in fourteen colour
// ramps) on a dark woven background, so that a new user has something to grab right away.
//
// Regenerate it with
//     cmake --build build --target sample_pix
// which runs this program as  make_sample assets/sample.pix . A second argument also writes the
// picture as a binary PPM (make_sample out.pix preview.ppm), for looking at it.
//
// Palette: entries 0-15 are the 16 standard EGA colours, so that the grabber's outlines (15),
// dialog frames (11), dialog fields (3) and label boxes (0) look as intended; 16-31 the
// background ramp; 32-255 fourteen ramps of 16 shades, dark to bright.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kCellPitch = 40;
constexpr int kCellSize = 32;
constexpr int kRamps = 14;
constexpr int kRampBase = 32;
constexpr int kShades = 16;

struct Rgb {
    int r, g, b;  // 6-bit VGA values
};

std::vector<Rgb> make_palette() {
    std::vector<Rgb> pal(256, Rgb{0, 0, 0});
    const Rgb ega[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                         {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                         {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i)
        pal[i] = ega[i];
    for (int i = 0; i < 16; ++i)
        pal[16 + i] = Rgb{2 + i / 2, 3 + i * 2 / 3, 8 + i};
    for (int ramp = 0; ramp < kRamps; ++ramp) {
        // Fully saturated hue, then each shade fades from near black through the hue to a pale tint.
        double hue = ramp * 6.0 / kRamps;
        double base[3];
        double f = hue - std::floor(hue);
        switch (static_cast<int>(hue)) {
            case 0: base[0] = 1, base[1] = f, base[2] = 0; break;
            case 1: base[0] = 1 - f, base[1] = 1, base[2] = 0; break;
            case 2: base[0] = 0, base[1] = 1, base[2] = f; break;
            case 3: base[0] = 0, base[1] = 1 - f, base[2] = 1; break;
            case 4: base[0] = f, base[1] = 0, base[2] = 1; break;
            default: base[0] = 1, base[1] = 0, base[2] = 1 - f; break;
        }
        for (int s = 0; s < kShades; ++s) {
            double t = (s + 1.0) / kShades;
            double lit = std::min(1.0, t * 1.35);
            double tint = std::max(0.0, (t - 0.7) / 0.3) * 0.65;
            int v[3];
            for (int c = 0; c < 3; ++c) {
                double x = base[c] * lit * (1 - tint) + tint;
                v[c] = std::clamp(static_cast<int>(std::lround(x * 63)), 0, 63);
            }
            pal[kRampBase + ramp * kShades + s] = Rgb{v[0], v[1], v[2]};
        }
    }
    return pal;
}

// 3 x 5 digits, one row per byte, bit 2 the leftmost pixel.
const uint8_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
                                {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

struct Picture {
    std::vector<uint8_t> px = std::vector<uint8_t>(kWidth * kHeight);
    void set(int x, int y, int colour) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) px[y * kWidth + x] = static_cast<uint8_t>(colour);
    }
};

void draw_number(Picture& pic, int x, int y, int number) {
    char text[4];
    std::snprintf(text, sizeof text, "%d", number);
    for (const char* c = text; *c; ++c, x += 4) {
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (kDigits[*c - '0'][row] & (4 >> col)) pic.set(x + col, y + row, 15);
    }
}

// Shade 0..15 of the cell's shape at (u, v), relative to the cell centre, or -1 outside it.
int shape_shade(int shape, double u, double v) {
    double r = std::hypot(u, v);
    switch (shape) {
        case 0: {  // ball, lit from the top left
            if (r > 12.5) return -1;
            double d = std::hypot(u + 4, v + 4) / 20.0;
            return std::clamp(static_cast<int>(15.5 - d * 15), 1, 15);
        }
        case 1: {  // diamond, shaded by distance from its rim
            double m = std::abs(u) + std::abs(v);
            if (m > 13.5) return -1;
            return std::clamp(static_cast<int>(15 - m), 2, 15);
        }
        case 2: {  // ring
            if (r > 12.5 || r < 6.5) return -1;
            return std::clamp(static_cast<int>(15 - std::abs(r - 9.5) * 3 - (u + v) / 6), 2, 15);
        }
        case 3: {  // tile with a vertical gradient and a bevel
            if (std::abs(u) > 10 || std::abs(v) > 10) return -1;
            if (std::abs(u) > 8.5 || std::abs(v) > 8.5) return (u + v < 0) ? 15 : 4;
            return std::clamp(static_cast<int>(12 - (v + 10) / 2), 3, 15);
        }
        case 4: {  // cross
            if (!((std::abs(u) < 4 && std::abs(v) < 12.5) || (std::abs(v) < 4 && std::abs(u) < 12.5))) return -1;
            return std::clamp(static_cast<int>(14 - r / 2), 3, 15);
        }
        default: {  // triangle, point up
            double top = -11, bottom = 10;
            if (v < top || v > bottom) return -1;
            double half = (v - top) * 0.6;
            if (std::abs(u) > half) return -1;
            return std::clamp(static_cast<int>(15 - (v - top) / 2 + u / 4), 2, 15);
        }
    }
}

Picture make_picture() {
    Picture pic;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int weave = ((x ^ y) & 8) ? 3 : 0;
            int band = ((x + 2 * y) / 12) % 4;
            pic.set(x, y, 16 + weave + band + y * 8 / kHeight);
        }
    }
    int number = 1;
    for (int row = 0; row < kHeight / kCellPitch; ++row) {
        for (int col = 0; col < kWidth / kCellPitch; ++col, ++number) {
            int x0 = col * kCellPitch + (kCellPitch - kCellSize) / 2;
            int y0 = row * kCellPitch + (kCellPitch - kCellSize) / 2;
            int ramp = (number * 5) % kRamps;
            int shape = (number - 1) % 6;
            for (int y = -1; y <= kCellSize; ++y) {
                for (int x = -1; x <= kCellSize; ++x) {
                    bool frame = x < 0 || y < 0 || x == kCellSize || y == kCellSize;
                    if (frame) {
                        pic.set(x0 + x, y0 + y, 8);
                        continue;
                    }
                    int shade = shape_shade(shape, x - 15.5, y - 15.5);
                    pic.set(x0 + x, y0 + y, shade < 0 ? 0 : kRampBase + ramp * kShades + shade);
                }
            }
            draw_number(pic, x0 + 1, y0 + 1, number);
        }
    }
    return pic;
}

void put16(std::FILE* f, int v) {
    std::fputc(v & 0xFF, f);
    std::fputc((v >> 8) & 0xFF, f);
}

bool write_pix(const char* path, const Picture& pic, const std::vector<Rgb>& pal) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fputs("PX", f);
    put16(f, kWidth);
    put16(f, kHeight);
    std::fputc(0xF7, f);  // global map, 8 bits of colour resolution, 8 bits per pixel
    std::fputc(0, f);     // background
    put16(f, 0);
    put16(f, 0);
    put16(f, kWidth);
    put16(f, kHeight);
    for (const Rgb& c : pal) {
        std::fputc(c.r, f);
        std::fputc(c.g, f);
        std::fputc(c.b, f);
    }
    std::fwrite(pic.px.data(), 1, pic.px.size(), f);
    return std::fclose(f) == 0;
}

bool write_ppm(const char* path, const Picture& pic, const std::vector<Rgb>& pal) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
    auto widen = [](int v) { return (v * 255 + 31) / 63; };
    for (uint8_t i : pic.px) {
        std::fputc(widen(pal[i].r), f);
        std::fputc(widen(pal[i].g), f);
        std::fputc(widen(pal[i].b), f);
    }
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_sample <out.pix> [preview.ppm]\n");
        return 2;
    }
    std::vector<Rgb> pal = make_palette();
    Picture pic = make_picture();
    if (!write_pix(argv[1], pic, pal)) {
        std::perror(argv[1]);
        return 1;
    }
    if (argc == 3 && !write_ppm(argv[2], pic, pal)) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
