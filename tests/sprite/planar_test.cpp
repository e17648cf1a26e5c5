// The planar sprite file from rows and back: bytes worked out by hand for small sprites, the
// largest the header holds, rows taken from a wider picture, and every header a reader refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sprite/planar.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Pixel (x, y) is x + 10 y: each byte of the file says where it came from.
Bytes numbered(int height, int stride) {
    // Filled to the full stride, so columns past a sprite's width hold numbers too and would show
    // up in a file that wrongly took them.
    Bytes b(static_cast<size_t>(stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < stride; ++x)
            b[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(x + 10 * y);
    return b;
}

// After the two header bytes, width / 4 and height, come four blocks; block p takes columns p, p +
// 4, p + 8 and so on from each row in turn. For 8 x 2, block 1 is columns 1 and 5 of row 0, then
// of row 1: 1, 5, 11, 15.
TEST(PlanarEncode, PlaneBlocksHoldEveryFourthColumnRowByRow) {
    const struct {
        const char* what;
        int width, height, stride;
        Bytes file;
    } cases[] = {
        {"4 x 1: one byte a block", 4, 1, 4, {1, 1, 0, 1, 2, 3}},
        {"8 x 2", 8, 2, 8, {2, 2, 0, 4, 10, 14, 1, 5, 11, 15, 2, 6, 12, 16, 3, 7, 13, 17}},
        {"8 x 2 out of rows 12 wide", 8, 2, 12, {2, 2, 0, 4, 10, 14, 1, 5, 11, 15, 2, 6, 12, 16, 3, 7, 13, 17}},
        {"12 x 1", 12, 1, 12, {3, 1, 0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes pixels = numbered(c.height, c.stride);
        // With width 8 and stride 12, row 1 starts at byte 12 of the picture and columns 8 to 11
        // are skipped, so the file equals that of the 8 wide picture.
        EXPECT_EQ(sprite::encode(pixels.data(), c.width, c.height, c.stride), c.file);

        sprite::Rows rows;
        std::string problem;
        // A failure ends the test here, as the loop below indexes rows.pixels and needs it filled.
        ASSERT_TRUE(sprite::decode(c.file.data(), c.file.size(), sprite::kFormatLimit, rows, problem)) << problem;
        EXPECT_EQ(rows.width, c.width);
        EXPECT_EQ(rows.height, c.height);
        // Decoded rows are packed at the width, whatever the source's stride: in the 12 wide case
        // pixel (0, 1) is at index 8.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(rows.pixels[static_cast<size_t>(y) * c.width + x], x + 10 * y) << x << "," << y;
        EXPECT_EQ(sprite::encode(rows), c.file);
    }
}

TEST(PlanarEncode, TheLargestSpriteTheHeaderHoldsGoesBothWays) {
    sprite::Rows rows;
    // The width byte counts groups of four columns, so its top value gives 4 * 255 = 1020; the
    // height byte counts single rows.
    rows.width = 1020;
    rows.height = 255;
    for (int y = 0; y < rows.height; ++y)
        for (int x = 0; x < rows.width; ++x)
            rows.pixels.push_back(static_cast<uint8_t>(x * 7 + y * 13));
    const Bytes file = sprite::encode(rows);
    ASSERT_EQ(file.size(), 2u + 1020u * 255u);
    EXPECT_EQ(file[0], 255);
    EXPECT_EQ(file[1], 255);
    // The last byte of block 3: column 1019 of the bottom row.
    EXPECT_EQ(file.back(), static_cast<uint8_t>(1019 * 7 + 254 * 13));
    sprite::Rows back;
    std::string problem;
    ASSERT_TRUE(sprite::decode(file.data(), file.size(), sprite::kFormatLimit, back, problem)) << problem;
    EXPECT_EQ(back.width, rows.width);
    EXPECT_EQ(back.height, rows.height);
    EXPECT_EQ(back.pixels, rows.pixels);
    // Far beyond what the grabber's sprite buffer takes.
    EXPECT_FALSE(sprite::decode(file.data(), file.size(), sprite::kGrabberLimit, back, problem));
    EXPECT_EQ(problem, "its header says 1020x255 pixels, more than the 10000 pixel bytes of a sprite");
}

// body is the number of bytes after the header, whatever the header promises, so a file can be
// short, exact or too long: file_of(1, 1, 3) promises 4 pixels and carries 3. units and height
// must lie in 0 to 255, or the casts wrap.
Bytes file_of(int units, int height, size_t body) {
    Bytes b = {static_cast<uint8_t>(units), static_cast<uint8_t>(height)};
    b.resize(2 + body, 9);
    return b;
}

TEST(PlanarHeader, EachLimitRefusesWhatItCantHoldAndNothingElse) {
    // The cases using this stay far below its 10000 bytes, so that one side alone refuses them: 26
    // units by 1 row is 104 wide but just 104 bytes.
    constexpr sprite::SpriteLimit kSmall{100, 100, 10000};
    const struct {
        const char* what;
        Bytes bytes;
        sprite::SpriteLimit limit;
        std::string problem;  // empty: a sprite
    } cases[] = {
        {"no bytes", {}, sprite::kFormatLimit, "shorter than 2 bytes, so it has no sprite header"},
        {"one byte", {1}, sprite::kFormatLimit, "shorter than 2 bytes, so it has no sprite header"},
        {"width 0", file_of(0, 5, 0), sprite::kFormatLimit, "its header says 0x5 pixels, an empty sprite"},
        {"height 0", file_of(5, 0, 0), sprite::kFormatLimit, "its header says 20x0 pixels, an empty sprite"},
        {"a header alone", file_of(1, 1, 0), sprite::kFormatLimit, "it is 2 bytes long, its header says 6"},
        {"one byte short", file_of(1, 1, 3), sprite::kFormatLimit, "it is 5 bytes long, its header says 6"},
        {"exactly whole", file_of(1, 1, 4), sprite::kFormatLimit, ""},
        {"bytes past the end are no matter", file_of(1, 1, 40), sprite::kFormatLimit, ""},
        {"10000 pixel bytes fit the grabber", file_of(25, 100, 10000), sprite::kGrabberLimit, ""},
        {"10400 do not", file_of(26, 100, 10400), sprite::kGrabberLimit,
         "its header says 104x100 pixels, more than the 10000 pixel bytes of a sprite"},
        {"but are a sprite of the format", file_of(26, 100, 10400), sprite::kFormatLimit, ""},
        {"a wide flat one fits the grabber", file_of(255, 9, 9180), sprite::kGrabberLimit, ""},
        {"the buffer is checked before the length", file_of(26, 100, 0), sprite::kGrabberLimit,
         "its header says 104x100 pixels, more than the 10000 pixel bytes of a sprite"},
        {"wider than a limit", file_of(26, 1, 104), kSmall, "its header says 104x1 pixels, wider than 100 pixels"},
        {"higher than a limit", file_of(1, 101, 404), kSmall, "its header says 4x101 pixels, higher than 100 rows"},
        {"the largest header", file_of(255, 255, 260100), sprite::kFormatLimit, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string problem;
        // problem starts empty and must stay so on success, so the one expected string settles
        // both verdict and text.
        EXPECT_EQ(sprite::check_header(c.bytes.data(), c.bytes.size(), c.limit, problem), c.problem.empty());
        EXPECT_EQ(problem, c.problem);
        sprite::Rows rows;
        // A separate string, so that text left by check_header can't pass for decode's.
        std::string decoded;
        EXPECT_EQ(sprite::decode(c.bytes.data(), c.bytes.size(), c.limit, rows, decoded), c.problem.empty());
        EXPECT_EQ(decoded, c.problem);
        // Refused cases must not get further: the first two have too few bytes to index.
        if (c.problem.empty()) {
            EXPECT_EQ(rows.width, 4 * c.bytes[0]);
            // The header sets the size, not the file's length: 1 unit by 1 row with 40 body bytes
            // still gives 4 pixels.
            EXPECT_EQ(rows.pixels.size(), static_cast<size_t>(4 * c.bytes[0] * c.bytes[1]));
        }
    }
}

}  // namespace
