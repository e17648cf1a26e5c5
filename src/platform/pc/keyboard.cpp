#include "platform/pc/keyboard.h"

#include <cstdint>

#include "platform/pc/host_services.h"

namespace {

// The program polls kbhit in busy loops, also while it redraws on every pass (a mouse button
// held). A call that finds nothing new since the previous one, when that one found nothing new
// either, sleeps on the window's events until something comes (a key, the mouse, a window
// event, a quit signal; a frame that is due is shown meanwhile). Nothing in those loops changes
// without input, so a pass that could only redraw the same picture is not made: an idle loop
// costs nothing, and an event still ends the sleep at once.
struct Polling {
    uint64_t seen = 0;  // the event loop's input count at the last look
    bool last_was_fresh = true;

    void reset() { *this = Polling{}; }
};

Polling g_polling;

}  // namespace

int kbhit() {
    pc::HostServices& host = pc::host();
    Polling& p = g_polling;
    host.service();
    bool fresh = host.input_count() != p.seen;
    if (!host.key_waiting() && !fresh && !p.last_was_fresh) {
        host.wait_for_input(UINT64_MAX);
        fresh = host.input_count() != p.seen;
    }
    p.last_was_fresh = fresh;
    p.seen = host.input_count();
    return host.key_waiting() ? 1 : 0;
}

int getch() {
    pc::HostServices& host = pc::host();
    Polling& p = g_polling;
    for (;;) {
        host.service();
        if (host.key_waiting()) {
            p.seen = host.input_count();
            p.last_was_fresh = true;
            return host.take_key();
        }
        host.wait_for_input(UINT64_MAX);
    }
}

namespace pc::keyboard {
void reset() { g_polling.reset(); }
}  // namespace pc::keyboard
