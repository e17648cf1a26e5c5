// The sheet's PNG writer on its own: pictures made to need every row filter, small enough to be
// compressed whole and large enough to go a row at a time, read back by Pillow, with the filter
// types and the image data's chunks read from the file by Python's zlib.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "sheet/sheet.h"
#include "support/pillow.h"
#include "support/require.h"
#include "support/run.h"

namespace {

uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c, to_a = std::abs(p - a), to_b = std::abs(p - b), to_c = std::abs(p - c);
    return static_cast<uint8_t>(to_a <= to_b && to_a <= to_c ? a : to_b <= to_c ? b : c);
}

// Rows in turn of noise, then rows that each filter type alone makes zero: Paeth (after noise),
// none (zeros), sub (a slope), up (the slope again) and average.
std::vector<uint8_t> picture(long width, long height) {
    const size_t w = static_cast<size_t>(width);
    std::vector<uint8_t> p(w * static_cast<size_t>(height));
    uint32_t noise = 12345;
    for (long y = 0; y < height; ++y) {
        uint8_t* row = &p[static_cast<size_t>(y) * w];
        const uint8_t* above = y > 0 ? row - w : nullptr;
        for (size_t x = 0; x < w; ++x) {
            const int a = x > 0 ? row[x - 1] : 0, b = above != nullptr ? above[x] : 0,
                      c = x > 0 && above != nullptr ? above[x - 1] : 0;
            switch (y % 6) {
                case 0: noise = noise * 1103515245 + 12345, row[x] = static_cast<uint8_t>(noise >> 16); break;
                case 1: row[x] = paeth(a, b, c); break;
                case 2: row[x] = 0; break;
                case 3: row[x] = static_cast<uint8_t>(3 * x + static_cast<size_t>(y)); break;
                case 4: row[x] = static_cast<uint8_t>(b); break;
                default: row[x] = static_cast<uint8_t>((a + b) / 2);
            }
        }
    }
    return p;
}

// Whether Pillow reads the pixels of `raw`, the filter types the rows use, how many IDAT chunks
// there are and the longest, and whether every chunk's CRC holds, in that order, on one line.
const char* const kCheck = R"(
import struct, sys, zlib
from PIL import Image
png, raw, width = sys.argv[1], sys.argv[2], int(sys.argv[3])
image = Image.open(png)
same = image.mode == "P" and image.tobytes() == open(raw, "rb").read()
data, at, idat, crcs = open(png, "rb").read(), 8, [], True
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
    crcs = crcs and zlib.crc32(data[at + 4:at + 8 + length]) == crc
    if kind == b"IDAT":
        idat.append(data[at + 8:at + 8 + length])
    at += 12 + length
rows = zlib.decompress(b"".join(idat))
types = "".join(sorted(set(str(t) for t in rows[::width + 1])))
print(same, types, len(idat), max(map(len, idat)), crcs)
)";

struct Written {
    bool same = false;
    std::string types;
    int chunks = 0;
    long longest = 0;
    bool crcs = false;
};

Written write_and_read(const support::ScratchDir& dir, long width, long height) {
    const std::vector<uint8_t> pixels = picture(width, height);
    sheet::Palette palette(768);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint8_t>(i * 7);
    std::string error;
    const bool ok = sheet::write_png(
        dir.file("p.png"), width, height,
        [&](long y, uint8_t* row) {
            std::memcpy(row, &pixels[static_cast<size_t>(y * width)], static_cast<size_t>(width));
        },
        palette, -1, error);
    EXPECT_TRUE(ok) << error;
    dir.write("p.raw", std::string(pixels.begin(), pixels.end()));
    dir.write("check.py", kCheck);
    const support::RunResult r = support::python(dir.path(), dir.file("check.py"),
                                                 {dir.file("p.png"), dir.file("p.raw"), std::to_string(width)});
    EXPECT_EQ(r.status, 0) << r.err;
    Written w;
    std::string same, crcs;
    std::istringstream(r.out) >> same >> w.types >> w.chunks >> w.longest >> crcs;
    w.same = same == "True";
    w.crcs = crcs == "True";
    return w;
}

TEST(SheetPng, EveryFilterAndEverySizeReadsBackAsWritten) {
    REQUIRE_PILLOW();
    struct Case {
        long width, height;
        const char* types;  // the filter types its rows take ("" for any)
        bool several_chunks;
    };
    const Case cases[] = {
        {1, 1, "", false},
        {1, 13, "", false},
        {2000, 4000, "01234", true},  // compressed whole, over a megabyte of it
        {2048, 8400, "01234", true},  // beyond what is held: a row at a time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        support::ScratchDir dir(false);
        const Written w = write_and_read(dir, c.width, c.height);
        EXPECT_TRUE(w.same);
        EXPECT_TRUE(w.crcs);
        if (*c.types != '\0') {
            EXPECT_EQ(w.types, c.types);
        }
        EXPECT_LE(w.longest, 1L << 20);
        EXPECT_EQ(w.chunks > 1, c.several_chunks) << w.chunks;
    }
}

TEST(SheetPng, AFullDeviceIsAnErrorEitherWay) {
    const std::vector<uint8_t> pixels = picture(2048, 8400);
    for (long height : {4000L, 8400L}) {
        SCOPED_TRACE(height);
        std::string error;
        EXPECT_FALSE(sheet::write_png(
            "/dev/full", 2048, height,
            [&](long y, uint8_t* row) { std::memcpy(row, &pixels[static_cast<size_t>(y * 2048)], 2048); },
            sheet::Palette(768), -1, error));
        EXPECT_EQ(error, strerror(ENOSPC));
    }
}

}  // namespace
