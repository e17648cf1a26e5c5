// The PNG reader against files of three encoders (Pillow, ImageMagick, netpbm), read back by
// Pillow as the oracle: indices exactly as stored, the palette shifted to 6 bits.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

#include "cut/cut_files.h"
#include "loaders/png.h"
#include "palette/match.h"

namespace {

// Checks the PNG reader by reading the same file twice, once with read_png_file and once with
// Pillow, and comparing size, stored indices and palette. Most tests write their pictures into a
// scratch folder, through the sheet writer, outside encoders or Python; the refusal test also
// writes hand-built bytes. Pictures without a palette are refused unless a matcher is passed in,
// and one test carries that through the cutter. Expected palettes hold 6-bit values, so Pillow's
// bytes are shifted before they are compared.
constexpr PictureLimit kLarge{16384, 16384};

// Pillow's reading of an indexed PNG.
support::PillowPng pillow_reads(const std::string& path) {
    support::PillowPng png = support::pillow_decode(path);
    EXPECT_EQ(png.mode, "P") << path;
    return png;
}

// The fatal assertions here return from this helper only, so a caller carries on with its own
// checks after a failure. `entries` is the number of colours the file defines.
void expect_same(const PictureRead& r, const support::PillowPng& o, int entries) {
    ASSERT_TRUE(r.ok) << r.failure;
    EXPECT_EQ(r.picture.width, o.width);
    EXPECT_EQ(r.picture.height, o.height);
    EXPECT_EQ(r.picture.pixels, o.pixels);
    for (int i = 0; i < 768; ++i) {
        // Everything past the file's colours must read as zero: with 200 entries, bytes 600 to
        // 767. The size test guards against Pillow returning a shorter palette than `entries`. A
        // stored 255 is wanted as 63.
        const int want =
            i < 3 * entries && static_cast<size_t>(i) < o.palette.size() ? o.palette[static_cast<size_t>(i)] >> 2 : 0;
        ASSERT_EQ(r.picture.palette[i], want) << "palette byte " << i;
    }
}

bool have(const char* program) { return access(program, X_OK) == 0; }

TEST(PngReader, PillowsIndexedFilesOfEveryDepthAndShortPalettes) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    for (int bits : {1, 2, 4, 8}) {
        SCOPED_TRACE(bits);
        // 37 pixels take 37 bits at depth 1, so each row ends in a byte with 3 spare bits; at
        // depth 2 there are 6 spare, at depth 4 there are 4. A reader that ran rows together would
        // shift every row after the first.
        cut_test::Sheet s = cut_test::patterned(37, 9);  // a width that leaves part of a byte
        for (uint8_t& p : s.pixels)
            p = static_cast<uint8_t>(p % (1 << bits));
        // Depth 8 is cut to 200 colours so that the zero filling of the last 56 is tested as well;
        // the lower depths use all the colours they can index.
        const int entries = bits == 8 ? 200 : 1 << bits;
        const std::string path = dir.file("p" + std::to_string(bits) + ".png");
        cut_test::write_png(path, s, bits, -1, entries);
        const PictureRead r = read_png_file(path, kLarge);
        expect_same(r, pillow_reads(path), entries);
        // Also held to the source sheet, since agreement with Pillow alone would not show that the
        // file kept the indices it was given.
        EXPECT_EQ(r.picture.pixels, s.pixels);
        EXPECT_EQ(r.picture.transparent, -1);
    }
}

TEST(PngReader, RepeatedColoursKeepTheirIndicesAndTrnsIsReportedOnly) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    cut_test::Sheet s = cut_test::patterned(16, 4);
    // Indices 1, 5 and 9 all get the colour 20, 20, 20, so a reader that found indices by looking
    // up colours would fold them into one and fail the pixel comparison.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            s.palette[static_cast<size_t>(3 * i + c)] = static_cast<uint8_t>(i % 4 * 20);  // 4 colours, 64 times each
    cut_test::write_png(dir.file("r.png"), s, 8, 5);
    const PictureRead r = read_png_file(dir.file("r.png"), kLarge);
    expect_same(r, pillow_reads(dir.file("r.png")), 256);
    EXPECT_EQ(r.picture.pixels, s.pixels);
    EXPECT_EQ(r.picture.transparent, 5);
}

TEST(PngReader, ImageMagickAndNetpbmFiles) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    // A PPM of 40 colours, which both make an indexed PNG of.
    std::string ppm = "P6\n20 10\n255\n";
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            // x + 3y runs from 0 to 46, so all 40 colours occur. The largest c, 39, gives 234, 21
            // and 117, so no component overflows its byte.
            const int c = (x + y * 3) % 40;
            ppm += static_cast<char>(c * 6), ppm += static_cast<char>(255 - c * 6), ppm += static_cast<char>(c * 3);
        }
    dir.write("in.ppm", ppm);
    const struct {
        const char* program;
        std::string command;
    } encoders[] = {
        {"/usr/local/bin/convert", "/usr/local/bin/convert in.ppm PNG8:out.png"},
        {"/usr/bin/pnmtopng", "/usr/bin/pnmtopng in.ppm > out.png"},
    };
    for (const auto& e : encoders) {
        SCOPED_TRACE(e.program);
        if (!have(e.program)) TOLVAR_MISSING(std::string(e.program) + " is not installed");
        support::RunOptions o;
        o.program = "/bin/sh";
        // The shell is needed for pnmtopng's redirection, and the working folder makes the bare
        // file names resolve.
        o.args = {"-c", e.command};
        o.cwd = dir.path();
        ASSERT_EQ(support::run(o).status, 0);
        // Read afresh for each encoder, as both write out.png and each chooses its own palette
        // size and order; the count of colours therefore comes from the oracle.
        const support::PillowPng oracle = pillow_reads(dir.file("out.png"));
        expect_same(read_png_file(dir.file("out.png"), kLarge), oracle, static_cast<int>(oracle.palette.size() / 3));
    }
}

TEST(PngReader, GreyAndTruecolourRefusedUnlessAPaletteHoldsTheirColours) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    ASSERT_EQ(support::python(dir.path(),
                              "from PIL import Image\n"
                              "Image.new('L', (4, 2), 40).save('grey.png')\n"
                              "im = Image.new('RGB', (4, 2), (8, 16, 24))\n"
                              "im.putpixel((3, 1), (200, 100, 50))\n"
                              "im.save('rgb.png')\n"
                              "Image.new('RGBA', (4, 2), (8, 16, 27, 128)).save('rgba.png')\n")
                  .status,
              0);
    for (const char* name : {"grey.png", "rgb.png"}) {
        const PictureRead r = read_png_file(dir.file(name), kLarge);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.failure.find(name[0] == 'g' ? "a greyscale PNG" : "a truecolour PNG"), std::string::npos)
            << r.failure;
        EXPECT_NE(r.failure.find("PNG8:"), std::string::npos) << r.failure;
        EXPECT_NE(r.failure.find("--palette-from"), std::string::npos) << r.failure;
    }
    uint8_t palette[768] = {};
    // (8, 16, 24) >> 2 is (2, 4, 6): held at 9 and 30, the lowest taken; 40 >> 2 is 10 at 12.
    for (int i : {9, 30})
        palette[3 * i] = 2, palette[3 * i + 1] = 4, palette[3 * i + 2] = 6;
    // Bytes 36 to 38 are entry 12.
    palette[36] = palette[37] = palette[38] = 10;
    palette::Palette given;
    std::memcpy(given.rgb, palette, sizeof given.rgb);
    palette::ExactMatch exact(given, "the palette given by --palette-from");
    PictureRead r = read_png_file(dir.file("grey.png"), kLarge, &exact);
    ASSERT_TRUE(r.ok) << r.failure;
    EXPECT_EQ(r.picture.pixels, std::vector<uint8_t>(8, 12));
    EXPECT_EQ(std::vector<uint8_t>(r.picture.palette, r.picture.palette + 768),
              std::vector<uint8_t>(palette, palette + 768));
    // 27 >> 2 is 6, just as 24 >> 2 is, so this colour matches entry 9 too; the alpha of 128 plays
    // no part in the match.
    r = read_png_file(dir.file("rgba.png"), kLarge, &exact);
    ASSERT_TRUE(r.ok) << r.failure;
    EXPECT_EQ(r.picture.pixels, std::vector<uint8_t>(8, 9));
    // The other seven pixels match, so the refusal must come from the last one, at column 3, row 1
    // counted from 0. The message gives the colour in its full 8 bits: 200, 100, 50 is c86432.
    r = read_png_file(dir.file("rgb.png"), kLarge, &exact);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure, "the pixel at 3,1 has the colour #c86432, which the palette given by --palette-from lacks");

    // Through the cutter, the palette from another picture.
    cut_test::Sheet from = cut_test::patterned(4, 1);
    for (int i = 0; i < 768; ++i)
        from.palette[static_cast<size_t>(i)] = palette[i];
    cut_test::write_png(dir.file("from.png"), from);
    const support::RunResult run = cut_test::cut(dir, {"rgba.png", "--palette-from", "from.png", "--palette", "p.bin"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The header gives the width in fours, then the height: 4x2 is 1, 2. All eight pixels are 9,
    // so their order in the file doesn't matter here.
    EXPECT_EQ(dir.read("PBM001.PBM"), std::string("\x01\x02") + std::string(8, '\x09'));
    EXPECT_EQ(dir.read("p.bin"), std::string(reinterpret_cast<const char*>(palette), 768));
}

// A PNG signature and IHDR of any size, with a right CRC, and the first bytes of an IDAT.
std::string header_only(uint32_t width, uint32_t height) {  // greyscale, which needs no PLTE
    // Chunk type and data are built together because the CRC covers both but not the length before
    // them.
    std::string ihdr = "IHDR";
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr += static_cast<char>(v >> shift);
    // The explicit length keeps the zero bytes, at which a plain literal would end. The first byte
    // is the depth, 8, the second the colour type, 0 for greyscale.
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), static_cast<uInt>(ihdr.size()));
    std::string png = "\x89PNG\r\n\x1a\n" + std::string("\0\0\0\x0d", 4) + ihdr;
    for (int shift = 24; shift >= 0; shift -= 8)
        png += static_cast<char>(crc >> shift);
    // The IDAT claims 4096 bytes and none follow, so the size can be refused only from the header,
    // before any pixel data is read.
    return png + std::string("\0\0\x10\0IDAT", 8);
}

TEST(PngReader, TooLargeDamagedAndOtherFilesRefusedInOneLine) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    cut_test::write_png(dir.file("whole.png"), cut_test::patterned(64, 64));
    const std::string whole = dir.read("whole.png");
    // 16385 is one past the limit. The signature and IHDR take 33 bytes, so the bytes overwritten
    // from 40 to 43 are the last letter of the next chunk's type and the three bytes after it.
    const struct {
        std::string bytes;
        std::string failure;
    } cases[] = {
        {header_only(16385, 1), "a picture of 16385x1 pixels is larger than the 16384x16384 taken"},
        {header_only(1, 2000000000), "a picture of 1x2000000000 pixels is larger than the 16384x16384 taken"},
        {whole.substr(0, whole.size() / 2), "a damaged PNG file: "},
        {whole.substr(0, 40) + std::string(4, '\xff') + whole.substr(44), "a damaged PNG file: "},
        {"GIF87a", "not a PNG file"},
        {"", "not a PNG file"},
    };
    for (const auto& c : cases) {
        dir.write("x.png", c.bytes);
        const PictureRead r = read_png_file(dir.file("x.png"), kLarge);
        EXPECT_FALSE(r.ok);
        // Only the start is compared, because the line for a damaged file goes on with details
        // after the colon.
        EXPECT_EQ(r.failure.substr(0, c.failure.size()), c.failure);
        EXPECT_TRUE(r.picture.pixels.empty());
    }
    EXPECT_EQ(read_png_file(dir.path(), kLarge).failure, "not a plain file");
}

}  // namespace
