#pragma once
// Start-up and orderly end of the platform services.
#include <cstdint>
#include <string>

namespace platform {

// Called first in main(): the code page 437 console on stdout, the terminal, Ctrl+C, the choice
// of the window host from the environment.
void init();

// The program's own orderly end (text mode back, mouse handler removed, a line break, exit 0).
// The platform calls it when the window is closed, on Ctrl+C, and when standard input has ended
// while the program waits for a key from it. It must not return.
using QuitHandler = void (*)();
void set_quit_handler(QuitHandler handler);

// Services the window (events, frame presentation) until the clock reaches the deadline; the
// retrace wait of the adapter sleeps through this.
void wait_until(uint64_t deadline_ns);

// The window's title, as the program words it: asked for only when a frame is due, so that it
// follows what the screen shows and costs nothing while nothing changes. nullptr: "Tolvar".
using TitleSource = std::string (*)();
void set_title_source(TitleSource source);

}  // namespace platform
