// What the window's renderer costs, for the one TOLVAR_RENDERER names (software or accelerated):
// the start (mode set to the first frame on the screen, window and renderer made), one frame's
// presentation (the 360 x 480 screen at the desktop's scale), and a key's way from the X server
// to the frame that answers it, sent through the server's test extension as xdotool sends keys.
// Also what telling the renderer apart costs, and the 4:3 stretch's present against the plain
// whole-number scale of the same screen, both in this one window, in alternating blocks of frames
// (paired frame by frame, the ratio's median). Prints one line of figures; tools/renderer_cost.sh
// runs it for both renderers in turn on a private Xvfb.
#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "modex/modex.h"
#include "platform/host/clock.h"
#include "platform/host/host.h"
#include "platform/host/platform.h"
#include "platform/host/settings.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/vga.h"

namespace {

using host::clock::now_ns;

double ms(uint64_t ns) { return double(ns) / 1e6; }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void pause_ms(int n) { host::clock::sleep_until(now_ns() + uint64_t(n) * 1'000'000); }

// Moves a 20 x 30 outline one pixel, as the grab loop's Right key does.
void draw_outline(int x, uint8_t colour) {
    x_line(x, 85, x + 19, 85, colour, 0);
    x_line(x, 85, x, 114, colour, 0);
    x_line(x + 19, 85, x + 19, 114, colour, 0);
    x_line(x, 114, x + 19, 114, colour, 0);
}

// Presents what is due now and says how long that took.
double present_now() {
    uint64_t t = now_ns();
    host::wait_until(t);
    return ms(now_ns() - t);
}

struct FakeKeys {
    using Display = void;
    Display* (*open)(const char*) = nullptr;
    unsigned char (*keycode)(Display*, unsigned long) = nullptr;
    int (*fake)(Display*, unsigned, int, unsigned long) = nullptr;
    int (*flush)(Display*) = nullptr;
    Display* d = nullptr;
    unsigned char right = 0;

    bool start() {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW);
        void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst) return false;
        open = reinterpret_cast<decltype(open)>(dlsym(x11, "XOpenDisplay"));
        keycode = reinterpret_cast<decltype(keycode)>(dlsym(x11, "XKeysymToKeycode"));
        flush = reinterpret_cast<decltype(flush)>(dlsym(x11, "XFlush"));
        fake = reinterpret_cast<decltype(fake)>(dlsym(xtst, "XTestFakeKeyEvent"));
        if (!open || !keycode || !flush || !fake || !(d = open(nullptr))) return false;
        right = keycode(d, 0xFF53);  // XK_Right
        return right != 0;
    }
    void press() {
        fake(d, right, 1, 0);
        fake(d, right, 0, 0);
        flush(d);
    }
};

}  // namespace

int main() {
    const char* renderer = std::getenv("TOLVAR_RENDERER");
    host::init(host::make_window_host);
    host::set_quit_handler([] { std::exit(0); });

    uint64_t t0 = now_ns();
    x_set_mode(8, 360);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 360; x += 4)
            x_rect_fill(x, y, x + 4, y + 1, 0, static_cast<uint8_t>(x + y));
    double start = present_now();
    double start_all = ms(now_ns() - t0);

    // Telling the renderers apart: the whole choice as made here, and the X server's answer alone
    // (asked only where a GPU device exists).
    std::vector<double> choice_us, query_us;
    for (int i = 0; i < 20; ++i) {
        uint64_t t = now_ns();
        host::software_renderer_chosen();
        choice_us.push_back(double(now_ns() - t) / 1e3);
        t = now_ns();
        host::x_server_offers_direct_rendering(std::getenv("DISPLAY"));
        query_us.push_back(double(now_ns() - t) / 1e3);
    }

    pause_ms(100);
    std::vector<double> present;
    double cpu_before = cpu_ms();
    const int frames = 120;
    for (int i = 0; i < frames; ++i) {
        draw_outline(100 + i % 100, 15);
        present.push_back(present_now());
        pause_ms(20);
    }
    double cpu_per_frame = (cpu_ms() - cpu_before) / frames;

    // The 4:3 stretch against the plain whole-number scale of the same screen, in this one window
    // (which takes each one's size), in alternating blocks of frames; a block's first frame,
    // drawn whole after the switch, is not counted.
    std::vector<double> stretched, plain;
    for (int block = 0; block < 16; ++block) {
        const bool four_three = block % 2 == 0;
        host::current_host()->set_aspect_4_3(four_three);
        pause_ms(60);
        draw_outline(150, 7);
        present_now();
        for (int i = 0; i < 15; ++i) {
            const int frame = block * 15 + i;
            draw_outline(100 + frame % 100, static_cast<uint8_t>(16 + frame % 200));  // a change each time
            (four_three ? stretched : plain).push_back(present_now());
            pause_ms(20);
        }
    }
    host::current_host()->set_aspect_4_3(host::read_settings().aspect_4_3);
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(stretched.size(), plain.size()); ++i)
        ratios.push_back(stretched[i] / plain[i]);

    std::vector<double> key_to_frame;
    FakeKeys keys;
    if (keys.start()) {
        for (int i = 0; i < 60; ++i) {
            pause_ms(30);
            uint64_t t = now_ns();
            keys.press();
            while (!kbhit() && now_ns() - t < 2'000'000'000ull) {
            }
            if (!kbhit()) {
                std::fprintf(stderr, "renderer_probe: the key did not reach the window\n");
                break;
            }
            getch();
            getch();
            draw_outline(100 + i % 100, static_cast<uint8_t>(i));
            present_now();
            key_to_frame.push_back(ms(now_ns() - t));
        }
    }

    std::printf(
        "%s: start %.2f ms (mode set to first frame %.2f ms), present median %.3f ms, "
        "CPU per frame %.3f ms, key to frame median %.3f ms, choice median %.1f us, X query median %.1f us, "
        "4:3 present median %.3f ms, plain present median %.3f ms, 4:3/plain median %.2fx\n",
        renderer ? renderer : "chosen", start, start_all, median(present), cpu_per_frame, median(key_to_frame),
        median(choice_us), median(query_us), median(stretched), median(plain), median(ratios));
    x_text_mode();
    return 0;
}
