#pragma once
// The INT 33h mouse driver, modelled: the program calls int33() with the function in AX, as it
// would call the DOS driver; the window feeds the driver with the host's mouse motion and buttons.
#include <cstdint>

// Called once per event of the mask set with function 0Ch: AX the event flags (bit 0 movement,
// bits 1/2 left pressed/released, bits 3/4 right, bits 5/6 middle), BX the buttons held (bit 0
// left, bit 1 right, bit 2 middle), CX the horizontal and DX the vertical position.
using MouseHandler = void (*)(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);

struct MouseRegs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    MouseHandler handler = nullptr;  // ES:DX for function 0Ch
};

// Functions 0 (reset), 2 (hide cursor), 3 (position and buttons), 4 (set position),
// 7 and 8 (horizontal and vertical range), 0Ch (event handler), 0Fh (mickey ratio).
void int33(MouseRegs& r);

namespace mouse_driver {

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

namespace test {
void reset();  // driver state as at boot: no handler, default ratio and ranges, available
}

}  // namespace mouse_driver
