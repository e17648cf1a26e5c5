#include "platform/mouse_driver.h"

#include <algorithm>
#include <cmath>

namespace {

// What reset gives, as a driver does in mode 13h: 640 horizontal units over the 320 pixels,
// 200 lines, the pointer in the middle; 8 mickeys per 8 units across and 16 down.
constexpr int kDefaultXMax = 639;
constexpr int kDefaultYMax = 199;
constexpr int kDefaultRatioX = 8;
constexpr int kDefaultRatioY = 16;
constexpr uint16_t kButtonCount = 3;

// One axis: position, range and the mickeys-to-units conversion with its carries.
struct Axis {
    int pos = 0;
    int min = 0;
    int max = 0;
    int ratio = 8;            // mickeys per 8 units
    double mickey_part = 0;   // host motion short of a whole mickey
    int eighths_left = 0;     // mickeys × 8 not yet turned into a whole unit

    void clamp() { pos = std::clamp(pos, min, max); }

    void set_range(int lo, int hi) {
        if (lo > hi) std::swap(lo, hi);
        min = lo;
        max = hi;
        clamp();
    }

    // A real mouse counts whole mickeys; a host whose pixels are finer than a mickey hands over
    // fractions, which wait here until they make one. Whole mickeys then become units by the ratio,
    // the remainder kept for the next motion, so that slow motion is not lost and motion back and
    // forth returns to where it started.
    void move(double mickeys) {
        mickey_part += mickeys;
        double whole = std::trunc(mickey_part);
        // Sums of thirds and the like land a hair short of the integer they stand for.
        double nearest = std::round(mickey_part);
        if (std::fabs(mickey_part - nearest) < 1e-9) whole = nearest;
        mickey_part -= whole;
        if (whole == 0) return;
        // A single call of absurd size is bounded so that the arithmetic stays in range; the range
        // clamps the position anyway.
        whole = std::clamp(whole, -1e6, 1e6);
        int total = static_cast<int>(whole) * 8 + eighths_left;
        int units = total / ratio;
        eighths_left = total - units * ratio;
        pos += units;
        clamp();
    }
};

struct Driver {
    bool available = false;
    Axis x, y;
    uint16_t buttons = 0;
    uint16_t mask = 0;
    MouseHandler handler = nullptr;

    void reset() {
        x = Axis{};
        y = Axis{};
        x.min = 0;
        x.max = kDefaultXMax;
        x.pos = (kDefaultXMax + 1) / 2;
        x.ratio = kDefaultRatioX;
        y.min = 0;
        y.max = kDefaultYMax;
        y.pos = (kDefaultYMax + 1) / 2;
        y.ratio = kDefaultRatioY;
        mask = 0;
        handler = nullptr;
        // Buttons held stay held: the driver reads them from the mouse, not from its settings.
    }

    void raise(uint16_t event) const {
        if (handler != nullptr && (mask & event) != 0)
            handler(event, buttons, static_cast<uint16_t>(x.pos), static_cast<uint16_t>(y.pos));
    }
};

Driver g_driver = [] {
    Driver d;
    d.reset();
    return d;
}();

// Ranges and positions are signed words to the driver.
int as_signed(uint16_t v) { return static_cast<int16_t>(v); }

// The ratio is a count of mickeys: zero or a negative count would mean no speed at all or a
// division by zero, so such a call keeps the ratio in force.
void set_ratio(Axis& axis, uint16_t v) {
    if (as_signed(v) >= 1) axis.ratio = as_signed(v);
}

}  // namespace

void int33(MouseRegs& r) {
    Driver& d = g_driver;
    // Without a driver the interrupt vector leads nowhere and the registers come back as they went.
    if (!d.available) return;
    switch (r.ax) {
    case 0x00:
        d.reset();
        r.ax = 0xFFFF;
        r.bx = kButtonCount;
        break;
    case 0x02:
        // The driver never draws a cursor of its own, so there is nothing to take off the screen.
        break;
    case 0x03:
        r.bx = d.buttons;
        r.cx = static_cast<uint16_t>(d.x.pos);
        r.dx = static_cast<uint16_t>(d.y.pos);
        break;
    case 0x04:
        d.x.pos = as_signed(r.cx);
        d.y.pos = as_signed(r.dx);
        d.x.clamp();
        d.y.clamp();
        break;
    case 0x07:
        d.x.set_range(as_signed(r.cx), as_signed(r.dx));
        break;
    case 0x08:
        d.y.set_range(as_signed(r.cx), as_signed(r.dx));
        break;
    case 0x0C:
        d.mask = r.cx;
        d.handler = r.handler;
        break;
    case 0x0F:
        set_ratio(d.x, r.cx);
        set_ratio(d.y, r.dx);
        break;
    default:
        break;
    }
}

namespace mouse_driver {

void set_available(bool available) { g_driver.available = available; }

void host_motion(double mickeys_x, double mickeys_y) {
    Driver& d = g_driver;
    if (!d.available || !std::isfinite(mickeys_x) || !std::isfinite(mickeys_y)) return;
    int old_x = d.x.pos, old_y = d.y.pos;
    d.x.move(mickeys_x);
    d.y.move(mickeys_y);
    if (d.x.pos != old_x || d.y.pos != old_y) d.raise(0x01);
}

void host_button(int button, bool down) {
    Driver& d = g_driver;
    if (!d.available || button < 0 || button >= kButtonCount) return;
    uint16_t bit = static_cast<uint16_t>(1u << button);
    if (((d.buttons & bit) != 0) == down) return;
    d.buttons = static_cast<uint16_t>(down ? d.buttons | bit : d.buttons & ~bit);
    // Pressed and released sit side by side for each button: bits 1/2 left, 3/4 right, 5/6 middle.
    d.raise(static_cast<uint16_t>(1u << (1 + 2 * button + (down ? 0 : 1))));
}

namespace test {
void reset() {
    g_driver.reset();
    g_driver.buttons = 0;
    g_driver.available = true;
}
}  // namespace test

}  // namespace mouse_driver
