// Planar bitmaps between memory and the screen: capture at any x, put back at any x, masked
// puts, and the empty headers a damaged sprite file can carry.
#include "modex_fixture.h"

namespace modex_test {
namespace {

// A picture whose every pixel differs from its neighbours and none is colour 0.
uint8_t picture(int x, int y) { return static_cast<uint8_t>(1 + (x * 7 + y * 31) % 251); }

// Each test starts in mode 8 with a 48 x 8 picture at the top left. Its values run from 1 to 251,
// so a 0 read back there was never part of it.
struct Bitmaps : ModeX {
    void SetUp() override {
        ModeX::SetUp();
        enter(8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 48; ++x)
                x_put_pix(x, y, 0, picture(x, y));
    }

    // W counts bytes per plane, four pixels each, so W = 3 takes in 12 pixels. The buffer is the
    // two header bytes, four blocks of W * H, and 8 guard bytes.
    static std::vector<uint8_t> capture(int X, int Y, int W, int H) {
        std::vector<uint8_t> bm(2 + 4 * W * H + 8, 0xEE);  // the tail must stay untouched
        x_get_pbm(X, Y, W, H, 0, bm.data());
        return bm;
    }
};

TEST_F(Bitmaps, CaptureHoldsBitmapColumnsPlaneBlockByPlaneBlock) {
    const int W = 3, H = 2, Y = 1;
    // 5 needs the same plane order as 1 but starts one byte column further on.
    for (int X : {0, 1, 2, 3, 5}) {
        pc::vga::test::start_trace();
        std::vector<uint8_t> bm = capture(X, Y, W, H);
        std::vector<uint8_t> read_maps;
        for (const auto& e : pc::vga::test::take_trace())
            if (e.kind == pc::vga::test::Kind::Out && e.port == GC_DATA && e.index == READ_MAP)
                read_maps.push_back(e.value);
        // Block p comes from plane (X + p) & 3, so X = 5 selects planes 1, 2, 3, 0.
        EXPECT_EQ(read_maps, (std::vector<uint8_t>{uint8_t(X & 3), uint8_t((X + 1) & 3), uint8_t((X + 2) & 3),
                                                   uint8_t((X + 3) & 3)}));

        EXPECT_EQ(bm[0], W);
        EXPECT_EQ(bm[1], H);
        // With W = 3 and H = 2, block 1, row 1, byte 2 is bm[2 + 6 + 3 + 2] = bm[13], the pixel at
        // X + 9, Y + 1.
        for (int p = 0; p < 4; ++p)
            for (int r = 0; r < H; ++r)
                for (int j = 0; j < W; ++j)
                    EXPECT_EQ(bm[2 + p * W * H + r * W + j], picture(X + 4 * j + p, Y + r))
                        << "X " << X << " block " << p << " row " << r << " byte " << j;
        for (size_t i = 2 + 4 * W * H; i < bm.size(); ++i)
            EXPECT_EQ(bm[i], 0xEE) << "X " << X;
    }
    // At X = 1 the last block starts in plane 0 of the next byte column.
    std::vector<uint8_t> bm = capture(1, 0, 1, 1);
    EXPECT_EQ(bm[2 + 3], pc::vga::test::plane_byte(0, 1));
    EXPECT_EQ(bm[2 + 0], pc::vga::test::plane_byte(1, 0));
}

TEST_F(Bitmaps, PutBackAtAnyXReproducesThePicture) {
    const int W = 3, H = 2;
    for (int from : {0, 1}) {
        std::vector<uint8_t> bm = capture(from, 2, W, H);
        for (int to : {0, 1, 2, 3, 6}) {
            const int Y = 20;
            Memory expected = memory();
            for (int r = 0; r < H; ++r)
                for (int i = 0; i < 4 * W; ++i)
                    at(expected, to + i, Y + r) = picture(from + i, 2 + r);
            pc::vga::test::start_trace();
            x_put_pbm(to, Y, 0, bm.data());
            std::vector<uint8_t> masks = map_mask_writes(pc::vga::test::take_trace());
            // The card uses the low four bits of the mask. Doubling the plane bit into the high
            // nibble lets a rotate carry it from plane 3 to plane 0: to = 6 gives 44, 88, 11, 22
            // hex.
            uint8_t q = to & 3;
            EXPECT_EQ(masks, (std::vector<uint8_t>{uint8_t(0x11 << q), uint8_t(0x11 << ((q + 1) & 3)),
                                                   uint8_t(0x11 << ((q + 2) & 3)), uint8_t(0x11 << ((q + 3) & 3))}));
            EXPECT_EQ(memory(), expected) << "captured at " << from << ", put at " << to;
            // Blank the rows again, so that a pixel the next put misses reads 0 rather than a
            // leftover of this one.
            x_rect_fill(0, Y, 48, Y + H, 0, 0);
        }
    }
}

TEST_F(Bitmaps, GetThenPutInPlaceChangesNothing) {
    for (int X : {0, 1, 2, 3}) {
        Memory before = memory();
        std::vector<uint8_t> bm = capture(X, 1, 5, 4);
        x_put_pbm(X, 1, 0, bm.data());
        EXPECT_EQ(memory(), before) << "X " << X;
    }
}

// One byte per block: at X = 3 the first goes to plane 3 and the other three to planes 0 to 2 of
// the next byte column.
TEST_F(Bitmaps, SmallestBitmapTouchesFourPixels) {
    const uint8_t bm[6] = {1, 1, 0xA1, 0xA2, 0xA3, 0xA4};
    for (int X : {0, 2, 3}) {
        Memory expected = memory();
        for (int i = 0; i < 4; ++i)
            at(expected, X + i, 30) = bm[2 + i];
        x_put_pbm(X, 30, 0, bm);
        EXPECT_EQ(memory(), expected) << "X " << X;
        x_rect_fill(0, 30, 8, 31, 0, 0);
    }
}

TEST_F(Bitmaps, MaskedPutLeavesColourZeroTransparent) {
    const int W = 2, H = 2, X = 1, Y = 3;
    std::vector<uint8_t> bm = capture(X, Y, W, H);
    // Starting at 2 spares the header. Among the 16 data bytes this clears 2, 5, 8, 11, 14 and 17.
    for (size_t i = 2; i < bm.size(); i += 3)
        bm[i] = 0;  // holes in every block
    const std::vector<uint8_t> blank(2 + 4 * W * H, 0);
    std::vector<uint8_t> zeros = blank;
    zeros[0] = W;
    zeros[1] = H;

    // Columns 10 to 17 lie inside the drawn picture, so a hole must show the old non-zero pixel,
    // not blank screen.
    const int ToX = 10;
    Memory expected = memory();
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < H; ++r)
            for (int j = 0; j < W; ++j)
                if (uint8_t b = bm[2 + p * W * H + r * W + j]) at(expected, ToX + 4 * j + p, Y + r) = b;
    x_put_masked_pbm(ToX, Y, 0, bm.data());
    EXPECT_EQ(memory(), expected);

    x_put_masked_pbm(ToX, Y, 0, zeros.data());
    EXPECT_EQ(memory(), expected);

    for (int r = 0; r < H; ++r)
        for (int i = 0; i < 4 * W; ++i)
            at(expected, ToX + i, Y + r) = 0;
    // The same zero bytes through the plain put do overwrite, which shows that the transparency
    // belongs to the masked put alone.
    x_put_pbm(ToX, Y, 0, zeros.data());
    EXPECT_EQ(memory(), expected);
}

TEST_F(Bitmaps, EmptyHeaderDrawsNothing) {
    // Room for the largest size two header bytes can state, filled with a non-zero value so that
    // any stray drawing shows.
    std::vector<uint8_t> bm(2 + 4 * 255 * 255, 0x77);
    for (auto [W, H] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
        bm[0] = static_cast<uint8_t>(W);
        bm[1] = static_cast<uint8_t>(H);
        Memory before = memory();
        pc::vga::test::start_trace();
        x_put_pbm(4, 4, 0, bm.data());
        x_put_masked_pbm(4, 4, 0, bm.data());
        // Not even a port write is allowed, so both puts must test the size before they touch the
        // card.
        EXPECT_TRUE(pc::vga::test::take_trace().empty()) << W << " x " << H;
        EXPECT_EQ(memory(), before) << W << " x " << H;
    }
}

}  // namespace
}  // namespace modex_test
