#pragma once
// The INT 33h mouse driver, modelled: the program calls int33() with the function in AX, as it
// would call the DOS driver; the window feeds the driver with the host's mouse motion and buttons.
//
// The driver reports at the pace of a PC mouse, not of the host's: motion is taken in sample
// periods (100 a second unless set otherwise) and reaches the position and the handler as one
// motion event at the end of its period. A button change is never merged with another: each one
// reaches the handler on its own, in order, with the motion made up to it.
#include <cstdint>

// The event flags: the mask given with function 0Ch, and AX of each call of the handler.
enum MouseEvent : uint16_t {
    MOUSE_MOVED = 0x01,
    MOUSE_LEFT_PRESSED = 0x02,
    MOUSE_LEFT_RELEASED = 0x04,
    MOUSE_RIGHT_PRESSED = 0x08,
    MOUSE_RIGHT_RELEASED = 0x10,
    MOUSE_MIDDLE_PRESSED = 0x20,
    MOUSE_MIDDLE_RELEASED = 0x40,
};

// The driver's functions, as AX.
enum MouseFunction : uint16_t {
    MOUSE_RESET = 0x00,
    MOUSE_HIDE_CURSOR = 0x02,
    MOUSE_GET_POSITION = 0x03,  // and the buttons
    MOUSE_SET_POSITION = 0x04,
    MOUSE_SET_X_RANGE = 0x07,
    MOUSE_SET_Y_RANGE = 0x08,
    MOUSE_SET_HANDLER = 0x0C,  // with its event mask
    MOUSE_SET_RATIO = 0x0F,    // mickeys per 8 units, horizontally and vertically
};

// Called once per event of the mask set with function 0Ch: AX the event flags, BX the buttons
// held (bit 0 left, bit 1 right, bit 2 middle), CX the horizontal and DX the vertical position.
using MouseHandler = void (*)(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);

struct MouseRegs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    MouseHandler handler = nullptr;  // ES:DX for function 0Ch
};

// Functions 0 (reset), 2 (hide cursor), 3 (position and buttons), 4 (set position),
// 7 and 8 (horizontal and vertical range), 0Ch (event handler), 0Fh (mickey ratio).
void int33(MouseRegs& r);

namespace pc::mouse_driver {

// Whether a pointing device can deliver events (the window has a mouse and TOLVAR_NOMOUSE is not
// set). Until the host says so there is none: every call of int33() then leaves the registers as
// they are (reset reports AX = 0) and host events are ignored.
void set_available(bool available);

// Host motion in mickeys, fractions allowed and carried: the window passes its pixels divided by
// its scale, so that one screen pixel of hand motion is one mickey.
void host_motion(double mickeys_x, double mickeys_y);
// button: 0 left, 1 right, 2 middle. A press of a button already held, or a release of one not
// held, is no event.
void host_button(int button, bool down);

// The program polls (kbhit, getch): what is due reaches the handler now. That is a motion sample
// whose period has ended, or the next button change, at most one per poll and never at the poll
// right after one that brought a change: the program reads the buttons after its poll and may
// poll again before it acts on them (the grab loop does), so a second change at once would hide
// the first. True when the handler was given an event (or would have been, masked out).
bool report();
// When report() has something to give: 0 for at once, UINT64_MAX for nothing (the mouse is
// still and no button changed).
uint64_t next_report_ns();

// Samples per second. A PS/2 mouse reports 100 times a second unless told otherwise; the rates it
// can be set to span 10 to 200, and emulators allow up to 500.
constexpr int kDefaultRate = 100;
constexpr int kMinRate = 10;
constexpr int kMaxRate = 500;
// False (and the rate as it was) outside kMinRate to kMaxRate.
bool set_rate(int per_second);

#ifdef TOLVAR_OBSERVE  // the tests' build of the driver (platform/pc/vga.h says more)
namespace test {
void reset();  // driver state as at boot: no handler, default ratio, ranges and rate, available
// Everything queued reaches the handler now, in order, whatever the time and the polls.
void flush();
}  // namespace test
#endif

}  // namespace pc::mouse_driver
