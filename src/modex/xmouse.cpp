// The mouse: a handler attached to the driver keeps position and buttons in three globals that the
// program polls. The driver counts twice as many horizontal steps as there are pixels, so every
// horizontal value going to it is doubled and every one coming back halved.
#include "modex/xmouse.h"

#include "modex/modex.h"
#include "platform/pc/mouse_driver.h"

uint16_t MouseInstalled = 0;
uint16_t MouseButtonStatus = 0;
uint16_t MouseX = 0;
uint16_t MouseY = 0;
uint8_t inhandler = 0;

uint16_t x_mouse_init() {
    MouseRegs r;
    r.ax = MOUSE_RESET;
    int33(r);
    if (r.ax == 0) return 0;

    r = MouseRegs{};
    r.ax = MOUSE_HIDE_CURSOR;  // hide the driver's cursor: the grab rectangle is the pointer
    int33(r);

    MouseInstalled = 1;

    r = MouseRegs{};
    r.ax = MOUSE_SET_X_RANGE;
    r.cx = 0;
    r.dx = static_cast<uint16_t>(ScrnPhysicalPixelWidth * 2);
    int33(r);

    r = MouseRegs{};
    r.ax = MOUSE_SET_Y_RANGE;
    r.cx = 0;
    r.dx = ScrnPhysicalHeight;
    int33(r);

    r = MouseRegs{};
    r.ax = MOUSE_SET_RATIO;  // mickeys per 8 units: one pixel per mickey both ways
    r.cx = 4;
    r.dx = 8;
    int33(r);

    r = MouseRegs{};
    r.ax = MOUSE_GET_POSITION;
    int33(r);
    MouseY = r.dx;
    MouseX = static_cast<uint16_t>(r.cx >> 1);

    r = MouseRegs{};
    r.ax = MOUSE_SET_HANDLER;
    // Middle-button changes raise no event; the middle bit still comes with the others.
    r.cx = MOUSE_MOVED | MOUSE_LEFT_PRESSED | MOUSE_LEFT_RELEASED | MOUSE_RIGHT_PRESSED | MOUSE_RIGHT_RELEASED;
    r.handler = mouse_handler;
    int33(r);

    return 1;
}

void mouse_handler(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    // Set while x_position_mouse talks to the driver too: an event then would overwrite the
    // position just set, so it is dropped and the next one brings the current state.
    if (inhandler == 1) return;
    inhandler = 1;
    MouseButtonStatus = bx;
    if (ax & MOUSE_MOVED) {
        MouseX = static_cast<uint16_t>(cx >> 1);
        MouseY = dx;
    }
    inhandler = 0;
}

void x_mouse_window(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
    MouseRegs r;
    r.ax = MOUSE_SET_X_RANGE;
    r.cx = static_cast<uint16_t>(x0 * 2);
    r.dx = static_cast<uint16_t>(x1 * 2);
    int33(r);

    r = MouseRegs{};
    r.ax = MOUSE_SET_Y_RANGE;
    r.cx = y0;
    r.dx = y1;
    int33(r);
}

void x_position_mouse(uint16_t X, uint16_t Y) {
    // First the wait for a handler still running. The driver calls the handler only from the
    // program's own polls, on this thread, and every call has returned before this one starts:
    // inhandler is 0 here, always. A loop on it could never end if it were not, since nothing
    // else runs to clear it, so the wait is that fact and no loop.
    MouseX = X;
    MouseY = Y;
    inhandler = 1;
    MouseRegs r;
    r.ax = MOUSE_SET_POSITION;
    r.cx = static_cast<uint16_t>(X * 2);
    r.dx = Y;
    int33(r);
    inhandler = 0;
}

void x_mouse_remove() {
    if (MouseInstalled != 1) return;
    MouseRegs r;
    r.ax = MOUSE_SET_HANDLER;
    r.cx = 0;  // no events: the driver calls the handler no more
    r.handler = mouse_handler;
    int33(r);
    MouseInstalled = 0;
}
