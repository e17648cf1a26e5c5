// A program that does nothing but wait for a key with the window open, the way the grabber
// waits for the user: mode 13h, a picture, then a busy loop on kbhit. tools/idle_cpu.sh measures
// what that wait costs. Esc (or closing the window) ends it; with --spin it also redraws on every
// pass, as the grab loop does while a mouse button is held (the same picture again); with
// --animate it changes a pixel on every pass.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/host.h"
#include "platform/host/platform.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/vga.h"

int main(int argc, char** argv) {
    bool spin = argc > 1 && std::strcmp(argv[1], "--spin") == 0;
    bool animate = argc > 1 && std::strcmp(argv[1], "--animate") == 0;
    host::init(host::make_window_host);
    host::set_quit_handler([] {
        BiosRegs r;
        r.ax = 0x0003;
        int10(r);
        std::printf("\n");
        std::exit(0);
    });
    BiosRegs r;
    r.ax = 0x0013;
    int10(r);
    for (uint16_t i = 0; i < 64000; ++i)
        video_write(i, static_cast<uint8_t>(i % 320 + i / 320));
    uint8_t colour = 0;
    for (;;) {
        while (!kbhit()) {
            if (spin) video_write(0, colour);
            if (animate) video_write(0, ++colour);
        }
        if (getch() == 27) break;
    }
    r.ax = 0x0003;
    int10(r);
    return 0;
}
