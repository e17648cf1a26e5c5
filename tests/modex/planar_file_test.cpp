// The grabber's bitmaps over video memory and the one planar sprite encoder are two codings of
// the same layout: each is held against the other, at every plane alignment and up to a
// sprite wider than the grabber's largest.
#include "modex_fixture.h"
#include "sprite/planar.h"

namespace modex_test {
namespace {

// The width must be a multiple of 4, since x_get_pbm is given it in bytes of four pixels: 344
// becomes 86.
struct Area {
    int x, y, width, height;
};

const Area kAreas[] = {{0, 0, 4, 1}, {1, 3, 4, 1}, {2, 5, 12, 7}, {3, 1, 100, 100}, {5, 9, 20, 30}, {6, 2, 344, 200}};

// The x >> 3 term tells apart columns 256 pixels from each other, where x * 5 repeats: colour(0,
// 0) is 0 and colour(256, 0) is 32.
uint8_t colour(int x, int y) { return static_cast<uint8_t>(x * 5 + y * 29 + (x >> 3)); }

sprite::Rows rows_at(const Area& a) {
    sprite::Rows rows;
    rows.width = a.width;
    rows.height = a.height;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            rows.pixels.push_back(ModeX::pixel(a.x + x, a.y + y));
    return rows;
}

struct PlanarFile : ModeX {
    void SetUp() override {
        ModeX::SetUp();
        enter(8);  // 360 x 480
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 360; ++x)
                x_put_pix(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, colour(x, y));
    }
};

TEST_F(PlanarFile, ACaptureIsTheEncodingOfThePixelsUnderIt) {
    for (const Area& a : kAreas) {
        SCOPED_TRACE(std::to_string(a.width) + "x" + std::to_string(a.height) + " at " + std::to_string(a.x));
        const sprite::Rows rows = rows_at(a);
        // The buffer is sized by file_size and not by the capture, so the comparison below also
        // holds the length of encode's result to it.
        std::vector<uint8_t> captured(sprite::file_size(a.width, a.height));
        x_get_pbm(static_cast<uint16_t>(a.x), static_cast<uint16_t>(a.y), static_cast<uint16_t>(a.width / 4),
                  static_cast<uint16_t>(a.height), 0, captured.data());
        EXPECT_EQ(captured, sprite::encode(rows));

        sprite::Rows decoded;
        std::string problem;
        ASSERT_TRUE(sprite::decode(captured.data(), captured.size(), sprite::kFormatLimit, decoded, problem))
            << problem;
        EXPECT_EQ(decoded.width, a.width);
        EXPECT_EQ(decoded.height, a.height);
        EXPECT_EQ(decoded.pixels, rows.pixels);
    }
}

TEST_F(PlanarFile, PuttingAnEncodingDrawsItsPixels) {
    for (const Area& a : kAreas) {
        SCOPED_TRACE(std::to_string(a.width) + "x" + std::to_string(a.height) + " at " + std::to_string(a.x));
        sprite::Rows rows;
        rows.width = a.width;
        rows.height = a.height;
        for (int i = 0; i < a.width * a.height; ++i)
            rows.pixels.push_back(static_cast<uint8_t>(i * 3 + 1));
        const std::vector<uint8_t> file = sprite::encode(rows);
        const Area at{a.x, 240 + a.y, a.width, a.height};
        x_put_pbm(static_cast<uint16_t>(at.x), static_cast<uint16_t>(at.y), 0, file.data());
        EXPECT_EQ(rows_at(at).pixels, rows.pixels);
    }
}

}  // namespace
}  // namespace modex_test
