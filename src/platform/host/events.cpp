#include "platform/host/events.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/exit.h"
#include "platform/host/host.h"
#include "platform/host/names.h"
#include "platform/host/platform.h"
#include "platform/host/terminal.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/vga.h"

namespace host::events {
namespace {

// The PC's keyboard buffer held 15 keys; ours holds a few more, and drops what does not fit
// rather than letting a flood of repeats lag behind the hand.
constexpr size_t kKeyQueueLimit = 64;
constexpr uint64_t kDefaultFrameNs = 16'666'667;

// What the loop knows of the input and the screen shown; all of it starts afresh with a new host.
struct Loop {
    std::deque<uint8_t> keys;
    uint64_t input = 0;  // keys and mouse events delivered
    bool close = false;
    bool graphics = false;

    bool dirty = true;         // the screen changed since the last frame shown
    pc::vga::Changes changes;  // what changed since then
    bool presented = false;
    uint64_t last_present_ns = 0;
    std::vector<uint32_t> frame;  // the frame shown last
    std::vector<uint32_t> next_frame;
    int shown_width = 0, shown_height = 0;

    void reset() {
        *this = Loop{};
        graphics = pc::vga::screen().graphics;
    }
};

Loop g_loop;

// Touched by the signal handler: flags and a descriptor, nothing else.
struct QuitSignal {
    volatile sig_atomic_t raised = 0;
    int pipe[2] = {-1, -1};
    volatile sig_atomic_t notify = -1;  // the pipe's write end, once it is complete
};

QuitSignal g_quit;

// In graphics mode the window is the only source of keys; in text mode standard input is,
// unless the host is the in-process test host.
bool keys_from_host() {
    Host* h = current_host();
    return h && (g_loop.graphics || h->keys_in_text_mode());
}

void act_on_quit() {
    if (g_quit.raised || g_loop.close) quit();
}

void gather_changes() {
    pc::vga::take_changes(g_loop.changes);
    if (g_loop.changes.any) g_loop.dirty = true;
}

// Renders the rows that were written into the next frame and moves those that differ from the
// frame shown into it; false when none differs. first and count give the band they lie in.
bool update_changed_rows(int width, int height, int& first, int& count) {
    g_loop.next_frame.resize(g_loop.frame.size());
    pc::vga::render(g_loop.next_frame, g_loop.changes.rows);
    int last = -1;
    first = height;
    for (int y = 0; y < height; ++y) {
        if (!g_loop.changes.rows[y]) continue;
        const uint32_t* fresh = g_loop.next_frame.data() + size_t(y) * width;
        uint32_t* shown = g_loop.frame.data() + size_t(y) * width;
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
    if (!g_loop.dirty && !h->needs_redraw()) return;
    uint64_t now = clock::now_ns();
    uint64_t refresh = h->refresh_ns();
    if (g_loop.presented && refresh && now - g_loop.last_present_ns < refresh) return;
    g_loop.dirty = false;
    // The title may change while the picture does not (the same sprite loaded again).
    if (TitleSource title = title_source()) h->set_title(title());
    pc::vga::Screen s = pc::vga::screen();
    bool same_size = g_loop.presented && s.width == g_loop.shown_width && s.height == g_loop.shown_height;
    if (same_size && !g_loop.changes.all && !h->needs_redraw()) {
        // Only video memory was written: the rows that show it are all that can have changed.
        int first, count;
        bool changed = update_changed_rows(s.width, s.height, first, count);
        g_loop.changes.clear();
        if (!changed) return;
        h->present_rows(g_loop.frame, s.width, s.height, first, count);
        g_loop.last_present_ns = now;
        return;
    }
    g_loop.changes.clear();
    pc::vga::render(g_loop.next_frame);
    // A program that redraws the same picture on every pass (the grab loop while a button is
    // held) changes nothing on the screen: such a frame is not shown again.
    bool same = same_size && g_loop.next_frame == g_loop.frame;
    if (same && !h->needs_redraw()) return;
    g_loop.frame.swap(g_loop.next_frame);
    g_loop.shown_width = s.width;
    g_loop.shown_height = s.height;
    h->present(g_loop.frame, s.width, s.height);
    g_loop.presented = true;
    g_loop.last_present_ns = now;
}

// When the next frame is due; never when nothing changed.
uint64_t next_present_ns() {
    Host* h = current_host();
    if (!h || !h->is_open()) return UINT64_MAX;
    gather_changes();
    if (!g_loop.dirty && !h->needs_redraw()) return UINT64_MAX;
    if (!g_loop.presented) return 0;
    return g_loop.last_present_ns + h->refresh_ns();
}

}  // namespace

void key(uint8_t code) {
    ++g_loop.input;
    if (g_loop.keys.size() < kKeyQueueLimit) g_loop.keys.push_back(code);
}

void extended(uint8_t scan) {
    ++g_loop.input;
    if (g_loop.keys.size() + 2 <= kKeyQueueLimit) {
        g_loop.keys.push_back(0);
        g_loop.keys.push_back(scan);
    }
}

void mouse_motion(double dx, double dy) {
    ++g_loop.input;
    pc::mouse_driver::host_motion(dx, dy);
}

void mouse_button(int button, bool down) {
    ++g_loop.input;
    pc::mouse_driver::host_button(button, down);
}

void close_requested() {
    ++g_loop.input;
    g_loop.close = true;
}

void signal_quit() {
    g_quit.raised = 1;
    terminal::wake();
    if (g_quit.notify >= 0) {
        char c = 1;
        ssize_t ignored = write(g_quit.notify, &c, 1);  // a full pipe is awake already
        (void)ignored;
    }
}

int quit_signal_fd() {
    if (g_quit.pipe[0] < 0) {
        if (pipe2(g_quit.pipe, O_NONBLOCK | O_CLOEXEC) != 0) return g_quit.pipe[0] = g_quit.pipe[1] = -1;
        g_quit.notify = g_quit.pipe[1];
    }
    return g_quit.pipe[0];
}

bool key_waiting() { return !g_loop.keys.empty(); }

uint8_t take_key() {
    if (g_loop.keys.empty()) return 0;
    uint8_t k = g_loop.keys.front();
    g_loop.keys.pop_front();
    return k;
}

uint64_t input_count() { return g_loop.input; }

uint64_t frame_ns() {
    Host* h = current_host();
    uint64_t r = h ? h->refresh_ns() : 0;
    return r ? r : kDefaultFrameNs;
}

void service() {
    act_on_quit();
    if (Host* h = current_host()) h->poll();
    if (!keys_from_host()) terminal::poll();
    if (pc::mouse_driver::report()) ++g_loop.input;
    present_if_due();
    act_on_quit();
}

void wait_for_input(uint64_t deadline_ns) {
    act_on_quit();
    if (!keys_from_host()) {
        // Text mode: standard input. A wait for a key from an input that has ended would last
        // for ever: the program ends in order instead.
        if (terminal::ended() && g_loop.keys.empty()) quit();
        terminal::wait(deadline_ns);
        act_on_quit();
        if (terminal::ended() && g_loop.keys.empty()) quit();
        return;
    }
    Host* h = current_host();
    uint64_t before = g_loop.input;
    for (;;) {
        present_if_due();
        // A mouse sample ends the wait when its period does; the next poll reports it.
        uint64_t report = pc::mouse_driver::next_report_ns();
        if (report <= clock::now_ns()) return;
        uint64_t until = std::min({deadline_ns, next_present_ns(), report});
        bool over = h->await_input(until);
        present_if_due();
        act_on_quit();
        if (over || g_loop.input != before || clock::now_ns() >= deadline_ns) return;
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
    g_loop.graphics = graphics;
    Host* h = current_host();
    if (!h) return;
    if (graphics) {
        h->open();
        g_loop.dirty = true;
        g_loop.presented = false;
    } else {
        h->close();
    }
}

void reset() {
    attach_to_pc();
    g_loop.reset();
    g_quit.raised = 0;
}

void quit() {
    g_quit.raised = 0;
    g_loop.close = false;
    if (QuitHandler handler = quit_handler()) handler();
    exit_program(0);
}

}  // namespace host::events

namespace host {
namespace {

class PcServices final : public pc::HostServices {
public:
    bool key_waiting() override { return events::key_waiting(); }
    uint8_t take_key() override { return events::take_key(); }
    uint64_t input_count() override { return events::input_count(); }
    void service() override { events::service(); }
    void wait_for_input(uint64_t deadline_ns) override { events::wait_for_input(deadline_ns); }
    pc::Clock& wall() override { return clock::wall(); }
    void mark_shown_names() override { host::mark_shown_names(); }
};

PcServices g_pc_services;
// A program that links the host has it under its PC from the start.
[[maybe_unused]] const bool g_attached_at_load = (attach_to_pc(), true);

}  // namespace

void attach_to_pc() { pc::attach_host(&g_pc_services); }

}  // namespace host
