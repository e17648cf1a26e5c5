// Pixels, lines, filled rectangles and the palette upload, on mode 0 with rows of 90 bytes.
#include <algorithm>

#include "modex_fixture.h"

namespace modex_test {
namespace {

struct Primitives : ModeX {
    void SetUp() override {
        ModeX::SetUp();
        enter(0);
    }
};

std::set<Pixel> span(int x0, int x1, int y) {
    std::set<Pixel> s;
    for (int x = x0; x <= x1; ++x)
        s.insert({x, y});
    return s;
}
std::set<Pixel> join(std::set<Pixel> a, const std::set<Pixel>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

TEST_F(Primitives, PutPixAddressesPlaneAndByteAndTakesTheLowColourByte) {
    pc::vga::test::start_trace();
    x_put_pix(5, 2, 0, 0x1234);
    // Pixel (5, 2) lies in byte 2 * 90 + 5 / 4 = 181 of plane 5 & 3 = 1, whose mask is 1 << 1 =
    // 0x02.
    EXPECT_EQ(map_mask_writes(pc::vga::test::take_trace()), std::vector<uint8_t>{0x02});
    EXPECT_EQ(pc::vga::test::plane_byte(1, 181), 0x34);
    // The page offset is added to the byte address, 1000 + 181, and doesn't change the plane.
    x_put_pix(5, 2, 1000, 7);
    EXPECT_EQ(pc::vga::test::plane_byte(1, 1181), 7);
    EXPECT_EQ(lit_pixels().size(), 2u);
}

struct LineCase {
    int x1, y1, x2, y2;
    std::set<Pixel> pixels;
};

// Both directions expect the same set, so ties may not depend on which end is passed first. A tie
// takes the step early as seen from the left end: from (0, 0) to (4, 2) the exact y at x = 1 is
// 0.5 and row 1 is taken, and from (0, 0) to (10, 1) the tie at x = 5 goes to row 1.
TEST_F(Primitives, LinesSetTheBresenhamPixelsInEitherDirection) {
    const LineCase cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {2, 4, 0, 0, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {0, 0, 10, 1, join(span(0, 4, 0), span(5, 10, 1))},
        {10, 1, 0, 0, join(span(0, 4, 0), span(5, 10, 1))},
        {3, 0, 13, 1, join(span(3, 7, 0), span(8, 13, 1))},  // starts on plane 3
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        // Rising to the right: the row step is negative.
        {0, 4, 4, 2, {{0, 4}, {1, 3}, {2, 3}, {3, 2}, {4, 2}}},
        {2, 0, 0, 4, {{0, 4}, {1, 3}, {1, 2}, {2, 1}, {2, 0}}},
        {3, 5, 6, 1, {{3, 5}, {4, 4}, {5, 3}, {5, 2}, {6, 1}}},
        {5, 5, 5, 5, {{5, 5}}},
        {7, 6, 7, 2, {{7, 2}, {7, 3}, {7, 4}, {7, 5}, {7, 6}}},
        {9, 3, 1, 3, span(1, 9, 3)},
        {5, 7, 6, 7, span(5, 6, 7)},
        {4, 8, 7, 8, span(4, 7, 8)},
    };
    for (const LineCase& c : cases) {
        // lit_pixels reports what video memory holds, so the pixels of the case before have to be
        // gone. The mode must be entered again after power_on.
        pc::vga::power_on();
        enter(0);
        x_line(c.x1, c.y1, c.x2, c.y2, 0x10F, 0);
        EXPECT_EQ(lit_pixels(), c.pixels) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
        for (const Pixel& p : c.pixels)
            EXPECT_EQ(pixel(p.first, p.second), 0x0F);
    }
}

struct WriteCase {
    int x1, y1, x2, y2;
    std::vector<uint8_t> masks;  // planes of each byte written, in order
};

// A run costs one mask and one write for each byte column it touches. From (0, 0) to (10, 1), row
// 0 covers x = 0 to 4 as 0x0F and 0x01, and row 1 covers x = 5 to 10 as 0x0E and 0x07.
TEST_F(Primitives, LinesWriteEachByteOnceWithAllItsPlanes) {
    const WriteCase cases[] = {
        {1, 3, 9, 3, {0x0E, 0x0F, 0x03}},
        {9, 3, 1, 3, {0x0E, 0x0F, 0x03}},
        {5, 7, 6, 7, {0x06}},
        // Low slope: one write per run sharing a byte column and a row.
        {0, 0, 10, 1, {0x0F, 0x01, 0x0E, 0x07}},
        {3, 0, 13, 1, {0x08, 0x0F, 0x0F, 0x03}},
    };
    for (const WriteCase& c : cases) {
        uint64_t before = pc::vga::test::memory_writes();
        pc::vga::test::start_trace();
        x_line(c.x1, c.y1, c.x2, c.y2, 1, 0);
        std::vector<uint8_t> masks = map_mask_writes(pc::vga::test::take_trace());
        for (uint8_t& m : masks)
            m &= 0x0F;  // the high nibble is ignored by the card
        EXPECT_EQ(masks, c.masks) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
        // Masks alone would not show several writes made under one mask, so the writes are counted
        // too. The counter runs on between cases, hence the difference.
        EXPECT_EQ(pc::vga::test::memory_writes() - before, c.masks.size());
    }
}

struct FillCase {
    int sx, sy, ex, ey;
    std::vector<uint8_t> masks;  // Map Mask writes of the whole fill
};

// The end column and the end row are exclusive. Columns 2 to 11 of (2, 4) - (12, 6) give 0x0C and
// two full bytes, repeated for the second row. Where both edges fall into one byte, a single mask
// serves them: column 1 alone is 0x02.
TEST_F(Primitives, RectangleFillsUseTheEdgeMasks) {
    const FillCase cases[] = {
        {0, 0, 4, 1, {0x0F}},
        {1, 1, 2, 2, {0x02}},
        {3, 0, 5, 1, {0x08, 0x01}},
        {1, 0, 9, 1, {0x0E, 0x0F, 0x01}},
        {2, 4, 12, 6, {0x0C, 0x0F, 0x0F, 0x0C, 0x0F, 0x0F}},
        {0, 0, 8, 1, {0x0F, 0x0F}},
        {6, 2, 7, 5, {0x04, 0x04, 0x04}},
        // Empty: end not after start.
        {3, 0, 3, 5, {}},
        {5, 0, 2, 3, {}},
        {0, 5, 4, 2, {}},
        {0, 5, 4, 5, {}},
    };
    for (const FillCase& c : cases) {
        pc::vga::power_on();
        enter(0);
        uint64_t before = pc::vga::test::memory_writes();
        pc::vga::test::start_trace();
        x_rect_fill(c.sx, c.sy, c.ex, c.ey, 0, 0x0A);
        EXPECT_EQ(map_mask_writes(pc::vga::test::take_trace()), c.masks)
            << c.sx << "," << c.sy << " - " << c.ex << "," << c.ey;
        std::set<Pixel> expected;
        for (int y = c.sy; y < c.ey; ++y)
            for (int x = c.sx; x < c.ex; ++x)
                expected.insert({x, y});
        EXPECT_EQ(lit_pixels(), expected) << c.sx << "," << c.sy << " - " << c.ex << "," << c.ey;
        if (expected.empty()) {
            EXPECT_EQ(pc::vga::test::memory_writes(), before);
        }
    }
}

TEST_F(Primitives, FullScreenFillCoversExactlyTheVisibleScreen) {
    // A row has memory for 360 pixels but shows 320, so a fill that is too wide would light
    // columns from 320 on. Both checks are needed: 64000 distinct pixels, all inside 320 x 200,
    // can only be the whole screen.
    x_rect_fill(0, 0, ScrnPhysicalPixelWidth, ScrnPhysicalHeight, 0, 1);
    std::set<Pixel> lit = lit_pixels();
    EXPECT_EQ(lit.size(), 320u * 200u);
    EXPECT_TRUE(std::all_of(lit.begin(), lit.end(), [](const Pixel& p) { return p.first < 320 && p.second < 200; }));
}

struct PaletteUpload {
    std::vector<uint8_t> indices;      // DAC write index of each entry, in order
    std::vector<size_t> waits_before;  // entries preceded by status reads (size() = after the last)
    std::vector<uint64_t> retrace;     // retrace count at each entry
    bool waits_ended_in_retrace = true;
};

// Uploads and reduces the port trace to one record per DAC index write. A run of status reads
// counts as one wait, placed before the index write that follows it, and the last value read tells
// whether it ended in a retrace.
PaletteUpload upload(const uint8_t* pal, uint16_t count, uint16_t start) {
    pc::vga::test::start_trace();
    x_put_pal_raw(pal, count, start);
    PaletteUpload u;
    bool reading = false;
    uint8_t last_status = 0;
    for (const auto& e : pc::vga::test::take_trace()) {
        if (e.kind == pc::vga::test::Kind::In && e.port == INPUT_STATUS_1) {
            reading = true;
            last_status = e.value;
        } else if (e.kind == pc::vga::test::Kind::Out && e.port == DAC_WRITE_INDEX) {
            if (reading) {
                u.waits_before.push_back(u.indices.size());
                if (!(last_status & VERT_RETRACE)) u.waits_ended_in_retrace = false;
            }
            reading = false;
            u.indices.push_back(e.value);
            u.retrace.push_back(pc::vga::test::retrace_count(e.time_ns));
        }
    }
    // A wait after the last entry has no index write to record it in the loop, so it is added
    // here: 61 entries give waits at 0 and 61.
    if (reading) {
        u.waits_before.push_back(u.indices.size());
        if (!(last_status & VERT_RETRACE)) u.waits_ended_in_retrace = false;
    }
    return u;
}

TEST_F(Primitives, PaletteUploadWrapsAt256InOrder) {
    uint8_t pal[30];
    for (int i = 0; i < 30; ++i)
        pal[i] = static_cast<uint8_t>(i + 1);
    // Ten entries from 250 end at 259 % 256 = 3, so entry 4 is the first one past them. Its values
    // are copied before the upload.
    const uint8_t entry4[3] = {pc::vga::test::dac()[12], pc::vga::test::dac()[13], pc::vga::test::dac()[14]};
    PaletteUpload u = upload(pal, 10, 250);
    EXPECT_EQ(u.indices, (std::vector<uint8_t>{250, 251, 252, 253, 254, 255, 0, 1, 2, 3}));
    const uint8_t* dac = pc::vga::test::dac();
    for (int k = 0; k < 10; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(dac[((250 + k) % 256) * 3 + c], pal[k * 3 + c]) << k;
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(dac[4 * 3 + c], entry4[c]);  // the next entry is left alone
}

TEST_F(Primitives, PaletteUploadStartsEachGroupOf61InANewRetrace) {
    struct Case {
        uint16_t count;
        std::vector<size_t> waits_before;
    };
    const Case cases[] = {
        {256, {0, 61, 122, 183, 244}},
        {61, {0, 61}},  // also after the last entry when it closes a group
        {1, {0}},
    };
    uint8_t pal[768] = {};
    for (const Case& c : cases) {
        PaletteUpload u = upload(pal, c.count, 0);
        ASSERT_EQ(u.indices.size(), c.count);
        EXPECT_EQ(u.waits_before, c.waits_before) << c.count;
        EXPECT_TRUE(u.waits_ended_in_retrace) << c.count;
        // Entries 0 to 60 share the first retrace and 61 to 121 the next; the last group of 256
        // entries has 12. A skipped retrace fails as well as a shared one.
        for (size_t k = 0; k < u.indices.size(); ++k)
            ASSERT_EQ(u.retrace[k], u.retrace[0] + k / 61) << "entry " << k << " of " << c.count;
    }
}

TEST_F(Primitives, EmptyPaletteUploadTouchesNothing) {
    pc::vga::test::start_trace();
    // With a count of 0 the null palette may not be read, and not even the status port is polled.
    x_put_pal_raw(nullptr, 0, 7);
    EXPECT_TRUE(pc::vga::test::take_trace().empty());
}

}  // namespace
}  // namespace modex_test
