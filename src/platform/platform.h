#pragma once
// Start-up and orderly end of the platform services.
#include <cstdint>

namespace platform {

// Called first in main(): the code page 437 console on stdout, the terminal, Ctrl+C, the choice
// of the window host from the environment.
void init();

// The program's own orderly end (text mode back, mouse handler removed, a line break, exit 0).
// The platform calls it when the window is closed, on Ctrl+C, and when standard input has ended
// while the program waits for a key from it. It must not return.
using QuitHandler = void (*)();
void set_quit_handler(QuitHandler handler);

// Services the window (events, frame presentation) until the wall clock reaches the deadline.
void wait_until(uint64_t deadline_ns);

}  // namespace platform
