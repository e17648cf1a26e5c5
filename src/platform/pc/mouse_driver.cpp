#include "platform/pc/mouse_driver.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/pc/host_services.h"

namespace {

// What reset gives, as a driver does in mode 13h: 640 horizontal units over the 320 pixels,
// 200 lines, the pointer in the middle; 8 mickeys per 8 units across and 16 down.
constexpr int kDefaultXMax = 639;
constexpr int kDefaultYMax = 199;
constexpr int kDefaultRatioX = 8;
constexpr int kDefaultRatioY = 16;
constexpr uint16_t kButtonCount = 3;
// The events of each button, by its number (its bit in the button state).
constexpr uint16_t kPressed[kButtonCount] = {MOUSE_LEFT_PRESSED, MOUSE_RIGHT_PRESSED, MOUSE_MIDDLE_PRESSED};
constexpr uint16_t kReleased[kButtonCount] = {MOUSE_LEFT_RELEASED, MOUSE_RIGHT_RELEASED, MOUSE_MIDDLE_RELEASED};
// Changes not yet reported while the program does not poll (a long save, say). A hand clicks
// a few times a second, so this is never reached in use; past it the newest change, which
// carries the whole button state, takes the place of the one before.
constexpr size_t kChangeLimit = 64;

// One axis: position, range and the mickeys-to-units conversion with its carries.
struct Axis {
    int pos = 0;    // where the hand has taken the mouse
    int shown = 0;  // where the driver last said it is (function 3, the handler)
    int min = 0;
    int max = 0;
    int ratio = 8;           // mickeys per 8 units
    double mickey_part = 0;  // host motion short of a whole mickey
    int eighths_left = 0;    // mickeys × 8 not yet turned into a whole unit

    int clamped(int v) const { return std::clamp(v, min, max); }

    void set_range(int lo, int hi) {
        if (lo > hi) std::swap(lo, hi);
        min = lo;
        max = hi;
        pos = clamped(pos);
        shown = clamped(shown);
    }

    // Function 4 moves the mouse to `to`. Motion the driver has not reported yet was made by the
    // hand all the same: it goes on from there, as the mouse's counts would on a PC.
    int rebased(int v, int to) const { return clamped(to + v - shown); }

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
        pos = clamped(pos + units);
    }
};

// A button change waiting for the program's poll, with where the hand had taken the mouse then.
struct Change {
    uint16_t event;    // its MouseEvent flag
    uint16_t buttons;  // the buttons held after it
    int x, y;
};

struct Driver {
    bool available = false;
    Axis x, y;
    uint16_t held = 0;     // the buttons the hand holds
    uint16_t buttons = 0;  // the buttons the driver last reported
    uint16_t mask = 0;
    MouseHandler handler = nullptr;
    int rate = pc::mouse_driver::kDefaultRate;
    std::deque<Change> changes;
    uint64_t sample_end_ns = UINT64_MAX;  // the end of the period with unreported motion
    bool changed_last_poll = false;

    uint64_t period_ns() const { return 1'000'000'000ull / static_cast<uint64_t>(rate); }
    bool moved() const { return x.pos != x.shown || y.pos != y.shown; }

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
        x.shown = x.pos;
        y.shown = y.pos;
        mask = 0;
        handler = nullptr;
        // Buttons held stay held: the driver reads them from the mouse, not from its settings.
        buttons = held;
        changes.clear();
        sample_end_ns = UINT64_MAX;
        changed_last_poll = false;
    }

    void set_position(int px, int py) {
        px = x.clamped(px);
        py = y.clamped(py);
        for (Change& c : changes) {
            c.x = x.rebased(c.x, px);
            c.y = y.rebased(c.y, py);
        }
        x.pos = x.rebased(x.pos, px);
        y.pos = y.rebased(y.pos, py);
        x.shown = px;
        y.shown = py;
    }

    void set_range(Axis& axis, int lo, int hi) {
        axis.set_range(lo, hi);
        for (Change& c : changes) {
            c.x = x.clamped(c.x);
            c.y = y.clamped(c.y);
        }
    }

    // The first motion of a period opens it; periods run on the mouse's own clock.
    void motion_made() {
        if (sample_end_ns != UINT64_MAX || !moved()) return;
        uint64_t period = period_ns();
        sample_end_ns = (pc::host().wall().now_ns() / period + 1) * period;
    }

    // Tells the handler where the mouse went and what was pressed or released on the way;
    // false when there was nothing to tell.
    bool tell(uint16_t event, int to_x, int to_y, uint16_t now_held) {
        if (to_x != x.shown || to_y != y.shown) event |= MOUSE_MOVED;
        x.shown = to_x;
        y.shown = to_y;
        buttons = now_held;
        // Motion made after a change goes on in the period it started.
        if (!moved())
            sample_end_ns = UINT64_MAX;
        else
            motion_made();
        if (event == 0) return false;
        if (handler != nullptr && (mask & event) != 0)
            handler(static_cast<uint16_t>(event & mask), buttons, static_cast<uint16_t>(x.shown),
                    static_cast<uint16_t>(y.shown));
        return true;
    }

    bool tell_next_change() {
        Change c = changes.front();
        changes.pop_front();
        return tell(c.event, c.x, c.y, c.buttons);
    }

    bool tell_motion() { return tell(0, x.pos, y.pos, buttons); }

    void forget_pending() {
        x.pos = x.shown;
        y.pos = y.shown;
        buttons = held;
        changes.clear();
        sample_end_ns = UINT64_MAX;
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
        case MOUSE_RESET:
            d.reset();
            r.ax = 0xFFFF;
            r.bx = kButtonCount;
            break;
        case MOUSE_HIDE_CURSOR:
            // The driver never draws a cursor of its own, so there is nothing to take off the screen.
            break;
        case MOUSE_GET_POSITION:
            r.bx = d.buttons;
            r.cx = static_cast<uint16_t>(d.x.shown);
            r.dx = static_cast<uint16_t>(d.y.shown);
            break;
        case MOUSE_SET_POSITION: d.set_position(as_signed(r.cx), as_signed(r.dx)); break;
        case MOUSE_SET_X_RANGE: d.set_range(d.x, as_signed(r.cx), as_signed(r.dx)); break;
        case MOUSE_SET_Y_RANGE: d.set_range(d.y, as_signed(r.cx), as_signed(r.dx)); break;
        case MOUSE_SET_HANDLER:
            d.mask = r.cx;
            d.handler = r.handler;
            break;
        case MOUSE_SET_RATIO:
            set_ratio(d.x, r.cx);
            set_ratio(d.y, r.dx);
            break;
        default: break;
    }
}

namespace pc::mouse_driver {

void set_available(bool available) {
    g_driver.available = available;
    if (!available) g_driver.forget_pending();
}

void host_motion(double mickeys_x, double mickeys_y) {
    Driver& d = g_driver;
    if (!d.available || !std::isfinite(mickeys_x) || !std::isfinite(mickeys_y)) return;
    d.x.move(mickeys_x);
    d.y.move(mickeys_y);
    d.motion_made();
}

void host_button(int button, bool down) {
    Driver& d = g_driver;
    if (!d.available || button < 0 || button >= kButtonCount) return;
    uint16_t bit = static_cast<uint16_t>(1u << button);
    if (((d.held & bit) != 0) == down) return;
    d.held = static_cast<uint16_t>(down ? d.held | bit : d.held & ~bit);
    Change c{down ? kPressed[button] : kReleased[button], d.held, d.x.pos, d.y.pos};
    if (d.changes.size() >= kChangeLimit) d.changes.pop_back();
    d.changes.push_back(c);
}

bool report() {
    Driver& d = g_driver;
    bool after_change = d.changed_last_poll;
    d.changed_last_poll = false;
    if (!d.available) return false;
    if (!d.changes.empty()) {
        // Motion made after the change waits for it: it is told with the change or after it.
        if (after_change) return false;
        d.changed_last_poll = true;
        return d.tell_next_change();
    }
    if (pc::host().wall().now_ns() < d.sample_end_ns) return false;
    return d.tell_motion();
}

uint64_t next_report_ns() {
    const Driver& d = g_driver;
    if (!d.available) return UINT64_MAX;
    return d.changes.empty() ? d.sample_end_ns : 0;
}

bool set_rate(int per_second) {
    if (per_second < kMinRate || per_second > kMaxRate) return false;
    g_driver.rate = per_second;
    return true;
}

#ifdef TOLVAR_OBSERVE
namespace test {
void reset() {
    g_driver.held = 0;
    g_driver.reset();
    g_driver.rate = kDefaultRate;
    g_driver.available = true;
}

void flush() {
    Driver& d = g_driver;
    if (!d.available) return;
    while (!d.changes.empty())
        d.tell_next_change();
    d.tell_motion();
    d.changed_last_poll = false;
}
}  // namespace test
#endif

}  // namespace pc::mouse_driver
