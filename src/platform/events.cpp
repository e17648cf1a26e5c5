#include "platform/events.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/host.h"
#include "platform/mouse_driver.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "platform/vga.h"

namespace platform::events {
namespace {

// The PC's keyboard buffer held 15 keys; ours holds a few more, and drops what does not fit
// rather than letting a flood of repeats lag behind the hand.
constexpr size_t kKeyQueueLimit = 64;
constexpr uint64_t kDefaultFrameNs = 16'666'667;

std::deque<uint8_t> g_keys;
uint64_t g_input = 0;
volatile sig_atomic_t g_signalled = 0;
int g_quit_pipe[2] = {-1, -1};
volatile sig_atomic_t g_quit_notify = -1;  // the pipe's write end, once it is complete
bool g_close = false;
bool g_graphics = false;

bool g_dirty = true;  // the screen changed since the last frame shown
vga::Changes g_changes;  // what changed since then
bool g_presented = false;
uint64_t g_last_present_ns = 0;
std::vector<uint32_t> g_frame;  // the frame shown last
std::vector<uint32_t> g_next_frame;
int g_shown_width = 0, g_shown_height = 0;

// In graphics mode the window is the only source of keys; in text mode standard input is,
// unless the host is the in-process test host.
bool keys_from_host() {
    Host* h = current_host();
    return h && (g_graphics || h->keys_in_text_mode());
}

void act_on_quit() {
    if (g_signalled || g_close) quit();
}

void gather_changes() {
    vga::take_changes(g_changes);
    if (g_changes.any) g_dirty = true;
}

// Renders the rows that were written into the next frame and moves those that differ from the
// frame shown into it; false when none differs. first and count give the band they lie in.
bool update_changed_rows(int width, int height, int& first, int& count) {
    g_next_frame.resize(g_frame.size());
    vga::render(g_next_frame, g_changes.rows);
    int last = -1;
    first = height;
    for (int y = 0; y < height; ++y) {
        if (!g_changes.rows[y]) continue;
        const uint32_t* fresh = g_next_frame.data() + size_t(y) * width;
        uint32_t* shown = g_frame.data() + size_t(y) * width;
        if (std::equal(fresh, fresh + width, shown)) continue;
        std::copy(fresh, fresh + width, shown);
        first = std::min(first, y);
        last = y;
    }
    count = last - first + 1;
    return last >= 0;
}

void present_if_due() {
    Host* h = current_host();
    if (!h || !h->is_open()) return;
    gather_changes();
    if (!g_dirty && !h->needs_redraw()) return;
    uint64_t now = clock::now_ns();
    uint64_t refresh = h->refresh_ns();
    if (g_presented && refresh && now - g_last_present_ns < refresh) return;
    g_dirty = false;
    // The title may change while the picture does not (the same sprite loaded again).
    if (TitleSource title = title_source()) h->set_title(title());
    vga::Screen s = vga::screen();
    bool same_size = g_presented && s.width == g_shown_width && s.height == g_shown_height;
    if (same_size && !g_changes.all && !h->needs_redraw()) {
        // Only video memory was written: the rows that show it are all that can have changed.
        int first, count;
        bool changed = update_changed_rows(s.width, s.height, first, count);
        g_changes.clear();
        if (!changed) return;
        h->present_rows(g_frame, s.width, s.height, first, count);
        g_last_present_ns = now;
        return;
    }
    g_changes.clear();
    vga::render(g_next_frame);
    // A program that redraws the same picture on every pass (the grab loop while a button is
    // held) changes nothing on the screen: such a frame is not shown again.
    bool same = same_size && g_next_frame == g_frame;
    if (same && !h->needs_redraw()) return;
    g_frame.swap(g_next_frame);
    g_shown_width = s.width;
    g_shown_height = s.height;
    h->present(g_frame, s.width, s.height);
    g_presented = true;
    g_last_present_ns = now;
}

// When the next frame is due; never when nothing changed.
uint64_t next_present_ns() {
    Host* h = current_host();
    if (!h || !h->is_open()) return UINT64_MAX;
    gather_changes();
    if (!g_dirty && !h->needs_redraw()) return UINT64_MAX;
    if (!g_presented) return 0;
    return g_last_present_ns + h->refresh_ns();
}

}  // namespace

void key(uint8_t code) {
    ++g_input;
    if (g_keys.size() < kKeyQueueLimit) g_keys.push_back(code);
}

void extended(uint8_t scan) {
    ++g_input;
    if (g_keys.size() + 2 <= kKeyQueueLimit) {
        g_keys.push_back(0);
        g_keys.push_back(scan);
    }
}

void mouse_motion(double dx, double dy) {
    ++g_input;
    mouse_driver::host_motion(dx, dy);
}

void mouse_button(int button, bool down) {
    ++g_input;
    mouse_driver::host_button(button, down);
}

void close_requested() {
    ++g_input;
    g_close = true;
}

void signal_quit() {
    g_signalled = 1;
    terminal::wake();
    if (g_quit_notify >= 0) {
        char c = 1;
        ssize_t ignored = write(g_quit_notify, &c, 1);  // a full pipe is awake already
        (void)ignored;
    }
}

int quit_signal_fd() {
    if (g_quit_pipe[0] < 0) {
        if (pipe(g_quit_pipe) != 0) return g_quit_pipe[0] = g_quit_pipe[1] = -1;
        for (int fd : g_quit_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        g_quit_notify = g_quit_pipe[1];
    }
    return g_quit_pipe[0];
}

bool key_waiting() { return !g_keys.empty(); }

uint8_t take_key() {
    if (g_keys.empty()) return 0;
    uint8_t k = g_keys.front();
    g_keys.pop_front();
    return k;
}

uint64_t input_count() { return g_input; }

uint64_t frame_ns() {
    Host* h = current_host();
    uint64_t r = h ? h->refresh_ns() : 0;
    return r ? r : kDefaultFrameNs;
}

void service() {
    act_on_quit();
    if (Host* h = current_host()) h->poll();
    if (!keys_from_host()) terminal::poll();
    if (mouse_driver::report()) ++g_input;
    present_if_due();
    act_on_quit();
}

void wait_for_input(uint64_t deadline_ns) {
    act_on_quit();
    if (!keys_from_host()) {
        // Text mode: standard input. A wait for a key from an input that has ended would last
        // for ever: the program ends in order instead.
        if (terminal::ended() && g_keys.empty()) quit();
        terminal::wait(deadline_ns);
        act_on_quit();
        if (terminal::ended() && g_keys.empty()) quit();
        return;
    }
    Host* h = current_host();
    uint64_t before = g_input;
    for (;;) {
        present_if_due();
        // A mouse sample ends the wait when its period does; the next poll reports it.
        uint64_t report = mouse_driver::next_report_ns();
        if (report <= clock::now_ns()) return;
        uint64_t until = std::min({deadline_ns, next_present_ns(), report});
        bool over = h->await_input(until);
        present_if_due();
        act_on_quit();
        if (over || g_input != before || clock::now_ns() >= deadline_ns) return;
    }
}

void idle_until(uint64_t deadline_ns) {
    Host* h = current_host();
    if (!h || !h->is_open()) {
        if (h) {
            h->poll();
            present_if_due();
            act_on_quit();
        }
        clock::sleep_until(deadline_ns);
        return;
    }
    for (;;) {
        h->poll();
        present_if_due();
        act_on_quit();
        if (clock::now_ns() >= deadline_ns) return;
        h->wait_events(std::min(deadline_ns, next_present_ns()));
    }
}

void mode_changed(bool graphics) {
    g_graphics = graphics;
    Host* h = current_host();
    if (!h) return;
    if (graphics) {
        h->open();
        g_dirty = true;
        g_presented = false;
    } else {
        h->close();
    }
}

void reset() {
    g_keys.clear();
    g_close = false;
    g_signalled = 0;
    g_graphics = vga::screen().graphics;
    g_dirty = true;
    g_changes.all = true;
    g_presented = false;
}

void quit() {
    g_signalled = 0;
    g_close = false;
    if (QuitHandler handler = quit_handler()) handler();
    exit_program(0);
}

}  // namespace platform::events
