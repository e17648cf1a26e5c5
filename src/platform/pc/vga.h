#pragma once
// The VGA adapter and its video BIOS, modelled register by register so that the display layer
// above can be written exactly as for the real card: port writes and reads, the CPU window on the
// four 64 KB planes at A000:0000, and the INT 10h services that the layer calls. The screen is
// derived from the registers the way the card's CRT Controller derives it.
//
// What the tests observe (a trace of the ports, the count of video memory writes, pc::vga::test) is
// there only in the build of the adapter and the display layer that defines TOLVAR_OBSERVE, which
// the tests link; the installed programs' pixel path has no counter and no trace check.

#include <cstdint>
#include <vector>

#include "platform/pc/vga_registers.h"

namespace pc {
class Clock;  // platform/pc/host_services.h
}

// ---- Port I/O, as the DOS compilers offered it -------------------------------------------------
void outp(uint16_t port, uint8_t value);
// A 16-bit write to an index port: the low byte to the port, the high byte to the data port next to it.
void outpw(uint16_t port, uint16_t value);
uint8_t inp(uint16_t port);

// ---- Video BIOS, INT 10h ----------------------------------------------------------------------
struct BiosRegs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    const uint8_t* es_bp = nullptr;  // far pointer results (font tables)
};
// The services the display layer calls, as AX (AH the function, AL its argument) and BH.
constexpr uint8_t BIOS_SET_MODE = 0x00;  // AH of a mode set, the mode in AL
constexpr uint8_t BIOS_MODE_13H = 0x13;  // 320 x 200 x 256 chained
constexpr uint8_t BIOS_MODE_03H = 0x03;  // 80 x 25 colour text
constexpr uint16_t BIOS_SET_MODE_13H = BIOS_SET_MODE << 8 | BIOS_MODE_13H;
constexpr uint16_t BIOS_SET_MODE_03H = BIOS_SET_MODE << 8 | BIOS_MODE_03H;
constexpr uint16_t BIOS_FONT_INFO = 0x1130;  // function 11h, 30h: a font's glyph table
constexpr uint8_t BIOS_FONT_8X14 = 0x02;     // BH of BIOS_FONT_INFO
constexpr uint8_t BIOS_FONT_8X8 = 0x03;
constexpr uint8_t BIOS_FONT_8X8_HIGH = 0x04;  // its characters 128-255
// AX=0013h: 320 x 200 x 256 chained; AX=0003h: 80 x 25 text; AX=1130h: font pointer for BH=03h
// (8 x 8) or BH=02h (8 x 14) in ES:BP, bytes per character in CX, last text row in DL.
void int10(BiosRegs& r);

namespace pc::vga {

namespace detail {
// Video memory writes are remembered by chunks of plane offsets, so that a frame can take just
// the rows that show them.
constexpr unsigned kChunkShift = 4;
constexpr unsigned kChunks = 65536u >> kChunkShift;

struct Adapter {
    uint8_t planes[4][65536];
    uint8_t seq_index, gc_index, crtc_index;
    uint8_t seq[256], gc[256], crtc[256];
    uint8_t misc;
    uint8_t dac[768];
    uint8_t pel_mask;
    uint8_t dac_write_index, dac_write_component;
    uint8_t dac_read_index, dac_read_component;
    bool vram_dirty;    // some chunk in vram_chunks is marked
    bool screen_dirty;  // the DAC, the pel mask, the CRT Controller or the mode changed
    uint8_t vram_chunks[kChunks];
    // Used by the observing build only; kept in both so that the card is one type everywhere.
    bool tracing;
    uint64_t program_memory_writes;
};
extern Adapter card;
}  // namespace detail

}  // namespace pc::vga

// ---- The CPU window on video memory (segment A000h) ------------------------------------------
// A write stores into every plane enabled in Sequencer Map Mask (bits 0-3); a read returns the
// plane chosen by Graphics Controller Read Map Select. With chain-4 on (BIOS mode 13h) the low two
// address bits choose the plane instead, as on the card.
inline void video_write(uint16_t offset, uint8_t value) {
    auto& a = pc::vga::detail::card;
    uint8_t mask = a.seq[MAP_MASK] & MAP_MASK_PLANES;
    a.vram_dirty = true;
    a.vram_chunks[offset >> pc::vga::detail::kChunkShift] = 1;
#ifdef TOLVAR_OBSERVE
    ++a.program_memory_writes;
#endif
    if (a.seq[MEMORY_MODE] & MEMORY_MODE_CHAIN4) {
        unsigned plane = offset & 3u;
        if (mask & (1u << plane)) a.planes[plane][offset & 0xFFFCu] = value;
        return;
    }
    if (mask & 1) a.planes[0][offset] = value;
    if (mask & 2) a.planes[1][offset] = value;
    if (mask & 4) a.planes[2][offset] = value;
    if (mask & 8) a.planes[3][offset] = value;
}

inline uint8_t video_read(uint16_t offset) {
    auto& a = pc::vga::detail::card;
    if (a.seq[MEMORY_MODE] & MEMORY_MODE_CHAIN4) return a.planes[offset & 3u][offset & 0xFFFCu];
    return a.planes[a.gc[READ_MAP] & READ_MAP_PLANE][offset];
}

namespace pc::vga {

// What the CRT Controller currently puts on the screen.
struct Screen {
    bool graphics = false;  // Graphics Controller Misc bit 0
    int width = 0;          // visible pixels per row: (CRTC 01h + 1) x 4 in 256-colour mode
    int height = 0;         // visible rows: vertical display end / (scan lines per row)
    int pitch = 0;          // plane bytes from one row to the next: CRTC 13h x 2, in the addressing 14h/17h select
    int addressing = 1;     // 1 byte, 2 word, 4 doubleword: plane offset of one memory address unit
    uint64_t frame_ns = 0;  // one refresh, from the dot clock and the CRTC totals
    uint64_t retrace_ns = 0;
};
Screen screen();

// The visible screen as 0xFFRRGGBB pixels, row by row, width x height of screen(); the DAC's
// 6-bit values widened as (v x 255 + 31) / 63.
void render(std::vector<uint32_t>& rgb);
// The same for the rows flagged in rows only (one flag per row); the others are left as they are.
void render(std::vector<uint32_t>& rgb, const std::vector<uint8_t>& rows);

// What changed on the screen, gathered until a frame takes it.
struct Changes {
    bool all = true;            // every row: the DAC, the pel mask, the CRTC or the mode changed
    std::vector<uint8_t> rows;  // else one flag per row of screen(): its video memory was written
    bool any = true;
    void clear() {
        all = any = false;
        rows.assign(rows.size(), 0);
    }
};
// Adds what changed since the last call to changes, the written video memory mapped to the rows
// of the screen that show it.
void take_changes(Changes& changes);

// 6-bit DAC value to the 8-bit intensity shown.
constexpr uint8_t widen(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

// The 256 entries (6-bit red, green, blue) that a BIOS mode set loads into the DAC.
void default_palette(uint8_t dac[768]);

// Called after every BIOS mode set, with whether the new mode is a graphics mode; the window
// opens and closes on it.
using ModeListener = void (*)(bool graphics);
void set_mode_listener(ModeListener listener);

// The retrace bit of Input Status 1 follows the adapter's own model clock. A program polls it in
// a busy loop; a read that would see the same phase as the previous read waits on that clock for
// the next edge, which moves it there at once: nothing outside the program sees the beam, so no
// wall time is spent. A test may put its own clock in (nullptr: the adapter's own again).
void set_clock(pc::Clock* clock);

// Power-on: text mode 03h registers, all planes zero, no trace, listener and clock kept (the
// adapter's own clock starts again at 0).
void power_on();

#ifdef TOLVAR_OBSERVE
namespace test {
enum class Kind : uint8_t { Out, In, Bios };
struct PortEvent {
    Kind kind;
    uint16_t port;  // for Bios: the interrupt's AX
    uint8_t value;
    uint8_t index;  // the index register of that port's group at the time (seq, gc, crtc, dac write index)
    uint64_t time_ns;
};
void start_trace();
std::vector<PortEvent> take_trace();  // and stops tracing
uint8_t plane_byte(int plane, uint16_t offset);
uint8_t seq(uint8_t index);
uint8_t gc(uint8_t index);
uint8_t crtc(uint8_t index);
uint8_t misc();
const uint8_t* dac();      // 768 bytes, 6-bit values
uint64_t memory_writes();  // CPU writes to the window since reset (the BIOS's own clears not counted)
// Retrace starts since the clock's zero, for checking how uploads are paced.
uint64_t retrace_count(uint64_t at_ns);
}  // namespace test
#endif

}  // namespace pc::vga
