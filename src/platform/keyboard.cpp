#include "platform/keyboard.h"

#include <cstdint>

#include "platform/events.h"

namespace {

// The program polls kbhit in busy loops, also while it redraws on every pass (a mouse button
// held). A call that finds nothing new since the previous one, when that one found nothing new
// either, sleeps on the window's events until something comes (a key, the mouse, a window
// event, a quit signal; a frame that is due is shown meanwhile). Nothing in those loops changes
// without input, so a pass that could only redraw the same picture is not made: an idle loop
// costs nothing, and an event still ends the sleep at once.
uint64_t g_seen = 0;
bool g_last_was_fresh = true;

}  // namespace

int kbhit() {
    using namespace platform;
    events::service();
    bool fresh = events::input_count() != g_seen;
    if (!events::key_waiting() && !fresh && !g_last_was_fresh) {
        events::wait_for_input(UINT64_MAX);
        fresh = events::input_count() != g_seen;
    }
    g_last_was_fresh = fresh;
    g_seen = events::input_count();
    return events::key_waiting() ? 1 : 0;
}

int getch() {
    using namespace platform;
    for (;;) {
        events::service();
        if (events::key_waiting()) {
            g_seen = events::input_count();
            g_last_was_fresh = true;
            return events::take_key();
        }
        events::wait_for_input(UINT64_MAX);
    }
}
