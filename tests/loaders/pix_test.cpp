// The PIX reader, called in-process: what a good file yields, and how every bad one ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "loaders/pipeline/pipeline.h"
#include "loaders/readers_internal.h"
#include "support/formats.h"
#include "support/run.h"

using formats::distinct_palette;
using formats::pattern_pixels;
using formats::pix_header;
using formats::pix_record;
using formats::standard_pix;

namespace {

class PixTest : public ::testing::Test {
protected:
    void SetUp() override { std::memset(colordat, 0, sizeof colordat); }

    // Loads the bytes as a PIX file; the test fails if the reader ends the program.
    std::vector<uint8_t> load(const std::string& bytes, int16_t& w, int16_t& h) {
        dir.write("p.pix", bytes);
        std::string path = dir.file("p.pix");
        uint8_t* pic = load_pix(path.c_str(), &w, &h);
        std::vector<uint8_t> out(pic, pic + static_cast<size_t>(w) * h);
        free(pic);
        return out;
    }

    std::vector<uint8_t> palette_bytes() const { return {colordat, colordat + 768}; }

    support::ScratchDir dir{false};
};

TEST_F(PixTest, StandardFilesYieldTheirPixelsAndPaletteUnchanged) {
    // Palette values above 63 are copied as they are, without a range test.
    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 768; ++i)
        palette[i] = static_cast<uint8_t>(i * 37 + 5);
    const struct { int w, h; } sizes[] = {{320, 200}, {360, 480}, {1, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        std::vector<uint8_t> pixels = pattern_pixels(size.w, size.h);
        std::memset(colordat, 0, sizeof colordat);
        int16_t w = 0, h = 0;
        std::vector<uint8_t> pic = load(standard_pix(size.w, size.h, palette, pixels), w, h);
        EXPECT_EQ(w, size.w);
        EXPECT_EQ(h, size.h);
        EXPECT_EQ(pic, pixels);  // so its last byte is the file's last byte
        EXPECT_EQ(palette_bytes(), palette);
    }
}

TEST_F(PixTest, OnlyTheFirstRecordIsReadAndAtTheHeaderSize) {
    std::vector<uint8_t> first_palette = distinct_palette();
    std::vector<uint8_t> second_palette(768, 7);

    // A record that claims 160 x 100 under a 320 x 200 header: 64000 bytes are taken from
    // offset 784 on, running through whatever follows its own 16000 pixels.
    std::vector<uint8_t> small = pattern_pixels(160, 100);
    std::vector<uint8_t> rest(48000, 0x5A);
    std::string file = pix_header(320, 200) + pix_record(160, 100, first_palette, small);
    file.append(rest.begin(), rest.end());
    int16_t w = 0, h = 0;
    std::vector<uint8_t> pic = load(file, w, h);
    ASSERT_EQ(pic.size(), 64000u);
    EXPECT_EQ(std::string(pic.begin(), pic.end()), file.substr(784));

    // Two full records: the second one's palette and pixels are never read.
    std::vector<uint8_t> one = pattern_pixels(40, 30);
    std::vector<uint8_t> two(1200, 0xEE);
    std::string two_images =
        pix_header(40, 30) + pix_record(40, 30, first_palette, one) + pix_record(40, 30, second_palette, two);
    pic = load(two_images, w, h);
    EXPECT_EQ(pic, one);
    EXPECT_EQ(palette_bytes(), first_palette);
}

TEST_F(PixTest, AFileCutShortLeavesZerosAndTheRestOfThePalette) {
    constexpr size_t kSize = 40 * 30;
    // Dirty a freed block of the buffer's size, so that a buffer that is not cleared shows.
    void* dirty = malloc(kSize);
    std::memset(dirty, 0xCC, kSize);
    free(dirty);

    std::vector<uint8_t> palette = distinct_palette();
    std::string file = standard_pix(40, 30, palette, std::vector<uint8_t>(100, 0xAB));
    int16_t w = 0, h = 0;
    std::vector<uint8_t> pic = load(file, w, h);
    std::vector<uint8_t> expected(kSize, 0);
    std::fill(expected.begin(), expected.begin() + 100, 0xAB);
    EXPECT_EQ(pic, expected);

    // Cut inside the palette: the entries it does not reach keep their values.
    std::memset(colordat, 0x55, sizeof colordat);
    std::string cut = file.substr(0, 16 + 10);
    pic = load(cut, w, h);
    std::vector<uint8_t> expected_palette(768, 0x55);
    std::copy(palette.begin(), palette.begin() + 10, expected_palette.begin());
    EXPECT_EQ(palette_bytes(), expected_palette);
    EXPECT_EQ(pic, std::vector<uint8_t>(kSize, 0));
}

TEST_F(PixTest, BadFilesEndTheProgramWithTheirMessage) {
    const std::string not_found = "Picture not found!!!";
    const std::string invalid = "\nInvalid file...\n";
    const std::string not_loaded = "\nPicture could not be loaded...\n";
    const std::string too_big = "\nSorry, file is too big for Mode-X...\n\n\n";  // through adios
    std::vector<uint8_t> palette(768, 1);
    const struct {
        const char* what;
        std::string bytes;  // "-" for no file at all
        std::string message;
    } cases[] = {
        {"no file", "-", not_found},
        {"empty file", "", invalid},
        {"one byte", "P", invalid},
        {"magic PA", pix_header(2, 2, "PA") + pix_record(2, 2, palette, {1, 2, 3, 4}), invalid},
        {"magic QX", pix_header(2, 2, "QX") + pix_record(2, 2, palette, {1, 2, 3, 4}), invalid},
        {"magic px", pix_header(2, 2, "px") + pix_record(2, 2, palette, {1, 2, 3, 4}), invalid},
        {"magic only", "PX", not_loaded},
        {"height missing", std::string("PX\x05\x00", 4), not_loaded},
        {"width 0", standard_pix(0, 200, palette, {}), not_loaded},
        {"height 0", standard_pix(320, 0, palette, {}), not_loaded},
        // The zero-size test comes before the size limit.
        {"400 x 0", standard_pix(400, 0, palette, {}), not_loaded},
        // Beyond the screen: refused before the buffer is allocated or a pixel read, so a header
        // can't make the reader ask for a gigabyte.
        {"width 361", standard_pix(361, 1, palette, {1, 2}), too_big},
        {"height 481", standard_pix(1, 481, palette, {1, 2}), too_big},
        {"32767 x 32767", standard_pix(32767, 32767, palette, {1, 2}), too_big},
        {"width 32768", standard_pix(32768, 1, palette, {1, 2}), too_big},
        {"height 40000", standard_pix(1, 40000, palette, {1, 2}), too_big},
        {"65535 x 65535", standard_pix(65535, 65535, palette, {1, 2}), too_big},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("bad.pix");
        std::remove(path.c_str());
        if (c.bytes != "-") dir.write("bad.pix", c.bytes);
        support::RunResult r = support::run([&] {
            int16_t w, h;
            load_pix(path.c_str(), &w, &h);
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.message);
    }
}

}  // namespace
