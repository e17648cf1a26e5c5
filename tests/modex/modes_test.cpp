// Entering the Mode X modes: the geometry globals, what the card is told, and what the card
// then shows by its own reading of its registers.
#include <cstdio>
#include <ostream>
#include <string>

#include "modex_fixture.h"

namespace modex_test {
namespace {

struct Geometry {
    uint16_t mode, logical;
    uint16_t width, height, phys_bytes, crtc13, log_bytes, log_pixels, log_height, non_visual;
};

// Named by mode and requested width, so that test names stay the same from build to build.
void PrintTo(const Geometry& g, std::ostream* os) { *os << "mode " << g.mode << " width " << g.logical; }

class GeometryTest : public ModeX, public ::testing::WithParamInterface<Geometry> {};

TEST_P(GeometryTest, SetsTheGlobalsAndTheRowLength) {
    const Geometry& g = GetParam();
    EXPECT_EQ(x_set_mode(g.mode, g.logical), g.non_visual);
    EXPECT_EQ(CurrXMode, g.mode);
    EXPECT_EQ(InGraphics, 1);
    EXPECT_EQ(ScrnPhysicalPixelWidth, g.width);
    EXPECT_EQ(ScrnPhysicalHeight, g.height);
    EXPECT_EQ(ScrnPhysicalByteWidth, g.phys_bytes);
    EXPECT_EQ(pc::vga::test::crtc(0x13), g.crtc13);
    EXPECT_EQ(ScrnLogicalByteWidth, g.log_bytes);
    EXPECT_EQ(ScrnLogicalPixelWidth, g.log_pixels);
    EXPECT_EQ(ScrnLogicalHeight, g.log_height);
    EXPECT_EQ(NonVisual_Offs, g.non_visual);
    EXPECT_EQ(VisiblePageOffs, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, GeometryTest,
    ::testing::Values(Geometry{0, 360, 320, 200, 80, 45, 90, 360, 728, 18000},
                      Geometry{1, 360, 320, 240, 80, 45, 90, 360, 728, 21600},
                      Geometry{2, 360, 360, 200, 90, 45, 90, 360, 728, 18000},
                      Geometry{3, 360, 360, 240, 90, 45, 90, 360, 728, 21600},
                      Geometry{4, 360, 376, 282, 94, 47, 94, 376, 697, 26508},  // narrower request: physical width
                      Geometry{5, 360, 320, 400, 80, 45, 90, 360, 728, 36000},
                      Geometry{6, 360, 320, 480, 80, 45, 90, 360, 728, 43200},
                      Geometry{7, 360, 360, 400, 90, 45, 90, 360, 728, 36000},
                      Geometry{8, 360, 360, 480, 90, 45, 90, 360, 728, 43200},
                      Geometry{2, 361, 360, 200, 90, 45, 90, 360, 728, 18000},     // rounded down to 8 pixels
                      Geometry{2, 100, 360, 200, 90, 45, 90, 360, 728, 18000},     // narrower than the screen
                      Geometry{2, 0x8000, 360, 200, 90, 45, 90, 360, 728, 18000},  // negative as a signed width
                      // The Offset register's byte caps the row at 2040 pixels; the low 16 bits of 510 x 200.
                      Geometry{2, 4000, 360, 200, 90, 255, 510, 2040, 128, 36464}));

// The visible size and dot clock of every mode, and the card's own view of them.
struct Visible {
    uint16_t mode, width, height;
    uint8_t misc;  // as the card holds it afterwards; 63h is what BIOS mode 13h left
};

void PrintTo(const Visible& v, std::ostream* os) { *os << "mode " << v.mode; }

class AdapterAgreesTest : public ModeX, public ::testing::WithParamInterface<Visible> {};

TEST_P(AdapterAgreesTest, ScreenDerivedFromTheRegistersMatchesTheRecord) {
    const Visible& v = GetParam();
    const uint8_t* record = ModeTable[v.mode];
    const uint8_t* size = record + 2 + 2 * record[1];
    EXPECT_EQ(size[0] | size[1] << 8, v.width);
    EXPECT_EQ(size[2] | size[3] << 8, v.height);

    enter(v.mode);
    EXPECT_EQ(ScrnPhysicalPixelWidth, v.width);
    EXPECT_EQ(ScrnPhysicalHeight, v.height);
    pc::vga::Screen s = pc::vga::screen();
    EXPECT_TRUE(s.graphics);
    EXPECT_EQ(s.width, v.width);
    EXPECT_EQ(s.height, v.height);
    EXPECT_EQ(s.addressing, 1);
    EXPECT_EQ(s.pitch, ScrnLogicalByteWidth);
    EXPECT_EQ(pc::vga::test::misc(), v.misc);
    EXPECT_EQ(pc::vga::test::seq(0x04), 0x06);  // unchained
    EXPECT_EQ(pc::vga::test::seq(0x00), 0x03);  // running
}

INSTANTIATE_TEST_SUITE_P(AllFourteen, AdapterAgreesTest,
                         ::testing::Values(Visible{0, 320, 200, 0x63}, Visible{1, 320, 240, 0xE3},
                                           Visible{2, 360, 200, 0xE7}, Visible{3, 360, 240, 0xE7},
                                           Visible{4, 376, 282, 0xE7}, Visible{5, 320, 400, 0xE3},
                                           Visible{6, 320, 480, 0xE3}, Visible{7, 360, 400, 0xE7},
                                           Visible{8, 360, 480, 0xE7}, Visible{9, 360, 360, 0xE7},
                                           Visible{10, 376, 308, 0xE7}, Visible{11, 376, 564, 0xE7},
                                           Visible{12, 256, 200, 0xE3}, Visible{13, 256, 240, 0xE3}));

// The register writes of a mode set, in order: BIOS calls, data writes of the Sequencer,
// Misc. Output and CRT Controller (index port writes and status reads left out).
std::string register_writes(const std::vector<pc::vga::test::PortEvent>& trace) {
    std::string out;
    char item[32];
    for (const auto& e : trace) {
        if (e.kind == pc::vga::test::Kind::Bios)
            std::snprintf(item, sizeof item, "int10 %04X; ", e.port);
        else if (e.kind == pc::vga::test::Kind::Out && e.port == SC_DATA)
            std::snprintf(item, sizeof item, "seq %02X=%02X; ", e.index, e.value);
        else if (e.kind == pc::vga::test::Kind::Out && e.port == MISC_OUTPUT)
            std::snprintf(item, sizeof item, "misc %02X; ", e.value);
        else if (e.kind == pc::vga::test::Kind::Out && e.port == CRTC_DATA)
            std::snprintf(item, sizeof item, "crtc %02X=%02X; ", e.index, e.value);
        else
            continue;
        out += item;
    }
    return out;
}

TEST_F(ModeX, ModeSetProgramsTheCardInOrder) {
    struct Case {
        uint16_t mode;
        const char* writes;
    };
    const Case cases[] = {
        {0,
         "seq 02=0F; int10 0013; seq 04=06; seq 00=01; seq 00=03; crtc 11=0E; "
         "crtc 14=00; crtc 17=E3; seq 02=0F; crtc 13=2D; "},
        // The dot clock changes inside the synchronous reset; 11h unprotects 00h-07h and is
        // written again (protecting them) only after them.
        {1,
         "seq 02=0F; int10 0013; seq 04=06; seq 00=01; misc E3; seq 00=03; crtc 11=0E; "
         "crtc 06=0D; crtc 07=3E; crtc 09=41; crtc 10=EA; crtc 11=AC; crtc 12=DF; crtc 14=00; "
         "crtc 15=E7; crtc 16=06; crtc 17=E3; seq 02=0F; crtc 13=2D; "},
    };
    for (const Case& c : cases) {
        pc::vga::power_on();
        pc::vga::test::start_trace();
        enter(c.mode);
        EXPECT_EQ(register_writes(pc::vga::test::take_trace()), c.writes) << "mode " << c.mode;
    }
}

TEST_F(ModeX, RejectedModeTouchesNothingAndZeroesTheGlobals) {
    for (uint16_t mode : {uint16_t(14), uint16_t(0xFFFF)}) {
        enter(2);
        x_put_pix(5, 5, 0, 9);
        Memory before = memory();
        uint64_t writes = pc::vga::test::memory_writes();
        pc::vga::test::start_trace();
        EXPECT_EQ(x_set_mode(mode, 360), 0xFFFF);
        EXPECT_TRUE(pc::vga::test::take_trace().empty()) << "mode " << mode;
        EXPECT_EQ(pc::vga::test::memory_writes(), writes);
        EXPECT_EQ(memory(), before);
        EXPECT_EQ(InGraphics, 0);
        for (uint16_t g :
             {CurrXMode, ScrnPhysicalPixelWidth, ScrnPhysicalByteWidth, ScrnPhysicalHeight, ScrnLogicalPixelWidth,
              ScrnLogicalByteWidth, ScrnLogicalHeight, NonVisual_Offs, VisiblePageOffs})
            EXPECT_EQ(g, 0) << "mode " << mode;
    }
}

void fill_all_planes(uint8_t value) {
    outpw(SC_INDEX, 0x0F00 | MAP_MASK);
    for (uint32_t o = 0; o < 0x10000; ++o)
        video_write(static_cast<uint16_t>(o), value);
}

TEST_F(ModeX, ModeSetClearsAllOfVideoMemory) {
    enter(8);
    fill_all_planes(0xA5);
    enter(5);
    EXPECT_EQ(memory(), Memory(4 * 65536, 0));
}

TEST_F(ModeX, TextModeClearsAfterARetraceAndKeepsTheGlobals) {
    enter(8);
    fill_all_planes(0x5A);
    pc::vga::test::start_trace();
    x_text_mode();
    auto trace = pc::vga::test::take_trace();

    EXPECT_EQ(memory(), Memory(4 * 65536, 0));
    EXPECT_FALSE(pc::vga::screen().graphics);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().kind, pc::vga::test::Kind::Bios);
    EXPECT_EQ(trace.back().port, 0x0003);
    // The status reads saw a retrace and then its end.
    std::vector<uint8_t> status;
    for (const auto& e : trace)
        if (e.kind == pc::vga::test::Kind::In && e.port == INPUT_STATUS_1) status.push_back(e.value & VERT_RETRACE);
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(status.back(), 0);
    EXPECT_EQ(status[status.size() - 2], VERT_RETRACE);

    EXPECT_EQ(InGraphics, 1);
    EXPECT_EQ(CurrXMode, 8);
    EXPECT_EQ(ScrnLogicalByteWidth, 90);
}

}  // namespace
}  // namespace modex_test
