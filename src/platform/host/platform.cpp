#include "platform/host/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "messages/messages.h"
#include "platform/host/env.h"
#include "platform/host/events.h"
#include "platform/host/exit.h"
#include "platform/host/headless.h"
#include "platform/host/host.h"
#include "platform/host/names.h"
#include "platform/host/settings.h"
#include "platform/host/terminal.h"
#include "platform/pc/console.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/vga.h"

namespace host {
namespace {

bool g_initialised = false;

void shut_down() {
    use_host(nullptr);  // the window closes, the window system lets go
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
    pc::console::stop_waiting_for_output();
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
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
        sigaction(sig, &quit, nullptr);

    struct sigaction fatal {};
    fatal.sa_handler = on_fatal_signal;
    sigemptyset(&fatal.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(sig, &fatal, nullptr);

    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);

    // Output to a closed pipe fails quietly instead of killing the program.
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace

void init(WindowHostMaker make_window) {
    if (g_initialised) return;
    g_initialised = true;
    open_missing_standard_descriptors();
    attach_to_pc();
    // The environment, read here once for everything under the program.
    const Settings settings = read_settings();
    pc::mouse_driver::set_rate(settings.mouse_rate);
    pc::console::install_cp437_stdout();
    terminal::init();
    install_signal_handlers();
    std::atexit(shut_down);

    if (!settings.script.empty()) {
        std::string error;
        std::unique_ptr<Host> host = headless::from_script(settings.script, error);
        if (!host) {
            std::fprintf(stderr, msg::kScriptRefused, shown_name(settings.script).c_str(), error.c_str());
            exit_program(0);
        }
        use_host(std::move(host));
        pc::mouse_driver::set_available(settings.mouse);
    } else if (make_window) {
        use_host(make_window(settings));
    }
}

void wait_until(uint64_t deadline_ns) { events::idle_until(deadline_ns); }

namespace {
QuitHandler g_quit_handler = nullptr;
TitleSource g_title_source = nullptr;
}  // namespace
void set_quit_handler(QuitHandler handler) { g_quit_handler = handler; }
QuitHandler quit_handler() { return g_quit_handler; }
void set_title_source(TitleSource source) { g_title_source = source; }
TitleSource title_source() { return g_title_source; }

}  // namespace host
