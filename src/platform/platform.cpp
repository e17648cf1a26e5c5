#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/events.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/mouse_driver.h"
#include "platform/names.h"
#include "platform/terminal.h"
#include "platform/vga.h"

namespace platform {
namespace {

std::unique_ptr<Host> g_host;
bool g_initialised = false;

void on_mode_set(bool graphics) { events::mode_changed(graphics); }

void shut_down() {
    g_host.reset();  // the window closes, the window system lets go
    terminal::restore();
}

// A closed standard descriptor would be given to the next file the program opens (its wake-up
// pipe, a picture), which would then be read as keys or written over by messages: each closed
// one is opened on /dev/null, so that a closed input reads as an ended one.
void open_missing_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

// ---- Signals ----
// Ctrl+C, Ctrl+\, SIGTERM and SIGHUP only raise a flag (and wake the waits); the program ends in
// order at its next event pumping, and from then on never waits for stdout, so that a blocked
// stdout cannot hold the end up. Should it not get to the pumping (a long computation), a
// repeated signal two seconds later still ends it, with the terminal restored.
volatile sig_atomic_t g_first_signal_s = 0;

void on_quit_signal(int) {
    int saved_errno = errno;  // the interrupted call is still to look at its own
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (g_first_signal_s && now.tv_sec - g_first_signal_s >= 2) {
        terminal::restore();
        _exit(0);
    }
    if (!g_first_signal_s) g_first_signal_s = static_cast<sig_atomic_t>(now.tv_sec ? now.tv_sec : 1);
    console::stop_waiting_for_output();
    events::signal_quit();
    errno = saved_errno;
}

// A crash still gives the terminal back before the default action.
void on_fatal_signal(int sig) {
    terminal::restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Ctrl+Z: the shell gets its terminal as it was, and the raw mode comes back on continue.
void on_stop_signal(int sig) {
    int saved_errno = errno;
    terminal::restore();
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // Continued.
    struct sigaction again {};
    again.sa_handler = on_stop_signal;
    sigemptyset(&again.sa_mask);
    sigaction(sig, &again, nullptr);
    terminal::resume();
    errno = saved_errno;
}

void install_signal_handlers() {
    struct sigaction quit {};
    quit.sa_handler = on_quit_signal;
    sigemptyset(&quit.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaction(sig, &quit, nullptr);

    struct sigaction fatal {};
    fatal.sa_handler = on_fatal_signal;
    sigemptyset(&fatal.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &fatal, nullptr);

    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);

    // Output to a closed pipe fails quietly instead of killing the program.
    signal(SIGPIPE, SIG_IGN);
}

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

void init() {
    if (g_initialised) return;
    g_initialised = true;
    open_missing_standard_descriptors();
    const char* rate = std::getenv("TOLVAR_MOUSE_RATE");
    if (rate && *rate && !mouse_driver::set_rate(rate))
        std::fprintf(stderr, "tolvar: TOLVAR_MOUSE_RATE is not a whole number from 10 to 500; the mouse reports 100 times a second\n");
    console::install_cp437_stdout();
    terminal::init();
    install_signal_handlers();
    std::atexit(shut_down);

    const char* script = std::getenv("TOLVAR_SCRIPT");
    if (script && *script) {
        std::string error;
        std::unique_ptr<Host> host = headless::from_script(script, error);
        if (!host) {
            std::fprintf(stderr, "tolvar: TOLVAR_SCRIPT %s: %s\n", shown_name(script).c_str(), error.c_str());
            std::exit(0);
        }
        use_host(std::move(host));
        mouse_driver::set_available(!env_set("TOLVAR_NOMOUSE"));
    } else {
        use_host(make_window_host());
    }
}

void wait_until(uint64_t deadline_ns) { events::idle_until(deadline_ns); }

void use_host(std::unique_ptr<Host> host) {
    std::unique_ptr<Host> old = std::move(g_host);
    old.reset();
    g_host = std::move(host);
    events::reset();
    if (g_host) {
        vga::set_mode_listener(on_mode_set);
        if (vga::screen().graphics) g_host->open();
    } else {
        vga::set_mode_listener(nullptr);
    }
}

Host* current_host() { return g_host.get(); }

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

}  // namespace platform
