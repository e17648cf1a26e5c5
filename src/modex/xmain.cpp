// Mode X modes and screen geometry: entering one of the fourteen unchained 256-colour modes,
// the logical row length, and the way back to text mode.
#include <cstddef>

#include "modex/modex.h"
#include "platform/pc/vga.h"

// Mode setting and the geometry that the drawing code shares through these globals. x_set_mode
// zeroes the globals, lets the BIOS set mode 13h, unchains the planes, applies one record from
// ModeTable and stores the physical size; SetLogicalScrWidth then programs the row length and
// derives the logical values from it. That order matters, because the logical values are computed
// from the physical ones. Drawing code multiplies its row number by ScrnLogicalByteWidth, so a
// mode must be set before anything is drawn.
uint16_t CurrXMode;
uint8_t InGraphics;
uint16_t ScrnPhysicalPixelWidth;
// Four neighbouring pixels share one address, one in each plane, so this is the pixel width
// divided by 4: 320 pixels make 80 bytes.
uint16_t ScrnPhysicalByteWidth;
uint16_t ScrnPhysicalHeight;
uint16_t ScrnLogicalPixelWidth;
uint16_t ScrnLogicalByteWidth;
uint16_t ScrnLogicalHeight;
// Offset of the first byte below the visible rows of a page that starts at 0: with rows of 80
// bytes and 240 lines it is 19200.
uint16_t NonVisual_Offs;
uint16_t VisiblePageOffs;

namespace {

// Mode records: Misc. Output value (0 = keep the BIOS's), number of CRTC pairs, the pairs as
// index then value in writing order, visible width and height as little-endian words. The
// timings are the card's own numbers; every record ends with the byte addressing of Mode X.
constexpr uint8_t KEEP_BIOS_MISC = 0x00;

// One CRTC pair a line, as the card's manual lists them.
// clang-format off

constexpr uint8_t X320Y200[] = {
    KEEP_BIOS_MISC, 2,
    CRTC_UNDERLINE, UNDERLINE_BYTE_ADDRESSING,
    CRTC_MODE_CONTROL, MODE_CONTROL_BYTE_ADDRESSING,
    320 & 0xFF, 320 >> 8, 200 & 0xFF, 200 >> 8};

// Same pairs as X320Y480 except for CRTC_MAX_SCAN_LINE: 0x41 shows each row on two scan lines
// where 0x40 shows it on one, which halves the height. The order of the pairs matters too: the
// value for CRTC_V_RETRACE_END has bit 7 set, which write-protects CRTC registers 0 to 7 again, so
// the total and overflow pairs have to come before it.
constexpr uint8_t X320Y240[] = {
    MISC_25MHZ_480_LINES, 10,
    CRTC_V_TOTAL, 0x0D,
    CRTC_OVERFLOW, 0x3E,
    CRTC_MAX_SCAN_LINE, 0x41,
    CRTC_V_RETRACE_START, 0xEA,
    CRTC_V_RETRACE_END, 0xAC,
    CRTC_V_DISPLAY_END, 0xDF,
    CRTC_UNDERLINE, UNDERLINE_BYTE_ADDRESSING,
    CRTC_V_BLANK_START, 0xE7,
    CRTC_V_BLANK_END, 0x06,
    CRTC_MODE_CONTROL, MODE_CONTROL_BYTE_ADDRESSING,
    320 & 0xFF, 320 >> 8, 240 & 0xFF, 240 >> 8};

// Six horizontal pairs widen the BIOS mode and its vertical timing stays. CRTC_H_DISPLAY_END
// counts units of four pixels, less one: 0x59 is 89, and 90 * 4 = 360.
constexpr uint8_t X360Y200[] = {
    MISC_28MHZ_480_LINES, 8,
    CRTC_H_TOTAL, 0x6B,
    CRTC_H_DISPLAY_END, 0x59,
    CRTC_H_BLANK_START, 0x5A,
    CRTC_H_BLANK_END, 0x8E,
    CRTC_H_RETRACE_START, 0x5E,
    CRTC_H_RETRACE_END, 0x8A,
    CRTC_UNDERLINE, UNDERLINE_BYTE_ADDRESSING,
    CRTC_MODE_CONTROL, MODE_CONTROL_BYTE_ADDRESSING,
    360 & 0xFF, 360 >> 8, 200 & 0xFF, 200 >> 8};

// The horizontal pairs of X360Y200 joined to the vertical ones of X320Y240. The CRTC_OFFSET value
// 0x2D is 45 units of 8 pixels, or 360; it holds only until SetLogicalScrWidth writes that
// register at the end of the mode set.
constexpr uint8_t X360Y240[] = {
    MISC_28MHZ_480_LINES, 17,
    CRTC_H_TOTAL, 0x6B,
    CRTC_H_DISPLAY_END, 0x59,
    CRTC_H_BLANK_START, 0x5A,
    CRTC_H_BLANK_END, 0x8E,
    CRTC_H_RETRACE_START, 0x5E,
    CRTC_H_RETRACE_END, 0x8A,
    CRTC_V_TOTAL, 0x0D,
    CRTC_OVERFLOW, 0x3E,
    CRTC_MAX_SCAN_LINE, 0x41,
    CRTC_V_RETRACE_START, 0xEA,
    CRTC_V_RETRACE_END, 0xAC,
    CRTC_V_DISPLAY_END, 0xDF,
    CRTC_OFFSET, 0x2D,
    CRTC_UNDERLINE, UNDERLINE_BYTE_ADDRESSING,
    CRTC_V_BLANK_START, 0xE7,
    CRTC_V_BLANK_END, 0x06,
    CRTC_MODE_CONTROL, MODE_CONTROL_BYTE_ADDRESSING,
    360 & 0xFF, 360 >> 8, 240 & 0xFF, 240 >> 8};

// Differs from X376Y564 only in the scan line pair and the height, so a change of timing belongs
// in both records.
constexpr uint8_t X376Y282[] = {
    MISC_28MHZ_480_LINES, 18,
    CRTC_H_TOTAL, 0x6E,
    CRTC_H_DISPLAY_END, 0x5D,
    CRTC_H_BLANK_START, 0x5E,
    CRTC_H_BLANK_END, 0x91,
    CRTC_H_RETRACE_START, 0x62,
    CRTC_H_RETRACE_END, 0x8F,
    CRTC_V_TOTAL, 0x62,
    CRTC_OVERFLOW, 0xF0,
    CRTC_MAX_SCAN_LINE, 0x61,
    CRTC_CURSOR_LOW, 0x31,
    CRTC_V_RETRACE_START, 0x37,
    CRTC_V_RETRACE_END, 0x89,
    CRTC_V_DISPLAY_END, 0x33,
    CRTC_OFFSET, 0x2F,
    CRTC_UNDERLINE, UNDERLINE_BYTE_ADDRESSING,
    CRTC_V_BLANK_START, 0x3C,
    CRTC_V_BLANK_END, 0x5C,
    CRTC_MODE_CONTROL, MODE_CONTROL_BYTE_ADDRESSING,
    376 & 0xFF, 376 >> 8, 282 & 0xFF, 282 >> 8};

// The BIOS timing of X320Y200 with each row shown once instead of twice, which gives 400 rows.
constexpr uint8_t X320Y400[] = {
    MISC_25MHZ_480_LINES, 3,
    CRTC_MAX_SCAN_LINE, 0x40,
    CRTC_UNDERLINE, UNDERLINE_BYTE_ADDRESSING,
    CRTC_MODE_CONTROL, MODE_CONTROL_BYTE_ADDRESSING,
    320 & 0xFF, 320 >> 8, 400 & 0xFF, 400 >> 8};

constexpr uint8_t X320Y480[] = {
    MISC_25MHZ_480_LINES, 10,
    CRTC_V_TOTAL, 0x0D,
    CRTC_OVERFLOW, 0x3E,
    CRTC_MAX_SCAN_LINE, 0x40,
    CRTC_V_RETRACE_START, 0xEA,
    CRTC_V_RETRACE_END, 0xAC,
    CRTC_V_DISPLAY_END, 0xDF,
    CRTC_UNDERLINE, UNDERLINE_BYTE_ADDRESSING,
    CRTC_V_BLANK_START, 0xE7,
    CRTC_V_BLANK_END, 0x06,
    CRTC_MODE_CONTROL, MODE_CONTROL_BYTE_ADDRESSING,
    320 & 0xFF, 320 >> 8, 480 & 0xFF, 480 >> 8};

constexpr uint8_t X360Y400[] = {
    MISC_28MHZ_480_LINES, 9,
    CRTC_H_TOTAL, 0x6B,
    CRTC_H_DISPLAY_END, 0x59,
    CRTC_H_BLANK_START, 0x5A,
    CRTC_H_BLANK_END, 0x8E,
    CRTC_H_RETRACE_START, 0x5E,
    CRTC_H_RETRACE_END, 0x8A,
    CRTC_MAX_SCAN_LINE, 0x40,
    CRTC_UNDERLINE, UNDERLINE_BYTE_ADDRESSING,
    CRTC_MODE_CONTROL, MODE_CONTROL_BYTE_ADDRESSING,
    360 & 0xFF, 360 >> 8, 400 & 0xFF, 400 >> 8};

constexpr uint8_t X360Y480[] = {
    MISC_28MHZ_480_LINES, 17,
    CRTC_H_TOTAL, 0x6B,
    CRTC_H_DISPLAY_END, 0x59,
    CRTC_H_BLANK_START, 0x5A,
    CRTC_H_BLANK_END, 0x8E,
    CRTC_H_RETRACE_START, 0x5E,
    CRTC_H_RETRACE_END, 0x8A,
    CRTC_V_TOTAL, 0x0D,
    CRTC_OVERFLOW, 0x3E,
    CRTC_MAX_SCAN_LINE, 0x40,
    CRTC_V_RETRACE_START, 0xEA,
    CRTC_V_RETRACE_END, 0xAC,
    CRTC_V_DISPLAY_END, 0xDF,
    CRTC_OFFSET, 0x2D,
    CRTC_UNDERLINE, UNDERLINE_BYTE_ADDRESSING,
    CRTC_V_BLANK_START, 0xE7,
    CRTC_V_BLANK_END, 0x06,
    CRTC_MODE_CONTROL, MODE_CONTROL_BYTE_ADDRESSING,
    360 & 0xFF, 360 >> 8, 480 & 0xFF, 480 >> 8};

// Has no pair for CRTC_V_TOTAL or CRTC_OVERFLOW, so those two keep what the BIOS mode set put
// there.
constexpr uint8_t X360Y360[] = {
    MISC_28MHZ_480_LINES, 15,
    CRTC_H_TOTAL, 0x6B,
    CRTC_H_DISPLAY_END, 0x59,
    CRTC_H_BLANK_START, 0x5A,
    CRTC_H_BLANK_END, 0x8E,
    CRTC_H_RETRACE_START, 0x5E,
    CRTC_H_RETRACE_END, 0x8A,
    CRTC_MAX_SCAN_LINE, 0x40,
    CRTC_V_RETRACE_START, 0x88,
    CRTC_V_RETRACE_END, 0x85,
    CRTC_V_DISPLAY_END, 0x67,
    CRTC_OFFSET, 0x2D,
    CRTC_UNDERLINE, UNDERLINE_BYTE_ADDRESSING,
    CRTC_V_BLANK_START, 0x6D,
    CRTC_V_BLANK_END, 0xBA,
    CRTC_MODE_CONTROL, MODE_CONTROL_BYTE_ADDRESSING,
    360 & 0xFF, 360 >> 8, 360 & 0xFF, 360 >> 8};

constexpr uint8_t X376Y308[] = {
    MISC_28MHZ_480_LINES, 18,
    CRTC_H_TOTAL, 0x6E,
    CRTC_H_DISPLAY_END, 0x5D,
    CRTC_H_BLANK_START, 0x5E,
    CRTC_H_BLANK_END, 0x91,
    CRTC_H_RETRACE_START, 0x62,
    CRTC_H_RETRACE_END, 0x8F,
    CRTC_V_TOTAL, 0x62,
    CRTC_OVERFLOW, 0x0F,
    CRTC_MAX_SCAN_LINE, 0x40,
    CRTC_CURSOR_LOW, 0x31,
    CRTC_V_RETRACE_START, 0x37,
    CRTC_V_RETRACE_END, 0x89,
    CRTC_V_DISPLAY_END, 0x33,
    CRTC_OFFSET, 0x2F,
    CRTC_UNDERLINE, UNDERLINE_BYTE_ADDRESSING,
    CRTC_V_BLANK_START, 0x3C,
    CRTC_V_BLANK_END, 0x5C,
    CRTC_MODE_CONTROL, MODE_CONTROL_BYTE_ADDRESSING,
    376 & 0xFF, 376 >> 8, 308 & 0xFF, 308 >> 8};

constexpr uint8_t X376Y564[] = {
    MISC_28MHZ_480_LINES, 18,
    CRTC_H_TOTAL, 0x6E,
    CRTC_H_DISPLAY_END, 0x5D,
    CRTC_H_BLANK_START, 0x5E,
    CRTC_H_BLANK_END, 0x91,
    CRTC_H_RETRACE_START, 0x62,
    CRTC_H_RETRACE_END, 0x8F,
    CRTC_V_TOTAL, 0x62,
    CRTC_OVERFLOW, 0xF0,
    CRTC_MAX_SCAN_LINE, 0x60,
    CRTC_CURSOR_LOW, 0x31,
    CRTC_V_RETRACE_START, 0x37,
    CRTC_V_RETRACE_END, 0x89,
    CRTC_V_DISPLAY_END, 0x33,
    CRTC_OFFSET, 0x2F,
    CRTC_UNDERLINE, UNDERLINE_BYTE_ADDRESSING,
    CRTC_V_BLANK_START, 0x3C,
    CRTC_V_BLANK_END, 0x5C,
    CRTC_MODE_CONTROL, MODE_CONTROL_BYTE_ADDRESSING,
    376 & 0xFF, 376 >> 8, 564 & 0xFF, 564 >> 8};

// Narrower than the BIOS mode: CRTC_H_DISPLAY_END of 0x3F is 63, and 64 * 4 = 256 pixels.
constexpr uint8_t X256Y200[] = {
    MISC_25MHZ_480_LINES, 8,
    CRTC_H_TOTAL, 0x5F,
    CRTC_H_DISPLAY_END, 0x3F,
    CRTC_H_BLANK_START, 0x42,
    CRTC_H_BLANK_END, 0x9F,
    CRTC_H_RETRACE_START, 0x4C,
    CRTC_H_RETRACE_END, 0x00,
    CRTC_UNDERLINE, UNDERLINE_BYTE_ADDRESSING,
    CRTC_MODE_CONTROL, MODE_CONTROL_BYTE_ADDRESSING,
    256 & 0xFF, 256 >> 8, 200 & 0xFF, 200 >> 8};

constexpr uint8_t X256Y240[] = {
    MISC_25MHZ_480_LINES, 16,
    CRTC_H_TOTAL, 0x5F,
    CRTC_H_DISPLAY_END, 0x3F,
    CRTC_H_BLANK_START, 0x42,
    CRTC_H_BLANK_END, 0x9F,
    CRTC_H_RETRACE_START, 0x4C,
    CRTC_H_RETRACE_END, 0x00,
    CRTC_V_TOTAL, 0x0D,
    CRTC_OVERFLOW, 0x3E,
    CRTC_MAX_SCAN_LINE, 0x41,
    CRTC_V_RETRACE_START, 0xEA,
    CRTC_V_RETRACE_END, 0xAC,
    CRTC_V_DISPLAY_END, 0xDF,
    CRTC_UNDERLINE, UNDERLINE_BYTE_ADDRESSING,
    CRTC_V_BLANK_START, 0xE7,
    CRTC_V_BLANK_END, 0x06,
    CRTC_MODE_CONTROL, MODE_CONTROL_BYTE_ADDRESSING,
    256 & 0xFF, 256 >> 8, 240 & 0xFF, 240 >> 8};
// clang-format on

// A miscounted pair list would read the size words from the wrong place.
template <size_t N>
constexpr bool well_formed(const uint8_t (&record)[N]) {
    // Two leading bytes, two for each pair and four for the size: X320Y200 has 2 pairs, so 2 + 4 +
    // 4 = 10 bytes.
    return N == 2 + 2 * size_t(record[1]) + 4;
}
// A new record has to be added here as well, since x_set_mode trusts the pair count when it runs.
static_assert(well_formed(X320Y200) && well_formed(X320Y240) && well_formed(X360Y200) && well_formed(X360Y240) &&
              well_formed(X376Y282) && well_formed(X320Y400) && well_formed(X320Y480) && well_formed(X360Y400) &&
              well_formed(X360Y480) && well_formed(X360Y360) && well_formed(X376Y308) && well_formed(X376Y564) &&
              well_formed(X256Y200) && well_formed(X256Y240));

// The Offset register holds the row length in units of 8 pixels in one byte.
constexpr uint16_t MAX_LOGICAL_WIDTH = 255 * 8;

// With the Map Mask at 0Fh every write reaches all four planes, so one pass over the 64 KB
// window zeroes the whole of video memory.
void zero_all_planes() {
    // The counter is 32 bits wide because a 16-bit one would wrap to 0 before reaching 0x10000 and
    // the loop would never end.
    for (uint32_t offset = 0; offset < 0x10000; ++offset)
        video_write(static_cast<uint16_t>(offset), 0);
}

}  // namespace

// The index is the mode number that x_set_mode takes, so the order is part of the interface, and
// the bound of 13 there must follow the length of this table.
const uint8_t* const ModeTable[14] = {X320Y200, X320Y240, X360Y200, X360Y240, X376Y282, X320Y400, X320Y480,
                                      X360Y400, X360Y480, X360Y360, X376Y308, X376Y564, X256Y200, X256Y240};

void clear_vram() {
    // A word write to an index port puts the low byte in the index register and the high byte in
    // the data register after it, so this selects the Map Mask and stores 0Fh in one go.
    outpw(SC_INDEX, 0x0F00 | MAP_MASK);
    // Wait out one retrace, so the clear starts at the top of a displayed frame.
    while (!(inp(INPUT_STATUS_1) & VERT_RETRACE)) {
    }
    // The loop above ends when a retrace begins, this one when it is over.
    while (inp(INPUT_STATUS_1) & VERT_RETRACE) {
    }
    zero_all_planes();
}

// Returns the offset of the first byte past the visible page. The physical globals must be set
// already, and physical_width must be at least 8, because it replaces a request that is too small
// and the resulting byte width is used as a divisor.
uint16_t SetLogicalScrWidth(uint16_t requested_width, uint16_t physical_width) {
    uint16_t w = requested_width;
    // The comparison is signed, so 0 and values from 0x8000 up count as too small and give the
    // physical width.
    if (static_cast<int16_t>(requested_width) < static_cast<int16_t>(ScrnPhysicalPixelWidth)) w = physical_width;
    // Wider rows than the Offset register can describe would leave the globals disagreeing
    // with what the card shows, so such requests get the widest row it can hold.
    if (w > MAX_LOGICAL_WIDTH) w = MAX_LOGICAL_WIDTH;

    // The division drops widths that are not a multiple of 8, and the globals below are built from
    // the rounded value so that they match the card: 325 becomes 40 units, 80 bytes and 320
    // pixels.
    outpw(CRTC_INDEX, static_cast<uint16_t>((w / 8) << 8 | CRTC_OFFSET));
    ScrnLogicalByteWidth = static_cast<uint16_t>((w / 8) * 2);
    ScrnLogicalPixelWidth = static_cast<uint16_t>(ScrnLogicalByteWidth * 4);
    // The whole rows that fit in the 64 KB window: 65535 / 80 = 819.
    ScrnLogicalHeight = static_cast<uint16_t>(65535 / ScrnLogicalByteWidth);
    NonVisual_Offs = static_cast<uint16_t>(ScrnLogicalByteWidth * ScrnPhysicalHeight);
    return NonVisual_Offs;
}

// Returns what SetLogicalScrWidth returns, or 0xFFFF for an unknown mode, in which case the card
// is not touched. A logicalscrwidth of 0 asks for rows as wide as the screen.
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
    // The records hold only differences from mode 13h, so the BIOS has to set that mode first,
    // whatever was active before.
    regs.ax = BIOS_SET_MODE_13H;
    int10(regs);

    outpw(SC_INDEX, 0x0600 | MEMORY_MODE);  // chain-4 and odd/even off: planes addressed separately
    outpw(SC_INDEX, 0x0100 | SEQ_RESET);    // synchronous reset while the dot clock changes

    const uint8_t* record = ModeTable[mode];
    // X320Y200 has 0 here and leaves the clock and sync polarity of the BIOS mode alone.
    if (record[0] != 0) outp(MISC_OUTPUT, record[0]);

    // Ends the reset and lets the sequencer run on the new clock.
    outpw(SC_INDEX, 0x0300 | SEQ_RESET);

    // The BIOS leaves CRTC registers 0 to 7 write-protected by a bit in this register. Without
    // clearing it the horizontal pairs, the vertical total and the overflow value would be
    // ignored; the other bits are read and written back unchanged.
    outp(CRTC_INDEX, CRTC_V_RETRACE_END);
    uint8_t retrace_end = inp(CRTC_DATA);
    outp(CRTC_DATA, static_cast<uint8_t>(retrace_end & ~CRTC_PROTECT));

    uint8_t pair_count = record[1];
    const uint8_t* pairs = record + 2;
    // Each pair goes out as one word with the index in the low byte and the value in the high
    // byte.
    for (uint8_t i = 0; i < pair_count; ++i)
        outpw(CRTC_INDEX, static_cast<uint16_t>(pairs[2 * i + 1] << 8 | pairs[2 * i]));

    // Set again because the BIOS call programmed the sequencer after clear_vram had done so.
    outpw(SC_INDEX, 0x0F00 | MAP_MASK);
    zero_all_planes();

    // The size follows the last pair, low byte first: 360 is stored as 0x68, 0x01 and read back as
    // 0x68 + 256.
    const uint8_t* size = pairs + 2 * pair_count;
    uint16_t width = static_cast<uint16_t>(size[0] | size[1] << 8);
    uint16_t height = static_cast<uint16_t>(size[2] | size[3] << 8);
    ScrnPhysicalPixelWidth = width;
    ScrnPhysicalByteWidth = static_cast<uint16_t>(width / 4);
    ScrnPhysicalHeight = height;

    return SetLogicalScrWidth(logicalscrwidth, width);
}

// Clears while the graphics mode is still on, then leaves it to the BIOS to program every register
// for text, so nothing set for Mode X is undone by hand.
void x_text_mode() {
    clear_vram();
    BiosRegs regs;
    regs.ax = BIOS_SET_MODE_03H;
    int10(regs);
}
