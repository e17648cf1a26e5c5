// Mode X modes and screen geometry: entering one of the fourteen unchained 256-colour modes,
// the logical row length, and the way back to text mode.
#include <cstddef>

#include "modex/modex.h"
#include "platform/pc/vga.h"

uint16_t CurrXMode;
uint8_t InGraphics;
uint16_t ScrnPhysicalPixelWidth;
uint16_t ScrnPhysicalByteWidth;
uint16_t ScrnPhysicalHeight;
uint16_t ScrnLogicalPixelWidth;
uint16_t ScrnLogicalByteWidth;
uint16_t ScrnLogicalHeight;
uint16_t NonVisual_Offs;
uint16_t VisiblePageOffs;

namespace {

// Mode records: Misc. Output value (0 = keep the BIOS's), number of CRTC pairs, the pairs as
// index then value in writing order, visible width and height as little-endian words.
constexpr uint8_t X320Y200[] = {
    0x00, 2,
    0x14, 0x00, 0x17, 0xE3,
    320 & 0xFF, 320 >> 8, 200 & 0xFF, 200 >> 8};

constexpr uint8_t X320Y240[] = {
    0xE3, 10,
    0x06, 0x0D, 0x07, 0x3E, 0x09, 0x41, 0x10, 0xEA, 0x11, 0xAC,
    0x12, 0xDF, 0x14, 0x00, 0x15, 0xE7, 0x16, 0x06, 0x17, 0xE3,
    320 & 0xFF, 320 >> 8, 240 & 0xFF, 240 >> 8};

constexpr uint8_t X360Y200[] = {
    0xE7, 8,
    0x00, 0x6B, 0x01, 0x59, 0x02, 0x5A, 0x03, 0x8E, 0x04, 0x5E,
    0x05, 0x8A, 0x14, 0x00, 0x17, 0xE3,
    360 & 0xFF, 360 >> 8, 200 & 0xFF, 200 >> 8};

constexpr uint8_t X360Y240[] = {
    0xE7, 17,
    0x00, 0x6B, 0x01, 0x59, 0x02, 0x5A, 0x03, 0x8E, 0x04, 0x5E,
    0x05, 0x8A, 0x06, 0x0D, 0x07, 0x3E, 0x09, 0x41, 0x10, 0xEA,
    0x11, 0xAC, 0x12, 0xDF, 0x13, 0x2D, 0x14, 0x00, 0x15, 0xE7,
    0x16, 0x06, 0x17, 0xE3,
    360 & 0xFF, 360 >> 8, 240 & 0xFF, 240 >> 8};

constexpr uint8_t X376Y282[] = {
    0xE7, 18,
    0x00, 0x6E, 0x01, 0x5D, 0x02, 0x5E, 0x03, 0x91, 0x04, 0x62,
    0x05, 0x8F, 0x06, 0x62, 0x07, 0xF0, 0x09, 0x61, 0x0F, 0x31,
    0x10, 0x37, 0x11, 0x89, 0x12, 0x33, 0x13, 0x2F, 0x14, 0x00,
    0x15, 0x3C, 0x16, 0x5C, 0x17, 0xE3,
    376 & 0xFF, 376 >> 8, 282 & 0xFF, 282 >> 8};

constexpr uint8_t X320Y400[] = {
    0xE3, 3,
    0x09, 0x40, 0x14, 0x00, 0x17, 0xE3,
    320 & 0xFF, 320 >> 8, 400 & 0xFF, 400 >> 8};

constexpr uint8_t X320Y480[] = {
    0xE3, 10,
    0x06, 0x0D, 0x07, 0x3E, 0x09, 0x40, 0x10, 0xEA, 0x11, 0xAC,
    0x12, 0xDF, 0x14, 0x00, 0x15, 0xE7, 0x16, 0x06, 0x17, 0xE3,
    320 & 0xFF, 320 >> 8, 480 & 0xFF, 480 >> 8};

constexpr uint8_t X360Y400[] = {
    0xE7, 9,
    0x00, 0x6B, 0x01, 0x59, 0x02, 0x5A, 0x03, 0x8E, 0x04, 0x5E,
    0x05, 0x8A, 0x09, 0x40, 0x14, 0x00, 0x17, 0xE3,
    360 & 0xFF, 360 >> 8, 400 & 0xFF, 400 >> 8};

constexpr uint8_t X360Y480[] = {
    0xE7, 17,
    0x00, 0x6B, 0x01, 0x59, 0x02, 0x5A, 0x03, 0x8E, 0x04, 0x5E,
    0x05, 0x8A, 0x06, 0x0D, 0x07, 0x3E, 0x09, 0x40, 0x10, 0xEA,
    0x11, 0xAC, 0x12, 0xDF, 0x13, 0x2D, 0x14, 0x00, 0x15, 0xE7,
    0x16, 0x06, 0x17, 0xE3,
    360 & 0xFF, 360 >> 8, 480 & 0xFF, 480 >> 8};

constexpr uint8_t X360Y360[] = {
    0xE7, 15,
    0x00, 0x6B, 0x01, 0x59, 0x02, 0x5A, 0x03, 0x8E, 0x04, 0x5E,
    0x05, 0x8A, 0x09, 0x40, 0x10, 0x88, 0x11, 0x85, 0x12, 0x67,
    0x13, 0x2D, 0x14, 0x00, 0x15, 0x6D, 0x16, 0xBA, 0x17, 0xE3,
    360 & 0xFF, 360 >> 8, 360 & 0xFF, 360 >> 8};

constexpr uint8_t X376Y308[] = {
    0xE7, 18,
    0x00, 0x6E, 0x01, 0x5D, 0x02, 0x5E, 0x03, 0x91, 0x04, 0x62,
    0x05, 0x8F, 0x06, 0x62, 0x07, 0x0F, 0x09, 0x40, 0x0F, 0x31,
    0x10, 0x37, 0x11, 0x89, 0x12, 0x33, 0x13, 0x2F, 0x14, 0x00,
    0x15, 0x3C, 0x16, 0x5C, 0x17, 0xE3,
    376 & 0xFF, 376 >> 8, 308 & 0xFF, 308 >> 8};

constexpr uint8_t X376Y564[] = {
    0xE7, 18,
    0x00, 0x6E, 0x01, 0x5D, 0x02, 0x5E, 0x03, 0x91, 0x04, 0x62,
    0x05, 0x8F, 0x06, 0x62, 0x07, 0xF0, 0x09, 0x60, 0x0F, 0x31,
    0x10, 0x37, 0x11, 0x89, 0x12, 0x33, 0x13, 0x2F, 0x14, 0x00,
    0x15, 0x3C, 0x16, 0x5C, 0x17, 0xE3,
    376 & 0xFF, 376 >> 8, 564 & 0xFF, 564 >> 8};

constexpr uint8_t X256Y200[] = {
    0xE3, 8,
    0x00, 0x5F, 0x01, 0x3F, 0x02, 0x42, 0x03, 0x9F, 0x04, 0x4C,
    0x05, 0x00, 0x14, 0x00, 0x17, 0xE3,
    256 & 0xFF, 256 >> 8, 200 & 0xFF, 200 >> 8};

constexpr uint8_t X256Y240[] = {
    0xE3, 16,
    0x00, 0x5F, 0x01, 0x3F, 0x02, 0x42, 0x03, 0x9F, 0x04, 0x4C,
    0x05, 0x00, 0x06, 0x0D, 0x07, 0x3E, 0x09, 0x41, 0x10, 0xEA,
    0x11, 0xAC, 0x12, 0xDF, 0x14, 0x00, 0x15, 0xE7, 0x16, 0x06,
    0x17, 0xE3,
    256 & 0xFF, 256 >> 8, 240 & 0xFF, 240 >> 8};

// A miscounted pair list would read the size words from the wrong place.
template <size_t N>
constexpr bool well_formed(const uint8_t (&record)[N]) {
    return N == 2 + 2 * size_t(record[1]) + 4;
}
static_assert(well_formed(X320Y200) && well_formed(X320Y240) && well_formed(X360Y200) &&
              well_formed(X360Y240) && well_formed(X376Y282) && well_formed(X320Y400) &&
              well_formed(X320Y480) && well_formed(X360Y400) && well_formed(X360Y480) &&
              well_formed(X360Y360) && well_formed(X376Y308) && well_formed(X376Y564) &&
              well_formed(X256Y200) && well_formed(X256Y240));

// The Offset register holds the row length in units of 8 pixels in one byte.
constexpr uint16_t MAX_LOGICAL_WIDTH = 255 * 8;

// With the Map Mask at 0Fh every write reaches all four planes, so one pass over the 64 KB
// window zeroes the whole of video memory.
void zero_all_planes() {
    for (uint32_t offset = 0; offset < 0x10000; ++offset) video_write(static_cast<uint16_t>(offset), 0);
}

}  // namespace

const uint8_t* const ModeTable[14] = {
    X320Y200, X320Y240, X360Y200, X360Y240, X376Y282, X320Y400, X320Y480,
    X360Y400, X360Y480, X360Y360, X376Y308, X376Y564, X256Y200, X256Y240};

void clear_vram() {
    outpw(SC_INDEX, 0x0F00 | MAP_MASK);
    // Wait out one retrace, so the clear starts at the top of a displayed frame.
    while (!(inp(INPUT_STATUS_1) & VERT_RETRACE)) {
    }
    while (inp(INPUT_STATUS_1) & VERT_RETRACE) {
    }
    zero_all_planes();
}

uint16_t SetLogicalScrWidth(uint16_t requested_width, uint16_t physical_width) {
    uint16_t w = requested_width;
    if (static_cast<int16_t>(requested_width) < static_cast<int16_t>(ScrnPhysicalPixelWidth)) w = physical_width;
    // Wider rows than the Offset register can describe would leave the globals disagreeing
    // with what the card shows, so such requests get the widest row it can hold.
    if (w > MAX_LOGICAL_WIDTH) w = MAX_LOGICAL_WIDTH;

    outpw(CRTC_INDEX, static_cast<uint16_t>((w / 8) << 8 | CRTC_OFFSET));
    ScrnLogicalByteWidth = static_cast<uint16_t>((w / 8) * 2);
    ScrnLogicalPixelWidth = static_cast<uint16_t>(ScrnLogicalByteWidth * 4);
    ScrnLogicalHeight = static_cast<uint16_t>(65535 / ScrnLogicalByteWidth);
    NonVisual_Offs = static_cast<uint16_t>(ScrnLogicalByteWidth * ScrnPhysicalHeight);
    return NonVisual_Offs;
}

uint16_t x_set_mode(uint16_t mode, uint16_t logicalscrwidth) {
    CurrXMode = 0;
    InGraphics = 0;
    ScrnPhysicalPixelWidth = 0;
    ScrnPhysicalByteWidth = 0;
    ScrnPhysicalHeight = 0;
    ScrnLogicalPixelWidth = 0;
    ScrnLogicalByteWidth = 0;
    ScrnLogicalHeight = 0;
    NonVisual_Offs = 0;
    VisiblePageOffs = 0;

    if (mode > 13) return 0xFFFF;  // InGraphics among them, every global is 0 already
    CurrXMode = mode;
    InGraphics = 1;

    clear_vram();

    BiosRegs regs;
    regs.ax = 0x0013;
    int10(regs);

    outpw(SC_INDEX, 0x0600 | MEMORY_MODE);  // chain-4 and odd/even off: planes addressed separately
    outpw(SC_INDEX, 0x0100 | SEQ_RESET);    // synchronous reset while the dot clock changes

    const uint8_t* record = ModeTable[mode];
    if (record[0] != 0) outp(MISC_OUTPUT, record[0]);

    outpw(SC_INDEX, 0x0300 | SEQ_RESET);

    outp(CRTC_INDEX, CRTC_V_RETRACE_END);
    uint8_t retrace_end = inp(CRTC_DATA);
    outp(CRTC_DATA, static_cast<uint8_t>(retrace_end & ~CRTC_PROTECT));

    uint8_t pair_count = record[1];
    const uint8_t* pairs = record + 2;
    for (uint8_t i = 0; i < pair_count; ++i)
        outpw(CRTC_INDEX, static_cast<uint16_t>(pairs[2 * i + 1] << 8 | pairs[2 * i]));

    outpw(SC_INDEX, 0x0F00 | MAP_MASK);
    zero_all_planes();

    const uint8_t* size = pairs + 2 * pair_count;
    uint16_t width = static_cast<uint16_t>(size[0] | size[1] << 8);
    uint16_t height = static_cast<uint16_t>(size[2] | size[3] << 8);
    ScrnPhysicalPixelWidth = width;
    ScrnPhysicalByteWidth = static_cast<uint16_t>(width / 4);
    ScrnPhysicalHeight = height;

    return SetLogicalScrWidth(logicalscrwidth, width);
}

void x_text_mode() {
    clear_vram();
    BiosRegs regs;
    regs.ax = 0x0003;
    int10(regs);
}
