/*
 * Models the VGA card as one shared record of registers, palette and four memory planes, which
 * port writes, port reads and BIOS mode calls change or read. Picture size, row layout and retrace
 * timing are not stored: they are worked out from the current registers each time they are asked
 * for, so a program that reprograms the card gets a matching picture. Changes leave dirty marks in
 * the record; take_changes() turns them into a list of rows and clears them, and render() draws
 * all rows or just those listed. Time comes from a replaceable clock, which a program polling the
 * retrace bit can push forward.
 */
#include "platform/pc/vga.h"

#include <cstring>

#include "platform/pc/bios_fonts.h"
#include "platform/pc/host_services.h"

namespace pc::vga {
namespace detail {
Adapter card;
}  // namespace detail

namespace {
using detail::card;

ModeListener g_listener = nullptr;
pc::ManualClock g_model_clock;
// Not owned: a clock given to set_clock() must stay alive until another one, or null for the model
// clock, replaces it.
pc::Clock* g_clock = &g_model_clock;
#ifdef TOLVAR_OBSERVE
std::vector<test::PortEvent> g_trace;
#endif
// The interval in which the status port was last read, numbered as in phase_at(). The starting
// value -1 is also the number of the time before the first retrace, so a read made then goes
// straight on to the first edge.
int64_t g_last_retrace_interval = -1;

// Register sets the BIOS loads for the two modes it is asked for.
constexpr uint8_t kMode13Seq[5] = {0x03, 0x01, 0x0F, 0x00, 0x0E};
constexpr uint8_t kMode13Crtc[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
constexpr uint8_t kMode13Gc[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
constexpr uint8_t kMode03Seq[5] = {0x03, 0x00, 0x03, 0x00, 0x02};
constexpr uint8_t kMode03Crtc[25] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                                     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr uint8_t kMode03Gc[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};

#ifdef TOLVAR_OBSERVE
void trace(test::Kind kind, uint16_t port, uint8_t value, uint8_t index) {
    if (card.tracing) g_trace.push_back({kind, port, value, index, g_clock->now_ns()});
}
#endif

// The default 256-colour palette: the sixteen text colours, a grey ramp, then hue wheels at
// three intensities and three saturations, and black at the end.
void fill_default_palette(uint8_t* dac) {
    // Components run from 0 to 63. Entry 6 has its green halved to 21, which makes it brown
    // instead of dark yellow.
    static constexpr uint8_t ega[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    std::memset(dac, 0, 768);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            dac[i * 3 + c] = ega[i][c];
    for (int i = 0; i < 16; ++i) {
        // Sixteen even steps in integer arithmetic: i = 1 gives 4, i = 15 gives the full 63.
        uint8_t v = static_cast<uint8_t>(i * 63 / 15);
        for (int c = 0; c < 3; ++c)
            dac[(16 + i) * 3 + c] = v;
    }
    // The wheels take 3 intensities x 3 saturations x 24 hues = 216 entries, 32 to 247. The last
    // eight, 248 to 255, keep the zeros of the memset.
    int entry = 32;
    for (int intensity : {63, 28, 16}) {
        for (int saturation = 0; saturation < 3; ++saturation) {
            int low = intensity * saturation * 2 / 9;  // 0, 2/9, 4/9 of the intensity
            for (int hue = 0; hue < 24; ++hue) {
                // A wheel goes blue, magenta, red, yellow, green, cyan and back to blue in six
                // sectors of four steps. In each sector one component stays at the intensity, one
                // stays at low and the third moves between them. With intensity 63 and low 0, hue
                // 0 is (0, 0, 63) and hue 1 is (15, 0, 63), as 63 * 1 / 4 = 15.
                int sector = hue / 4, step = hue % 4;
                int rise = low + (intensity - low) * step / 4;
                int fall = intensity - (intensity - low) * step / 4;
                int rgb[3];
                switch (sector) {
                    case 0:
                        rgb[0] = rise;
                        rgb[1] = low;
                        rgb[2] = intensity;
                        break;
                    case 1:
                        rgb[0] = intensity;
                        rgb[1] = low;
                        rgb[2] = fall;
                        break;
                    case 2:
                        rgb[0] = intensity;
                        rgb[1] = rise;
                        rgb[2] = low;
                        break;
                    case 3:
                        rgb[0] = fall;
                        rgb[1] = intensity;
                        rgb[2] = low;
                        break;
                    case 4:
                        rgb[0] = low;
                        rgb[1] = intensity;
                        rgb[2] = rise;
                        break;
                    default:
                        rgb[0] = low;
                        rgb[1] = fall;
                        rgb[2] = intensity;
                        break;
                }
                for (int c = 0; c < 3; ++c)
                    dac[entry * 3 + c] = static_cast<uint8_t>(rgb[c]);
                ++entry;
            }
        }
    }
}

// Marks the whole screen as changed, since a palette entry can colour pixels in any row. The
// callers of load_registers() rely on this mark, because that function sets none.
void load_default_palette() {
    fill_default_palette(card.dac);
    card.screen_dirty = true;
}

// Copies straight into the record, past write_crtc(), so the write protection that an earlier mode
// left on cannot block a mode set. seq, crtc and gc must point to at least 5, 25 and 9 bytes. Both
// CRTC tables hold 0x8E in Vertical Retrace End, whose top bit turns protection on again: a
// program must clear it before it can change the horizontal timing.
void load_registers(uint8_t misc, const uint8_t* seq, const uint8_t* crtc, const uint8_t* gc) {
    card.misc = misc;
    std::memcpy(card.seq, seq, 5);
    std::memcpy(card.crtc, crtc, 25);
    std::memcpy(card.gc, gc, 9);
    card.pel_mask = 0xFF;
}

// Any mode other than 13h loads the text mode 03h.
void bios_set_mode(uint8_t mode) {
    if (mode == BIOS_MODE_13H) {
        load_registers(0x63, kMode13Seq, kMode13Crtc, kMode13Gc);
    } else {
        load_registers(0x67, kMode03Seq, kMode03Crtc, kMode03Gc);
    }
    std::memset(card.planes, 0, sizeof card.planes);
    load_default_palette();
    // Intervals are counted with the timing of the current registers, so the number remembered
    // from the old mode means nothing in the new one.
    g_last_retrace_interval = -1;
    // Called last, so that the listener finds registers, memory and palette already those of the
    // new mode.
    if (g_listener) g_listener(mode == BIOS_MODE_13H);
}

// ---- Timing, from the dot clock and the CRT Controller's totals ----
// A vertical count of ten bits: the low eight in its own register, bits 8 and 9 in the overflow
// register.
int vertical_count(uint8_t low_index, uint8_t bit8, uint8_t bit9) {
    // For the vertical total of mode 13h the low byte is 0xBF (191) and the overflow register 0x1F
    // has its bit 8 set but not its bit 9: 191 + 256 = 447.
    uint8_t overflow = card.crtc[CRTC_OVERFLOW];
    return card.crtc[low_index] | ((overflow & bit8) ? 0x100 : 0) | ((overflow & bit9) ? 0x200 : 0);
}

struct Timing {
    uint64_t frame_ns;
    uint64_t retrace_start_ns;  // from the start of the frame
    uint64_t retrace_ns;
};

Timing timing() {
    double dot_hz = (card.misc & MISC_CLOCK_SELECT) == MISC_CLOCK_28MHZ ? 28.322e6 : 25.175e6;
    int dots_per_char = (card.seq[SEQ_CLOCKING_MODE] & CLOCKING_8_DOTS) ? 8 : 9;
    int h_total = card.crtc[CRTC_H_TOTAL] + 5;
    int v_total = vertical_count(CRTC_V_TOTAL, OVERFLOW_V_TOTAL_8, OVERFLOW_V_TOTAL_9) + 2;
    int v_retrace_start = vertical_count(CRTC_V_RETRACE_START, OVERFLOW_V_RETRACE_START_8, OVERFLOW_V_RETRACE_START_9);
    // Retrace lasts until the line counter's low four bits match Vertical Retrace End.
    int retrace_lines =
        ((card.crtc[CRTC_V_RETRACE_END] & V_RETRACE_END_LINE) - (v_retrace_start & V_RETRACE_END_LINE)) &
        V_RETRACE_END_LINE;
    // Equal low bits match again only after the four-bit counter has gone all the way round, which
    // takes 16 lines.
    if (retrace_lines == 0) retrace_lines = 16;
    if (v_total < 2) v_total = 2;
    // Keeps the retrace start inside the frame while a program is halfway through changing the
    // vertical registers.
    if (v_retrace_start >= v_total) v_retrace_start = v_total - 1;
    double line_ns = h_total * dots_per_char * 1e9 / dot_hz;
    Timing t;
    t.frame_ns = static_cast<uint64_t>(line_ns * v_total);
    t.retrace_start_ns = static_cast<uint64_t>(line_ns * v_retrace_start);
    t.retrace_ns = static_cast<uint64_t>(line_ns * retrace_lines);
    if (t.retrace_ns == 0) t.retrace_ns = 1;
    // Together with the minimum of 1 ns above, this gives both the retrace and the display
    // interval some length, so the next edge always lies later than the time asked about.
    if (t.retrace_ns >= t.frame_ns) t.retrace_ns = t.frame_ns / 2;
    return t;
}

// Time is cut into intervals that begin at each edge of the retrace bit: interval 2f is the
// retrace of frame f, interval 2f + 1 the display time after it.
struct Phase {
    int64_t interval;
    bool retrace;
    uint64_t next_edge_ns;
};

// Finds the interval that holds time t, counting frames from clock zero as if the current timing
// had always applied. In mode 13h the first retrace starts at about 13.09 ms; t = 20 ms is 6.91 ms
// past that, so it falls in interval 1, the display time of frame 0, and the next edge is at about
// 27.36 ms.
Phase phase_at(uint64_t t) {
    Timing tm = timing();
    // Shift so that frames begin at the retrace start; times before the first retrace belong to
    // the display interval of frame -1.
    if (t < tm.retrace_start_ns) return {-1, false, tm.retrace_start_ns};
    uint64_t shifted = t - tm.retrace_start_ns;
    uint64_t frame = shifted / tm.frame_ns;
    uint64_t in_frame = shifted % tm.frame_ns;
    uint64_t frame_start = tm.retrace_start_ns + frame * tm.frame_ns;
    if (in_frame < tm.retrace_ns) return {static_cast<int64_t>(frame * 2), true, frame_start + tm.retrace_ns};
    return {static_cast<int64_t>(frame * 2 + 1), false, frame_start + tm.frame_ns};
}

// The first read in an interval reports the state at the present time. A second read in the same
// interval sleeps to the next edge and reports the state after it, so a wait loop ends in a few
// reads and without burning host time. Both bits follow the vertical retrace alone; horizontal
// blanking does not show.
uint8_t read_input_status() {
    Phase ph = phase_at(g_clock->now_ns());
    if (ph.interval == g_last_retrace_interval) {
        // The caller is spinning on the bit: its next read sees the next edge.
        uint64_t edge = ph.next_edge_ns;
        g_clock->sleep_until(edge);
        ph = phase_at(edge);
    }
    g_last_retrace_interval = ph.interval;
    return ph.retrace ? (VERT_RETRACE | DISPLAY_DISABLED) : 0x00;
}

void write_crtc(uint8_t index, uint8_t value) {
    bool protect = card.crtc[CRTC_V_RETRACE_END] & CRTC_PROTECT;
    if (protect && index <= CRTC_LAST_PROTECTED) {
        // Only the line compare bit of the overflow register stays writable.
        uint8_t& overflow = card.crtc[CRTC_OVERFLOW];
        // No dirty mark is needed here, as the picture is drawn without regard to line compare.
        if (index == CRTC_OVERFLOW)
            overflow = static_cast<uint8_t>((overflow & ~OVERFLOW_LINE_COMPARE_8) | (value & OVERFLOW_LINE_COMPARE_8));
        return;
    }
    card.crtc[index] = value;
    card.screen_dirty = true;
}

}  // namespace

// Derives the visible geometry from the registers. In mode 13h the width is (0x4F + 1) * 4 = 320
// pixels; 400 display lines at 2 lines a row give a height of 200; doubleword addressing makes the
// pitch 40 * 2 * 4 = 320. Addressing is the distance between neighbouring columns within a plane,
// so the pitch is in plane offsets, not pixels.
Screen screen() {
    Screen s;
    s.graphics = card.gc[GC_MISC] & GC_MISC_GRAPHICS;
    s.width = (card.crtc[CRTC_H_DISPLAY_END] + 1) * 4;
    int display_lines = vertical_count(CRTC_V_DISPLAY_END, OVERFLOW_V_DISPLAY_END_8, OVERFLOW_V_DISPLAY_END_9) + 1;
    uint8_t max_scan_line = card.crtc[CRTC_MAX_SCAN_LINE];
    int lines_per_row = (max_scan_line & MAX_SCAN_LINE_COUNT) + 1;
    if (max_scan_line & MAX_SCAN_DOUBLE) lines_per_row *= 2;
    s.height = display_lines / lines_per_row;
    if (card.crtc[CRTC_UNDERLINE] & UNDERLINE_DWORD)
        s.addressing = 4;
    else if (card.crtc[CRTC_MODE_CONTROL] & MODE_CONTROL_BYTE)
        s.addressing = 1;
    else
        s.addressing = 2;
    s.pitch = card.crtc[CRTC_OFFSET] * 2 * s.addressing;
    Timing t = timing();
    s.frame_ns = t.frame_ns;
    s.retrace_ns = t.retrace_ns;
    return s;
}

namespace {
// The start address registers count in addressing units, so they are scaled to a plane offset. The
// result may exceed 64K; its users cut it to 16 bits.
uint32_t display_start(const Screen& s) {
    return (uint32_t(card.crtc[CRTC_START_HIGH]) << 8 | card.crtc[CRTC_START_LOW]) * s.addressing;
}

// Draws every row when rows is null, otherwise those with a nonzero mark. Skipped rows keep what
// rgb held, so a partial draw needs the buffer of the previous draw at the same size.
void render_rows(std::vector<uint32_t>& rgb, const std::vector<uint8_t>* rows) {
    Screen s = screen();
    rgb.resize(static_cast<size_t>(s.width) * s.height);
    uint32_t colours[256];
    // The palette is converted once per call, which leaves a single table lookup per pixel.
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = &card.dac[i * 3];
        colours[i] = 0xFF000000u | (uint32_t(widen(e[0])) << 16) | (uint32_t(widen(e[1])) << 8) | widen(e[2]);
    }
    uint32_t start = display_start(s);
    const uint8_t mask = card.pel_mask;
    const int columns = s.width / 4;  // the width is a whole number of columns
    for (int y = 0; y < s.height; ++y) {
        if (rows && (size_t(y) >= rows->size() || !(*rows)[y])) continue;
        uint32_t* out = rgb.data() + size_t(y) * s.width;
        uint32_t row = start + uint32_t(y) * s.pitch;
        // The four pixels of a column lie at one offset, one in each plane.
        for (int column = 0; column < columns; ++column) {
            // The cast wraps the offset at 64K, so a picture that starts near the end of a plane
            // continues at its beginning.
            uint16_t offset = static_cast<uint16_t>(row + uint32_t(column) * s.addressing);
            out[0] = colours[card.planes[0][offset] & mask];
            out[1] = colours[card.planes[1][offset] & mask];
            out[2] = colours[card.planes[2][offset] & mask];
            out[3] = colours[card.planes[3][offset] & mask];
            out += 4;
        }
    }
}

}  // namespace

void render(std::vector<uint32_t>& rgb) { render_rows(rgb, nullptr); }
void render(std::vector<uint32_t>& rgb, const std::vector<uint8_t>& rows) { render_rows(rgb, &rows); }

// Adds to the marks already in changes and never clears them, so several calls can gather up
// before one draw; resetting them is the caller's part. The card's own marks are used up by the
// call, so a change is reported to one caller only.
void take_changes(Changes& changes) {
    Screen s = screen();
    if (changes.rows.size() != size_t(s.height)) {
        // Another geometry came with a CRTC write, which marks everything anyway.
        changes.rows.assign(size_t(s.height), 0);
        changes.all = true;
    }
    if (card.screen_dirty) changes.all = true;
    if (card.vram_dirty && !changes.all && s.width > 0) {
        // A row shows the plane bytes from its start to its last 4-pixel column.
        uint32_t start = display_start(s);
        uint32_t span = uint32_t(s.width / 4 - 1) * s.addressing;
        for (int y = 0; y < s.height; ++y) {
            uint32_t first = start + uint32_t(y) * s.pitch;
            // Writes are tracked per chunk of plane memory, so a row counts as changed when any
            // chunk it touches was written, even if its own bytes were not.
            uint32_t chunk = (first & 0xFFFFu) >> detail::kChunkShift;
            uint32_t last = ((first + span) & 0xFFFFu) >> detail::kChunkShift;
            for (;;) {
                if (card.vram_chunks[chunk]) {
                    changes.rows[y] = 1;
                    changes.any = true;
                    break;
                }
                if (chunk == last) break;
                // A row that runs over the end of a plane has a last chunk numbered lower than its
                // first. The search therefore goes round to chunk 0 and stops on equality, not on
                // order.
                chunk = (chunk + 1) % detail::kChunks;
            }
        }
    }
    if (changes.all) changes.any = true;
    // Marks for memory outside the visible rows are dropped too. Nothing is lost: bringing that
    // memory into view takes a CRTC write, which marks the whole screen.
    if (card.vram_dirty) std::memset(card.vram_chunks, 0, sizeof card.vram_chunks);
    card.vram_dirty = card.screen_dirty = false;
}

void default_palette(uint8_t dac[768]) { fill_default_palette(dac); }

void set_mode_listener(ModeListener listener) { g_listener = listener; }
void set_clock(pc::Clock* clock) { g_clock = clock ? clock : &g_model_clock; }

// The memset requires Adapter to stay plain data, with no members that need construction. The
// listener and the chosen clock are kept and the listener is not told; only the model clock goes
// back to its start.
void power_on() {
    std::memset(&card, 0, sizeof card);
#ifdef TOLVAR_OBSERVE
    g_trace.clear();
#endif
    load_registers(0x67, kMode03Seq, kMode03Crtc, kMode03Gc);
    load_default_palette();
    g_last_retrace_interval = -1;
    g_model_clock.restart();
}

#ifdef TOLVAR_OBSERVE
namespace test {
void start_trace() {
    g_trace.clear();
    card.tracing = true;
}
std::vector<PortEvent> take_trace() {
    card.tracing = false;
    std::vector<PortEvent> out;
    out.swap(g_trace);
    return out;
}
uint8_t plane_byte(int plane, uint16_t offset) { return card.planes[plane & 3][offset]; }
uint8_t seq(uint8_t index) { return card.seq[index]; }
uint8_t gc(uint8_t index) { return card.gc[index]; }
uint8_t crtc(uint8_t index) { return card.crtc[index]; }
uint8_t misc() { return card.misc; }
const uint8_t* dac() { return card.dac; }
uint64_t memory_writes() { return card.program_memory_writes; }
uint64_t retrace_count(uint64_t at_ns) {
    Phase ph = phase_at(at_ns);
    // Counts the retraces begun by at_ns: intervals 0 and 1 both give 1, interval 2 gives 2.
    return ph.interval < 0 ? 0 : static_cast<uint64_t>(ph.interval / 2 + 1);
}
}  // namespace test
#endif

// The card comes up in the text mode DOS left it in.
namespace {
// Its place in the file matters: objects of one source file are constructed in the order of their
// definitions, and power_on() uses the trace and the model clock defined above.
struct PowerOn {
    PowerOn() { power_on(); }
} g_power_on;
}  // namespace

// ---- The ports ----
namespace {

#ifdef TOLVAR_OBSERVE
// Each group's data port reaches the register its index port selected.
uint8_t selected_index(uint16_t data_port) {
    switch (data_port) {
        case SC_DATA: return card.seq_index;
        case GC_DATA: return card.gc_index;
        case CRTC_DATA: return card.crtc_index;
        default: return 0;
    }
}

// A trace gives a write to an index port the index it selects, a write to a data port the index in
// force, and the DAC's data port the entry it reaches.
uint8_t traced_out_index(uint16_t port, uint8_t value) {
    switch (port) {
        case SC_INDEX:
        case GC_INDEX:
        case CRTC_INDEX:
        case DAC_READ_INDEX:
        case DAC_WRITE_INDEX: return value;
        case DAC_DATA: return card.dac_write_index;
        default: return selected_index(port);
    }
}

uint8_t traced_in_index(uint16_t port) { return port == DAC_DATA ? card.dac_read_index : selected_index(port); }
#endif

void set_pel_mask(uint8_t value) {
    // The mask is applied to each pixel as it is drawn, so a new value can recolour the whole
    // picture without a write to memory.
    card.pel_mask = value;
    card.screen_dirty = true;
}

// Reading and writing keep separate positions, so a program can read one entry while it is partway
// through writing another. Setting an index starts again at red.
void start_dac_read(uint8_t entry) {
    card.dac_read_index = entry;
    card.dac_read_component = 0;
}

void start_dac_write(uint8_t entry) {
    card.dac_write_index = entry;
    card.dac_write_component = 0;
}

// Red, green and blue go to one entry in turn; after blue the next entry follows.
void write_dac(uint8_t value) {
    // Each component takes effect as it arrives, without waiting for blue, and only its low six
    // bits are kept.
    card.dac[card.dac_write_index * 3 + card.dac_write_component] = value & 0x3F;
    card.screen_dirty = true;
    if (++card.dac_write_component == 3) {
        card.dac_write_component = 0;
        ++card.dac_write_index;
    }
}

uint8_t read_dac() {
    uint8_t value = card.dac[card.dac_read_index * 3 + card.dac_read_component];
    if (++card.dac_read_component == 3) {
        card.dac_read_component = 0;
        ++card.dac_read_index;
    }
    return value;
}

uint8_t read_port(uint16_t port) {
    switch (port) {
        case SC_INDEX: return card.seq_index;
        case SC_DATA: return card.seq[card.seq_index];
        case GC_INDEX: return card.gc_index;
        case GC_DATA: return card.gc[card.gc_index];
        case CRTC_INDEX: return card.crtc_index;
        case CRTC_DATA: return card.crtc[card.crtc_index];
        case MISC_READ: return card.misc;
        case PEL_MASK: return card.pel_mask;
        case DAC_WRITE_INDEX: return card.dac_write_index;
        case DAC_DATA: return read_dac();
        case INPUT_STATUS_1: return read_input_status();
        default: return 0xFF;  // nothing answers
    }
}

}  // namespace
}  // namespace pc::vga

using pc::vga::detail::card;

void outp(uint16_t port, uint8_t value) {
#ifdef TOLVAR_OBSERVE
    // Pixels are drawn a port write each, so the traced index is looked up only for a trace.
    if (card.tracing) pc::vga::trace(pc::vga::test::Kind::Out, port, value, pc::vga::traced_out_index(port, value));
#endif
    switch (port) {
        case SC_INDEX: card.seq_index = value; return;
        case SC_DATA: card.seq[card.seq_index] = value; return;
        case GC_INDEX: card.gc_index = value; return;
        case GC_DATA: card.gc[card.gc_index] = value; return;
        case CRTC_INDEX: card.crtc_index = value; return;
        case CRTC_DATA: pc::vga::write_crtc(card.crtc_index, value); return;
        case MISC_OUTPUT: card.misc = value; return;
        case PEL_MASK: pc::vga::set_pel_mask(value); return;
        case DAC_READ_INDEX: pc::vga::start_dac_read(value); return;
        case DAC_WRITE_INDEX: pc::vga::start_dac_write(value); return;
        case DAC_DATA: pc::vga::write_dac(value); return;
        default: return;
    }
}

// The low byte goes first, because the data port uses the index that the first write has just
// selected. outpw(SC_INDEX, 0x0F02) selects register 2 and then stores 0x0F in it. A trace shows
// two events.
void outpw(uint16_t port, uint16_t value) {
    outp(port, static_cast<uint8_t>(value & 0xFF));
    outp(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t inp(uint16_t port) {
#ifdef TOLVAR_OBSERVE
    // Taken before the read, since reading the DAC's data port can move on to the next entry. The
    // event itself is recorded after the read, so its time includes any sleep to a retrace edge.
    uint8_t index = card.tracing ? pc::vga::traced_in_index(port) : 0;
    uint8_t value = pc::vga::read_port(port);
    pc::vga::trace(pc::vga::test::Kind::In, port, value, index);
    return value;
#else
    return pc::vga::read_port(port);
#endif
}

void int10(BiosRegs& r) {
#ifdef TOLVAR_OBSERVE
    // A BIOS event reuses the port fields: the port holds AX, the value BH and the index the
    // interrupt number.
    pc::vga::trace(pc::vga::test::Kind::Bios, r.ax, static_cast<uint8_t>(r.bx >> 8), 0x10);
#endif
    uint8_t ah = r.ax >> 8, al = r.ax & 0xFF;
    if (ah == BIOS_SET_MODE) {
        // The top bit of AL is dropped, so 93h selects the same mode as 13h.
        pc::vga::bios_set_mode(al & 0x7F);
        return;
    }
    if (r.ax == BIOS_FONT_INFO) {
        uint8_t bh = r.bx >> 8;
        if (bh == BIOS_FONT_8X14) {
            r.es_bp = bios_font_8x14;
            r.cx = 14;
        } else if (bh == BIOS_FONT_8X8_HIGH) {
            // Skips the first 128 characters at 8 bytes each, so the pointer is at character 128.
            r.es_bp = bios_font_8x8 + 128 * 8;
            r.cx = 8;
        } else {
            r.es_bp = bios_font_8x8;
            r.cx = 8;
        }
        // DL gets the number of text rows less one, for 25 rows; DH is left as the caller had it.
        r.dx = (r.dx & 0xFF00) | 24;
    }
}
