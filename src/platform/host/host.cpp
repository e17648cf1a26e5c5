// The host of the graphics modes, and where its window puts the screen.
#include "platform/host/host.h"

#include <algorithm>
#include <cmath>

#include "platform/host/events.h"
#include "platform/host/platform.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/vga.h"

namespace host {
namespace {

std::unique_ptr<Host> g_host;

void on_mode_set(bool graphics) { events::mode_changed(graphics); }

}  // namespace

void use_host(std::unique_ptr<Host> host) {
    std::unique_ptr<Host> old = std::move(g_host);
    old.reset();
    g_host = std::move(host);
    events::reset();
    pc::keyboard::reset();
    if (g_host) {
        pc::vga::set_mode_listener(on_mode_set);
        if (pc::vga::screen().graphics) g_host->open();
    } else {
        pc::vga::set_mode_listener(nullptr);
    }
}

Host* current_host() { return g_host.get(); }

void check_window_can_open() {
    if (g_host) g_host->check_can_open();
}

void scaled_size(int width, int height, int scale, bool aspect_4_3, int& out_w, int& out_h) {
    out_w = width * scale;
    out_h = height * scale;
    if (!aspect_4_3) return;
    // The axis that is short of 4:3 is stretched; the other keeps its integer scale.
    if (width * 3 >= height * 4)
        out_h = static_cast<int>(std::lround(out_w * 3.0 / 4.0));
    else
        out_w = static_cast<int>(std::lround(out_h * 4.0 / 3.0));
}

void largest_4_3(int out_w, int out_h, int& w, int& h) {
    w = std::min(out_w, static_cast<int>(out_h * 4L / 3));
    h = static_cast<int>(std::lround(w * 3.0 / 4.0));
    if (h > out_h) {
        h = out_h;
        w = static_cast<int>(out_h * 4L / 3);
    }
}

Placement place(int width, int height, int out_w, int out_h, int forced_scale, bool aspect_4_3) {
    Placement p;
    if (width <= 0 || height <= 0 || out_w <= 0 || out_h <= 0) return p;
    int w = 0, h = 0;
    int scale = out_w / width + 1;
    if (forced_scale > 0 && forced_scale < scale) scale = forced_scale;
    for (; scale >= 1; --scale) {
        scaled_size(width, height, scale, aspect_4_3, w, h);
        if (w <= out_w && h <= out_h) break;
    }
    // The 4:3 screen is scaled by a fraction anyway (sharp_scales): unless a scale was asked
    // for, it takes all the room there is.
    if (aspect_4_3 && !(forced_scale > 0 && scale == forced_scale)) {
        largest_4_3(out_w, out_h, w, h);
        scale = 1;
    }
    if (scale < 1) {
        scaled_size(width, height, 1, aspect_4_3, w, h);
        double f = std::min(double(out_w) / w, double(out_h) / h);
        w = std::max(1, static_cast<int>(w * f));
        h = std::max(1, static_cast<int>(h * f));
    }
    p.width = w;
    p.height = h;
    p.x = (out_w - w) / 2;
    p.y = (out_h - h) / 2;
    p.scale_x = double(w) / width;
    p.scale_y = double(h) / height;
    return p;
}

std::vector<SharpTap> sharp_taps(int source, int whole_scale, int out) {
    std::vector<SharpTap> taps(static_cast<size_t>(std::max(out, 0)));
    if (source <= 0 || whole_scale <= 0 || out <= 0) return taps;
    // The sample point of each output pixel's centre in the whole-number enlargement, between
    // the centres of two of its pixels, as a linear filter samples it.
    const int enlarged = source * whole_scale;
    for (int x = 0; x < out; ++x) {
        const double at = std::max(0.0, (x + 0.5) * enlarged / out - 0.5);
        const int left = std::min(static_cast<int>(at), enlarged - 1);
        const int right = std::min(left + 1, enlarged - 1);
        SharpTap& t = taps[static_cast<size_t>(x)];
        t.from = left / whole_scale;
        if (right / whole_scale != t.from) t.next_weight = static_cast<uint16_t>(std::lround((at - left) * 256));
    }
    return taps;
}

void sharp_scales(int width, int height, const Placement& p, int& scale_x, int& scale_y) {
    scale_x = std::max(1, width > 0 ? p.width / width : 1);
    scale_y = std::max(1, height > 0 ? p.height / height : 1);
}

}  // namespace host
