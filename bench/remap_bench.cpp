// What --remap costs beside reading: a 4096 x 4096 truecolour sheet read as the cutter reads it,
// once with rows that are only taken (the read alone) and once remapped to a 256-colour palette
// with --dither none, in turn, round after round; prints each round, the medians and the ratio
// (goal: the remap under 3 times the read).
//
//     bench_remap [ROUNDS]
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "loaders/png.h"
#include "palette/match.h"

namespace {

constexpr int kSide = 4096;

// A sheet as sheets are: a flat background, and in each 64 x 64 cell a figure shaded in colours
// of its own, so that some ten thousand colours are used, most pixels in few of them.
void write_sheet(const std::string& path) {
    FILE* file = fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    std::vector<uint8_t> row(4 * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &row[4 * static_cast<size_t>(x)];
            const int cx = x % 64 - 32, cy = y % 64 - 32, cell = (x / 64 + y / 64 * 64) % 97;
            const bool figure = cx * cx + cy * cy < 20 * 20;
            p[0] = static_cast<uint8_t>(figure ? 40 + cell * 2 + (cx + 32) : 30);
            p[1] = static_cast<uint8_t>(figure ? 60 + (cy + 32) * 2 : 90);
            p[2] = static_cast<uint8_t>(figure ? 200 - cell : 140);
            p[3] = 255;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(file);
}

// The rows taken and nothing done with them: what reading alone costs.
class TakeRows final : public ColourRows {
public:
    void palette(uint8_t* palette) const override { std::fill(palette, palette + 768, 0); }
    int16_t entries() const override { return 256; }
    bool row(int32_t, const uint8_t* rgba, int32_t width, uint8_t* indices, std::string&) override {
        for (int32_t x = 0; x < width; ++x)
            indices[x] = rgba[4 * x];
        return true;
    }
};

double seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    char folder[] = "/tmp/tolvar-remap-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string sheet = std::string(folder) + "/sheet.png";
    write_sheet(sheet);
    palette::RemapOptions options;
    for (int i = 0; i < 768; ++i)
        options.palette.rgb[i] = static_cast<uint8_t>((i * 37 + i / 3 * 11) % 64);
    std::vector<double> read, remapped;
    long not_exact = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            TakeRows take;
            palette::Remap remap(options);
            const auto start = std::chrono::steady_clock::now();
            const PictureRead r =
                read_png_file(sheet, kCompanionLimit, side == 0 ? static_cast<ColourRows*>(&take) : &remap);
            const double t = seconds(start);
            if (!r.ok) {
                fprintf(stderr, "%s\n", r.failure.c_str());
                return 1;
            }
            (side == 0 ? read : remapped).push_back(t);
            if (side == 1) not_exact = remap.report().not_exact;
            printf("round %d: %-8s %.3f s\n", round + 1, side == 0 ? "read" : "remap", t);
        }
    }
    unlink(sheet.c_str());
    rmdir(folder);
    printf("\nread   median %.3f s [%.3f-%.3f]\n", median(read), *std::min_element(read.begin(), read.end()),
           *std::max_element(read.begin(), read.end()));
    printf("remap  median %.3f s [%.3f-%.3f]  (%ld pixels not exact)\n", median(remapped),
           *std::min_element(remapped.begin(), remapped.end()), *std::max_element(remapped.begin(), remapped.end()),
           not_exact);
    std::vector<double> ratios;
    for (size_t i = 0; i < read.size(); ++i)
        ratios.push_back(remapped[i] / read[i]);
    printf("remap / read: %.2fx [%.2f-%.2f]  (goal: under 3x)\n", median(ratios),
           *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
