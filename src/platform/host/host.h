#pragma once
// The window behind the graphics modes, as the rest of the platform sees it. Two hosts exist: the
// SDL window (sdl_host.cpp, the only file that knows SDL) and the headless host of the tests
// (headless.h). A host delivers its events through platform/events.h, always on the program's
// thread, from inside poll(), wait_events() or await_input().
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct Settings;

class Host {
public:
    virtual ~Host() = default;

    // The adapter entered a graphics mode (possibly again) / went back to text mode.
    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;

    // Delivers the events that have come, without waiting.
    virtual void poll() = 0;
    // Delivers events while waiting for them until the clock reaches the deadline; returns
    // early once some arrived.
    virtual void wait_events(uint64_t deadline_ns) = 0;
    // The program waits for the user: like wait_events(), but true when the wait is over
    // (something came, or the host decides so; the headless host plays its next step here).
    virtual bool await_input(uint64_t deadline_ns) {
        wait_events(deadline_ns);
        return true;
    }

    // Shows a frame of 0xFFRRGGBB pixels, width x height, row by row.
    virtual void present(const std::vector<uint32_t>& rgb, int width, int height) = 0;
    // Shows a frame of the size presented last in which only the band of rows first_row ...
    // first_row + rows - 1 changed since: a host may take just that band from it.
    virtual void present_rows(const std::vector<uint32_t>& rgb, int width, int height, int first_row, int rows) {
        (void)first_row;
        (void)rows;
        present(rgb, width, height);
    }
    // The window lost its picture (exposed, resized) and wants it again even if the screen did
    // not change.
    virtual bool needs_redraw() const = 0;
    // One refresh of the display: frames are presented no faster. 0: no limit.
    virtual uint64_t refresh_ns() const = 0;
    // The window's title, offered with each frame due (the same text may come again).
    virtual void set_title(const std::string&) {}

    // Makes sure that a window can be had, before the program asks the user anything that only
    // a window can show; where it can't, ends the program as opening it would.
    virtual void check_can_open() {}

    // The in-process test host also types the keys of text mode; the others leave those to
    // standard input.
    virtual bool keys_in_text_mode() const { return false; }

    // The 4:3 stretch (TOLVAR_ASPECT) turned on or off from here on, for a measurement that
    // compares both in one window; the next frame is drawn whole.
    virtual void set_aspect_4_3(bool) {}
};

// Makes host the display of the graphics modes and the source of their events: the adapter's
// mode listener and idle wait are hooked up, the key queue is emptied. nullptr detaches.
void use_host(std::unique_ptr<Host> host);
Host* current_host();

// Ends the program with the window's own line when the current host could not open its window
// (no display, an X server that can't be reached); nothing happens when it can, or without a host.
void check_window_can_open();

// The SDL window, in the window library: only the program and the window tests link it and hand
// it to init() (platform.h). Opening it ends the program with a clear line when no display can
// be had.
std::unique_ptr<Host> make_window_host(const Settings& settings);
// The same with the settings of the environment as it is now (the window's tests).
std::unique_ptr<Host> make_window_host();

// In the window library too. The window draws with SDL's software renderer where OpenGL would
// itself be drawn by the processor (no GPU device, or an X server that offers its clients no
// direct rendering: Xvfb, VNC, a remote display), else with SDL's accelerated one.
// settings.renderer (TOLVAR_RENDERER) "software" or "accelerated" decides instead; anything else
// is said on standard error and the choice made as usual. Told without making a renderer.
bool software_renderer_chosen(const Settings& settings);
bool software_renderer_chosen();  // with the settings of the environment as it is now
// Whether the X server on `display` offers direct rendering (DRI3, DRI2 or NV-GLX), asked on a
// connection of its own.
bool x_server_offers_direct_rendering(const char* display);

// Whether a window manager runs (on X: one that says so on the root window, as those that give
// fullscreen do); true where it can't be told, and on Wayland. x_... asks the X server on
// `display` on a connection of its own.
bool window_manager_present();
bool x_window_manager_present(const char* display);

// Where a screen of width x height is drawn in an output of out_w x out_h pixels: at an integer
// scale (forced_scale when it fits, else the largest that fits), centred. With aspect_4_3 the
// screen is stretched to the 4:3 shape of a CRT: the forced scale's size (scaled_size) when it
// fits, else the largest 4:3 size there is room for. When not even scale 1 fits, the largest
// size that keeps the shape.
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;  // destination rectangle
    double scale_x = 1, scale_y = 1;          // output pixels per screen pixel
};
Placement place(int width, int height, int out_w, int out_h, int forced_scale, bool aspect_4_3);

// The output size of scale s (s >= 1) for a screen of width x height.
void scaled_size(int width, int height, int scale, bool aspect_4_3, int& out_w, int& out_h);

// The largest 4:3 size within out_w x out_h.
void largest_4_3(int out_w, int out_h, int& w, int& h);

// A screen drawn at a scale that is no whole number stays sharp when it is first enlarged by
// whole numbers, pixel by pixel, to the largest size within its placement, and only that is
// stretched the rest of the way, with blending: then only the seams between screen pixels are
// blended, never a pixel's inside. These are the whole-number scales of the first step (>= 1).
void sharp_scales(int width, int height, const Placement& p, int& scale_x, int& scale_y);

// That stretch along one axis, done on the processor as a renderer with blending would do it:
// for each of the `out` output pixels, the screen pixel it starts from and the weight, 0 to 256,
// of the screen pixel after it. The weight is 0 inside a screen pixel, so only seams blend.
struct SharpTap {
    int from = 0;
    uint16_t next_weight = 0;
};
std::vector<SharpTap> sharp_taps(int source, int whole_scale, int out);

}  // namespace host
