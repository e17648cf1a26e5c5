// The LZW decoder on hand-made code streams, and on streams of a small encoder checked against
// giflib's decoding of the same data.
#include <gtest/gtest.h>

#include <random>

#include "loaders/gif_streams.h"
#include "loaders/readers_internal.h"
#include "support/gif_context.h"
#include "support/require.h"

using namespace formats;
using namespace gift;

namespace {

struct Decoded {
    int32_t result;
    std::string pixels;  // what reached the output
    off_t input_at;      // where the input was left
};

Decoded decode(const std::string& raster, int n) {
    int g = memfd_with(raster);
    int h = memfd_create("pixels", 0);
    int32_t result = delzw(support::gif_context(), g, h, n);
    Decoded out{result, fd_contents(h), lseek(g, 0, SEEK_CUR)};
    close(g);
    close(h);
    return out;
}

std::string repeat(int count, char pixel) { return std::string(static_cast<size_t>(count), pixel); }

// `count` literal codes of value 1 at code size 8, no clear: the table fills up to 4096 entries and
// the codes go on at 12 bits.
std::vector<int> literal_ones(int count, bool with_end) {
    std::vector<int> codes(static_cast<size_t>(count), 1);
    if (with_end) codes.push_back(257);
    return codes;
}

struct DecoderCase {
    const char* name;
    int n;
    std::string raster;
    int32_t result;
    std::string pixels;
};

TEST(GifDelzw, HandMadeStreams) {
    const DecoderCase cases[] = {
        {"clear, two literals, end", 8, sub_blocks(code_stream(8, {256, 65, 66, 257})), 2, "AB"},
        {"code size 2: 3-bit codes, then 4 bits after entry 7", 2, sub_blocks(code_stream(2, {4, 1, 2, 6, 5})), 4,
         "\1\2\1\2"},
        {"first code not a clear code", 8, sub_blocks(code_stream(8, {65, 66, 257})), 2, "AB"},
        {"code equal to the next free code", 8, sub_blocks(code_stream(8, {256, 65, 258, 257})), 3, "AAA"},
        {"a clear in the middle restarts the table", 8,
         sub_blocks(code_stream(8, {256, 65, 66, 258, 256, 67, 258, 257})), 7,
         "ABAB"
         "CCC"},
        {"next free code first after a clear", 8, sub_blocks(code_stream(8, {256, 258, 257})), -2, ""},
        {"next free code as the very first code", 8, sub_blocks(code_stream(8, {258, 257})), -2, ""},
        {"next free code after a mid-stream clear", 8, sub_blocks(code_stream(8, {256, 65, 66, 256, 258, 257})), -2,
         ""},
        {"code above the next free code", 8, sub_blocks(code_stream(8, {256, 65, 66, 67, 300, 257})), -3, ""},
        {"code one above the next free code", 8, sub_blocks(code_stream(8, {256, 65, 66, 67, 261, 257})), -3, ""},
        {"sub-blocks end before the end code", 8, sub_blocks(code_stream(8, {256, 65, 66})), -4, ""},
        {"file ends inside a sub-block", 8, std::string("\x05\x00\x83", 3), -4, ""},
        {"file ends before the first length byte", 8, "", -4, ""},
        {"end code, then another sub-block", 8,
         sub_blocks(code_stream(8, {256, 65, 257}), 255, false) + std::string("\x01\x00\x00", 3), -1, ""},
        {"end code, then end of file", 8, sub_blocks(code_stream(8, {256, 65, 257}), 255, false), -1, ""},
        {"rest of the end code's sub-block ignored", 8, sub_blocks(code_stream(8, {256, 65, 257}) + "\xAA\xBB"), 1,
         "A"},
        {"codes across 1-byte sub-blocks", 8, sub_blocks(code_stream(8, {256, 65, 66, 67, 257}), 1), 3, "ABC"},
        {"codes across 2-byte sub-blocks", 4, sub_blocks(code_stream(4, {16, 1, 2, 18, 19, 17}), 2), 6, "\1\2\1\2\2\1"},
        {"full table, no clear, codes go on at 12 bits", 8, sub_blocks(code_stream(8, literal_ones(20000, true))),
         20000, repeat(20000, 1)},
        {"error after a full output buffer keeps only that buffer", 8,
         sub_blocks(code_stream(8, literal_ones(20000, false))), -4, repeat(16384, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.raster, c.n);
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(d.pixels, c.pixels);
    }
}

TEST(GifDelzw, CodeSizeOutsideTwoToEightReadsNothing) {
    for (int n : {-1, 0, 1, 9, 12, 255}) {
        SCOPED_TRACE(n);
        Decoded d = decode(sub_blocks(code_stream(8, {256, 65, 257})), n);
        EXPECT_EQ(d.result, -5);
        EXPECT_EQ(d.input_at, 0);
        EXPECT_EQ(d.pixels, "");
    }
}

TEST(GifDelzw, SuccessLeavesInputAfterTheTerminator) {
    std::string raster = sub_blocks(code_stream(8, {256, 65, 257}) + "\xAA", 255);
    Decoded d = decode(raster + ";", 8);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.input_at, static_cast<off_t>(raster.size()));
}

// The parser reads the byte after a failed image as the next block introducer, so where the
// decoder leaves the input matters: after the last sub-block it needed, or after the byte that
// told it the data had ended.
TEST(GifDelzw, ErrorsLeaveTheInputWhereTheDataStopped) {
    const std::string bad_code = code_stream(8, {256, 65, 66, 67, 300, 257});
    const std::string kwkwk_first = code_stream(8, {256, 258, 257});
    const std::string ended = code_stream(8, {256, 65, 257});
    const std::string more = std::string("\x02xy\x00;", 5);
    struct Case {
        const char* name;
        std::string raster;
        int32_t result;
        size_t input_at;
    };
    const Case cases[] = {
        {"code above the next free code", sub_blocks(bad_code, 255, false) + more, -3, 1 + bad_code.size()},
        {"code above the next free code, file ends", sub_blocks(bad_code, 255, false), -3, 1 + bad_code.size()},
        {"next free code with no previous code", sub_blocks(kwkwk_first, 255, false) + more, -2,
         1 + kwkwk_first.size()},
        {"terminator before the end code", sub_blocks(code_stream(8, {256, 65})) + ";", -4,
         1 + code_stream(8, {256, 65}).size() + 1},
        {"sub-block after the end code", sub_blocks(ended, 255, false) + more, -1, 1 + ended.size() + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.raster, 8);
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(d.input_at, static_cast<off_t>(c.input_at));
    }
}

TEST(GifDelzw, ReadcDeliversBytesThenMinusOne) {
    int fd = memfd_with(std::string("\xFF\x00", 2));
    EXPECT_EQ(gifdcd::_readc(fd), 255);
    EXPECT_EQ(gifdcd::_readc(fd), 0);
    EXPECT_EQ(gifdcd::_readc(fd), -1);
    close(fd);
    EXPECT_EQ(gifdcd::_readc(fd), -1);  // a closed descriptor
}

// Random bytes that no stream may make the decoder misbehave on: it returns a result, and
// only what its codes produce reaches the output.
TEST(GifDelzw, GarbageNeverEscapesTheTables) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; round++) {
        std::string raster;
        int size = static_cast<int>(rng() % 3000);
        for (int x = 0; x < size; x++)
            raster += static_cast<char>(rng());
        Decoded d = decode(raster, 2 + round % 7);
        EXPECT_GE(d.result, -4);
        if (d.result >= 0) {
            EXPECT_EQ(d.pixels.size(), static_cast<size_t>(d.result));
        }
    }
}

// Random streams of valid codes (any defined code, the next free one, clear codes now and then)
// at every code size: delzw and giflib produce the same pixels.
TEST(GifDelzw, RandomValidCodesMatchGiflib) {
#ifndef TOLVAR_HAVE_GIFLIB
    TOLVAR_MISSING("giflib not linked (apt-get install libgif-dev)");
#else
    std::mt19937 rng(11);
    for (int round = 0; round < 70; round++) {
        const int n = 2 + round % 7, clear = 1 << n;
        std::vector<int> codes{clear};
        std::vector<int> length(4096, 1);  // string length of each code
        int k = clear + 2, previous = -1;
        long total = 0;
        while (total < 50000) {
            int code;
            if (rng() % 2000 == 0) {
                code = clear;
            } else if (previous != -1 && rng() % 8 == 0 && k < 4096) {
                code = k;
            } else {
                do
                    code = static_cast<int>(rng() % static_cast<unsigned>(std::min(k, 4096)));
                while (code == clear || code == clear + 1);
            }
            codes.push_back(code);
            if (code == clear) {
                k = clear + 2;
                previous = -1;
                continue;
            }
            int len = code == k ? length[previous] + 1 : length[code];
            total += len;
            if (previous != -1 && k < 4096) length[k++] = length[previous] + 1;
            previous = code;
        }
        codes.push_back(clear + 1);
        SCOPED_TRACE(testing::Message() << "round " << round << ", code size " << n);
        std::string raster = sub_blocks(code_stream(n, codes), 1 + static_cast<int>(rng() % 255));
        Decoded d = decode(raster, n);
        ASSERT_EQ(d.result, total);
        std::string file = screen("GIF87a", static_cast<int>(total), 1, 0x80 | (n - 1)) + color_map(n) +
                           image_at(0, 0, static_cast<int>(total), 1) + static_cast<char>(n) + raster + ";";
        Reference ref = giflib_decode(file);
        ASSERT_TRUE(ref.ok);
        EXPECT_EQ(std::string(ref.images.at(0).begin(), ref.images.at(0).end()), d.pixels);
    }
#endif
}

enum class Pattern { noise, runs, flat, bands };

std::vector<uint8_t> picture(Pattern pattern, int n, size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(count);
    uint8_t colour = 0;
    for (size_t x = 0; x < count; x++) {
        if (pattern == Pattern::noise) colour = static_cast<uint8_t>(rng() % (1u << n));
        if (pattern == Pattern::runs && rng() % 23 == 0) colour = static_cast<uint8_t>(rng() % (1u << n));
        // Rows of 1000 in eight colours, which move on by one every 50 rows.
        if (pattern == Pattern::bands) colour = static_cast<uint8_t>((x % 1000 / 125 + x / 50000) % (1u << n));
        px[x] = colour;
    }
    return px;
}

// Our encoder's streams decode to the original pixels, and giflib agrees: full tables with and
// without a clear code, no leading clear, codes across sub-blocks of awkward sizes.
TEST(GifDelzw, EncodedStreamsMatchTheOriginalAndGiflib) {
    struct Variant {
        const char* name;
        LzwOptions options;
    };
    const Variant variants[] = {
        {"clear when full", {true, true, 255}},
        {"full table, no clear", {true, false, 255}},
        {"no leading clear", {false, true, 255}},
        {"1-byte sub-blocks", {true, true, 1}},
        {"7-byte sub-blocks, no clear", {true, false, 7}},
        {"254-byte sub-blocks", {true, true, 254}},
    };
    const int width = 300, height = 200;
    for (int n = 2; n <= 8; n++) {
        for (Pattern pattern : {Pattern::noise, Pattern::runs, Pattern::flat}) {
            auto px = picture(pattern, n, width * height, static_cast<uint32_t>(n));
            for (const auto& v : variants) {
                SCOPED_TRACE(testing::Message()
                             << "code size " << n << ", pattern " << static_cast<int>(pattern) << ", " << v.name);
                std::string raster = lzw_encode(px, n, v.options);
                Decoded d = decode(raster, n);
                ASSERT_EQ(d.result, width * height);
                ASSERT_EQ(d.pixels, std::string(px.begin(), px.end()));
#ifdef TOLVAR_HAVE_GIFLIB
                std::string file = screen("GIF87a", width, height, 0x80 | (n - 1)) + color_map(n) +
                                   image_at(0, 0, width, height) + static_cast<char>(n) + raster + ";";
                Reference ref = giflib_decode(file);
                ASSERT_TRUE(ref.ok);
                ASSERT_EQ(ref.images.size(), 1u);
                EXPECT_EQ(ref.images[0], px);
#endif
            }
        }
    }
}

// Strings are copied from where they already lie in the output, which is kept in a larger buffer
// than the pieces in which it goes out: pictures long enough to cross the piece boundaries many
// times, the buffer's own turn-overs, and table entries whose string was written so long ago that
// it has left the buffer (a full table without a clear code keeps using them). Each as the
// grabber decodes (nothing kept past the buffer), as a companion does (the output kept once a
// string has to be rebuilt), and with a limit that runs out half way (rebuilt again from there).
TEST(GifDelzw, LongPicturesAcrossPiecesAndBufferTurnOvers) {
    struct Case {
        const char* name;
        Pattern pattern;
        size_t count;
        LzwOptions options;
    };
    const Case cases[] = {
        {"flat: every code the next free one, strings up to 4 KB", Pattern::flat, 3000000, {true, true, 255}},
        {"flat without clear codes: strings up to 2.4 KB", Pattern::flat, 3000000, {true, false, 255}},
        {"runs, full table and no clear: old entries all over", Pattern::runs, 2000000, {true, false, 254}},
        {"noise, full table and no clear", Pattern::noise, 1000000, {true, false, 255}},
        {"runs, a clear when full, 1-byte sub-blocks", Pattern::runs, 400000, {true, true, 1}},
        {"bands, full table, no clear: long strings of several colours", Pattern::bands, 3000000, {true, false, 255}},
    };
    const PictureLimit keeping[] = {{360, 480}, {16384, 16384}, {1200, 1000}};
    for (const auto& c : cases) {
        auto px = picture(c.pattern, 8, c.count, 5);
        const std::string raster = lzw_encode(px, 8, c.options);
        for (const PictureLimit& limit : keeping) {
            SCOPED_TRACE(testing::Message() << c.name << ", kept up to " << limit.width << "x" << limit.height);
            keep_gif_output(support::gif_context(), limit);
            Decoded d = decode(raster, 8);
            ASSERT_EQ(d.result, static_cast<int32_t>(c.count));
            ASSERT_EQ(d.pixels.size(), c.count);
            EXPECT_TRUE(d.pixels == std::string(px.begin(), px.end()));
        }
        keep_gif_output(support::gif_context(), {360, 480});
    }
}

// After an error the output holds the whole pieces of what the codes before it produced, also
// when that is many pieces and the last string crossed a piece boundary: cut the data of a long
// picture at several places.
TEST(GifDelzw, ErrorKeepsTheWholePiecesBeforeIt) {
    for (Pattern pattern : {Pattern::flat, Pattern::runs}) {
        auto px = picture(pattern, 8, 1500000, 9);
        std::string codes = lzw_encode(px, 8, {true, true, 255});
        // The encoder's 255-byte sub-blocks, cut after a number of them, before the end code.
        for (size_t blocks : {size_t{3}, size_t{70}, size_t{400}, size_t{1500}}) {
            if ((blocks + 1) * 256 >= codes.size()) continue;
            SCOPED_TRACE(testing::Message() << "pattern " << static_cast<int>(pattern) << ", " << blocks << " blocks");
            Decoded d = decode(codes.substr(0, blocks * 256) + std::string(1, '\0'), 8);
            EXPECT_EQ(d.result, -4);
            EXPECT_EQ(d.pixels.size() % 16384, 0u);
            if (pattern == Pattern::flat || blocks >= 70) {
                EXPECT_GE(d.pixels.size(), 16384u * 2);
            }
            EXPECT_TRUE(d.pixels == std::string(px.begin(), px.begin() + static_cast<long>(d.pixels.size())));
        }
    }
}

// The code that is defined by the step that uses it, with its string crossing a piece boundary:
// literals up to just before the boundary, then a run of such codes.
TEST(GifDelzw, NextFreeCodeAcrossAPieceBoundary) {
    for (int before : {16380, 16383, 16384, 16385}) {
        SCOPED_TRACE(before);
        std::vector<int> codes(static_cast<size_t>(before), 1);  // the table fills; then no entries
        codes.insert(codes.begin(), 256);
        // A clear, then 7, and codes 258, 259, 260 each the next free code: 7, 77, 777, 7777.
        for (int code : {256, 7, 258, 259, 260, 257})
            codes.push_back(code);
        Decoded d = decode(sub_blocks(code_stream(8, codes)), 8);
        std::string expected = repeat(before, 1) + repeat(10, 7);
        EXPECT_EQ(d.result, static_cast<int32_t>(expected.size()));
        EXPECT_TRUE(d.pixels == expected);
    }
}

}  // namespace
