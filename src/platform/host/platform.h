#pragma once
// Start-up and orderly end of the platform services.
#include <cstdint>
#include <memory>
#include <string>

namespace host {

class Host;
struct Settings;

// Makes the window of the graphics modes from the settings: make_window_host() of host.h, which lives in a library
// of its own (the one that links SDL), so the program hands it in.
using WindowHostMaker = std::unique_ptr<Host> (*)(const Settings& settings);

// Called first in main(): the code page 437 console on stdout, the terminal, Ctrl+C, the choice
// of the window host from the environment (the test host of TOLVAR_SCRIPT, else the window that
// make_window makes; with nullptr, programs that never leave text mode have no window at all).
void init(WindowHostMaker make_window);

// The program's own orderly end (text mode back, mouse handler removed, a line break, exit 0).
// The platform calls it when the window is closed, on Ctrl+C, and when standard input has ended
// while the program waits for a key from it. It must not return.
using QuitHandler = void (*)();
void set_quit_handler(QuitHandler handler);
QuitHandler quit_handler();  // the one set last (nullptr: none), for the event loop that calls it

// Services the window (events, frame presentation) until the wall clock reaches the deadline.
void wait_until(uint64_t deadline_ns);

// The window's title, as the program words it: asked for only when a frame is due, so that it
// follows what the screen shows and costs nothing while nothing changes. nullptr: "Tolvar".
using TitleSource = std::string (*)();
void set_title_source(TitleSource source);
TitleSource title_source();  // the one set last (nullptr: none), for the event loop that asks it

}  // namespace host
