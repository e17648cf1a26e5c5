/*
 * Builds indexed pictures with known pixels, has Pillow turn them into files the cutter reads, and
 * computes or decodes sprite bytes. A test usually hands one sheet to write_png, runs cut in the
 * same folder, then compares what files_in and the folder show with the bytes planar gives. planar
 * works from the sheet in memory, so the expected bytes never pass through the cutter's own
 * picture reader.
 */
#include "cut/cut_files.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/sprites.h"

namespace cut_test {

Sheet patterned(int width, int height) {
    Sheet s;
    s.width = width, s.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The modulo keeps drawn colours within 1 to 255, so index 0 occurs in the blank
            // blocks alone: 16,16 gives 0, while 15,16 gives 1 + 313 % 255 = 59.
            const bool blank = (x / 16) % 2 == 1 && (y / 16) % 2 == 1;
            s.pixels.push_back(blank ? 0 : static_cast<uint8_t>(1 + (x * 7 + y * 13) % 255));
        }
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            s.palette.push_back(static_cast<uint8_t>((i * (c + 1) + c * 17) % 64));
    return s;
}

void write_png(const std::string& path, const Sheet& sheet, int bits, int transparent, int entries) {
    const std::string raw = path + ".raw", pal = path + ".pal";
    support::write_file(raw, std::string(sheet.pixels.begin(), sheet.pixels.end()));
    std::string wide;
    for (int i = 0; i < 3 * entries; ++i)
        wide += static_cast<char>(sheet.palette[static_cast<size_t>(i)] << 2);
    support::write_file(pal, wide);
    std::vector<std::string> args = {path, std::to_string(sheet.width), std::to_string(sheet.height), raw,
                                     pal,  std::to_string(bits)};
    if (transparent >= 0) args.push_back(std::to_string(transparent));
    const support::RunResult r =
        support::python("", std::string(TOLVAR_SOURCE_DIR) + "/tests/cut/png_from_raw.py", args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Both inputs must go before the cutter runs, because tests compare the folder's whole
    // listing.
    unlink(raw.c_str());
    unlink(pal.c_str());
}

std::string planar(const Sheet& sheet, int x, int y, int w, int h, int inside, uint8_t fill) {
    if (inside < 0) inside = w;
    return support::sprite_file(w, h, [&](int c, int r) { return c < inside ? sheet.at(x + c, y + r) : fill; });
}

Sheet sprite_pixels(const std::string& file) {
    Sheet s;
    s.width = 4 * static_cast<uint8_t>(file[0]), s.height = static_cast<uint8_t>(file[1]);
    s.pixels.resize(static_cast<size_t>(s.width * s.height));
    // The pixels start after the two header bytes, the width in fours and the height.
    size_t from = 2;
    for (int plane = 0; plane < 4; ++plane)
        for (int y = 0; y < s.height; ++y)
            for (int x = plane; x < s.width; x += 4)
                s.pixels[static_cast<size_t>(y * s.width + x)] = static_cast<uint8_t>(file[from++]);
    return s;
}

support::RunResult cut(const support::ScratchDir& dir, std::vector<std::string> args) {
    return support::run_in(dir, TOLVAR_CUT_BIN, std::move(args));
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace cut_test
