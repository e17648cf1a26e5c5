// The GIF parser on hand-made files: its report on stdout byte for byte, the PIX file it
// writes, and both descriptors closed on every path.
#include <gtest/gtest.h>

#include "loaders/gif_streams.h"
#include "loaders/pipeline/pipeline.h"
#include "loaders/readers_internal.h"
#include "support/gif_context.h"

using namespace formats;
using namespace gift;

namespace {

struct Parsed {
    std::string out;
    std::string pix;
    bool closed = false;
};

Parsed parse(const std::string& file) {
    int f = memfd_with(file);
    int pix = memfd_create("pix", 0);
    int w = dup(pix);
    Parsed p;
    p.out = capture_stdout([&] {
        gif(f, w);
        p.closed = !is_open(f) && !is_open(w);
    });
    p.pix = fd_contents(pix);
    close(pix);
    return p;
}

// A 4 x 2 picture with a 4-entry global map, code size 2.
const std::string kScreen = screen("GIF87a", 4, 2, 0x91);
const std::string kMap("\xFF\x03\x04\x07\x08\x80\xFC\xFD\x01\x02\x00\x40", 12);
const std::vector<uint8_t> kPixels = {0, 1, 2, 3, 3, 2, 1, 0};
const std::string kPixelBytes(kPixels.begin(), kPixels.end());
const std::string kRaster = "\x02" + lzw_encode(kPixels, 2);
const std::string kImage = image_at(0, 0, 4, 2) + kRaster;

const std::string kPalette =
    std::string("\x3F\x00\x01\x01\x02\x20\x3F\x3F\x00\x00\x00\x10", 12) + std::string(756, '\0');
const std::string kNoPalette(768, '\0');

const std::string kHeadOut = " is 4x2x2 bits and 2 bits/color with a global color map\n background color is 0\n";
const std::string kImageOut =
    " image: start 0/0 pixels from left/top, is 4x2 sequential\n"
    "  code size = 2 bits\n"
    "  decompressed image = 8 pixels\n";
const std::string kEndOut = " file properly terminated\n\n";

std::string pix_header(int w, int h, int flags) { return "PX" + le16(w) + le16(h) + static_cast<char>(flags) + '\0'; }
std::string record(int l, int t, int w, int h, const std::string& palette = kPalette) {
    return le16(l) + le16(t) + le16(w) + le16(h) + palette;
}
const std::string kPixHeader = pix_header(4, 2, 0x91);
const std::string kRecord = record(0, 0, 4, 2) + kPixelBytes;

struct ParserCase {
    const char* name;
    std::string file;
    std::string out;
    std::string pix;
};

TEST(GifParser, ReportsAndPixFiles) {
    const std::string not87a = " is not a GIF87a file.\n";
    const std::string interlaced = image_at(0, 0, 4, 2, 0x40) + kRaster;
    const ParserCase cases[] = {
        {"standard picture", kScreen + kMap + kImage + ";", kHeadOut + kImageOut + kEndOut, kPixHeader + kRecord},
        {"GIF89a refused", screen("GIF89a", 4, 2, 0x91) + kMap + kImage + ";", not87a, ""},
        {"signature case matters", screen("gif87a", 4, 2, 0x91) + kMap + kImage + ";", not87a, ""},
        {"short header", kScreen.substr(0, 12), not87a, ""},
        {"empty file", "", not87a, ""},
        {"reserved screen bit", screen("GIF87a", 4, 2, 0x99, 7) + kMap + kImage + ";",
         " is 4x2x2 bits and 2 bits/color with a global color map\n"
         "  !reserved bits were not all zero\n background color is 7\n" +
             kImageOut + kEndOut,
         pix_header(4, 2, 0x99).substr(0, 7) + '\x07' + kRecord},
        {"reserved screen byte", screen("GIF87a", 4, 2, 0x91, 0, 1) + kMap + kImage + ";",
         " is 4x2x2 bits and 2 bits/color with a global color map\n"
         "  !reserved bits were not all zero\n background color is 0\n" +
             kImageOut + kEndOut,
         kPixHeader + kRecord},
        {"no global map", screen("GIF87a", 4, 2, 0x71) + kImage + ";",
         " is 4x2x2 bits and 8 bits/color with no global color map\n background color is 0\n"
         " !no global color table---.pix file unusable\n" +
             kImageOut + kEndOut,
         pix_header(4, 2, 0x71) + record(0, 0, 4, 2, kNoPalette) + kPixelBytes},
        {"global map cut short", kScreen + kMap.substr(0, 11), kHeadOut + " !file stopped in global color table\n",
         kPixHeader},
        {"comment extension", kScreen + kMap + "!\xFE" + sub_blocks("hello world", 5) + kImage + ";",
         kHeadOut +
             " gif extension block with function code 254\n"
             "  total extension data = 11 bytes in 3 blocks\n" +
             kImageOut + kEndOut,
         kPixHeader + kRecord},
        {"end of file at the extension's function code", kScreen + kMap + "!",
         kHeadOut + " !file stopped in extension block\n", kPixHeader},
        {"end of file at a sub-block length", kScreen + kMap + "!\xFE\x03" + "abc",
         kHeadOut + " gif extension block with function code 254\n"
                    " !file stopped in extension data block\n",
         kPixHeader},
        {"extension sub-block cut short", kScreen + kMap + "!\xFE\x09" + "abc",
         kHeadOut + " gif extension block with function code 254\n"
                    " !file stopped in extension data block\n",
         kPixHeader},
        {"image descriptor cut short", kScreen + kMap + kImage.substr(0, 6),
         kHeadOut + " !file stopped in image descriptor\n", kPixHeader},
        {"local colour map skipped", kScreen + kMap + image_at(0, 0, 4, 2, 0x82) + color_map(3) + kRaster + ";",
         kHeadOut +
             " image: start 0/0 pixels from left/top, is 4x2 sequential\n"
             "  local color map with 3 bits/pixel\n"
             "  !has local color map---.pix file unusable\n"
             "  code size = 2 bits\n"
             "  decompressed image = 8 pixels\n" +
             kEndOut,
         kPixHeader + kRecord},
        {"local colour map cut short", kScreen + kMap + image_at(0, 0, 4, 2, 0x82) + color_map(3).substr(0, 10),
         kHeadOut + " image: start 0/0 pixels from left/top, is 4x2 sequential\n"
                    "  local color map with 3 bits/pixel\n"
                    "  !has local color map---.pix file unusable\n"
                    " !file stopped in raster data\n",
         kPixHeader + record(0, 0, 4, 2)},
        {"end of file at the code size", kScreen + kMap + image_at(0, 0, 4, 2),
         kHeadOut + " image: start 0/0 pixels from left/top, is 4x2 sequential\n"
                    " !file stopped in raster data\n",
         kPixHeader + record(0, 0, 4, 2)},
        {"interlaced image kept in stream order", kScreen + kMap + interlaced + ";",
         kHeadOut +
             " image: start 0/0 pixels from left/top, is 4x2 interlaced\n"
             "  !image not standard---.pix file unusable\n"
             "  code size = 2 bits\n"
             "  decompressed image = 8 pixels\n" +
             kEndOut,
         kPixHeader + kRecord},
        {"image placed inside a larger screen",
         screen("GIF87a", 10, 6, 0x91) + kMap + image_at(3, 2, 4, 2) + kRaster + ";",
         " is 10x6x2 bits and 2 bits/color with a global color map\n background color is 0\n"
         " image: start 3/2 pixels from left/top, is 4x2 sequential\n"
         "  !image not standard---.pix file unusable\n"
         "  code size = 2 bits\n"
         "  decompressed image = 8 pixels\n" +
             kEndOut,
         pix_header(10, 6, 0x91) + record(3, 2, 4, 2) + kPixelBytes},
        {"reserved image bits", kScreen + kMap + image_at(0, 0, 4, 2, 0x38) + kRaster + ";",
         kHeadOut +
             " image: start 0/0 pixels from left/top, is 4x2 sequential\n"
             "  !reserved bits were not all zero\n"
             "  code size = 2 bits\n"
             "  decompressed image = 8 pixels\n" +
             kEndOut,
         kPixHeader + kRecord},
        // The second image lies past what the PIX reader reads: decoded for the report only.
        {"two images", kScreen + kMap + kImage + kImage + ";", kHeadOut + kImageOut + kImageOut + kEndOut,
         kPixHeader + kRecord},
        {"no terminator", kScreen + kMap + kImage, kHeadOut + kImageOut + " !file not properly terminated\n\n",
         kPixHeader + kRecord},
        {"data after the terminator", kScreen + kMap + kImage + ";junk",
         kHeadOut + kImageOut + " file properly terminated (but extra data at end)\n\n", kPixHeader + kRecord},
        {"unknown block", kScreen + kMap + std::string("\x00;", 2),
         kHeadOut + " !file not properly terminated (but extra data at end)\n\n", kPixHeader},
        {"code size 9: the first length byte ends the walk",
         kScreen + kMap + image_at(0, 0, 4, 2) + "\x09" + kRaster.substr(1) + ";",
         kHeadOut + " image: start 0/0 pixels from left/top, is 4x2 sequential\n"
                    "  code size = 9 bits\n"
                    "  !error -5 decompressing image\n"
                    " !file not properly terminated (but extra data at end)\n\n",
         kPixHeader + record(0, 0, 4, 2)},
        {"raster data without an end code",
         kScreen + kMap + image_at(0, 0, 4, 2) + "\x02" + sub_blocks(code_stream(2, {4, 1, 2})) + ";",
         kHeadOut +
             " image: start 0/0 pixels from left/top, is 4x2 sequential\n"
             "  code size = 2 bits\n"
             "  !error -4 decompressing image\n" +
             kEndOut,
         kPixHeader + record(0, 0, 4, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = parse(c.file);
        EXPECT_EQ(p.out, c.out);
        EXPECT_EQ(p.pix, c.pix);
        EXPECT_TRUE(p.closed);
    }
}

TEST(GifParser, WritesOnlyWhatThePixReaderReads) {
    // A few kilobytes that decode to 8 million pixels and more: the report counts them all, the
    // PIX file gets the header, the first record and the screen's pixels (nothing past the
    // header for a screen too big to be shown), the same bytes as the start of the whole
    // conversion.
    const std::string map = color_map(2);
    const std::string bomb = lzw_bomb(1000);
    const int64_t yielded = lzw_bomb_pixels(1000);
    int raster = memfd_with(bomb.substr(1));
    int all = memfd_create("all", 0);
    ASSERT_EQ(delzw(support::gif_context(), raster, all, 2), yielded);
    const std::string pixels = fd_contents(all).substr(0, 360 * 480);
    close(raster);
    close(all);
    const struct {
        const char* what;
        int w, h;
        size_t written;
    } cases[] = {
        {"the largest screen shown", 360, 480, 784 + 360 * 480},
        {"a small screen", 4, 2, 784 + 8},
        {"a screen too wide", 361, 200, 8},
        {"a screen too high", 320, 481, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string head = screen("GIF87a", c.w, c.h, 0x91) + map;
        Parsed p = parse(head + image_at(0, 0, c.w, c.h) + bomb + ";");
        EXPECT_NE(p.out.find("  decompressed image = " + std::to_string(yielded) + " pixels\n"), std::string::npos)
            << p.out;
        EXPECT_TRUE(p.out.ends_with(kEndOut)) << p.out;
        ASSERT_EQ(p.pix.size(), c.written);
        if (c.written > 8) {
            EXPECT_TRUE(p.pix.substr(784) == pixels.substr(0, c.written - 784));
        }
    }

    // Many tiny images: the first one's record and the screen's pixels, then nothing.
    std::string many = screen("GIF87a", 4, 2, 0x91) + map;
    for (int i = 0; i < 500; i++)
        many += image_at(0, 0, 1, 1) + "\x02" + lzw_encode({3}, 2);
    Parsed p = parse(many + ";");
    EXPECT_EQ(p.pix.size(), 784u + 8);
    EXPECT_TRUE(p.out.ends_with(kEndOut)) << p.out;
}

TEST(GifParser, FailedWritesAreReportedAndReturned) {
    const std::string file = kScreen + kMap + kImage + ";";
    int f = memfd_with(file);
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0) << "/dev/full";
    int result = 0;
    std::string out = capture_stdout([&] { result = gif(f, full); });
    EXPECT_EQ(result, -1);
    // Once, at the first write (the header); the walk goes on for the report.
    EXPECT_EQ(out, kHeadOut + "  !could not write the .pix file\n" + kImageOut + kEndOut);
    EXPECT_FALSE(is_open(f));
    EXPECT_FALSE(is_open(full));

    f = memfd_with(file);
    int pix = memfd_create("pix", 0);
    capture_stdout([&] { result = gif(f, pix); });
    EXPECT_EQ(result, 0);
}

}  // namespace
