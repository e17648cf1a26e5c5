#pragma once
// The program's one event loop, run on the program's own thread, from inside kbhit, getch and the
// adapter's idle waits (there is no thread of its own): the keys waiting for getch, the mouse fed
// to the driver, frame presentation, and the orderly end on a window close or a signal.
#include <cstdint>

#include "platform/pc/host_services.h"

namespace host::events {

// ---- Delivered by the hosts and by standard input ----
void key(uint8_t code);                    // an ordinary key
void extended(uint8_t scan);               // 0, then the scan code
void mouse_motion(double dx, double dy);   // in screen pixels (mickeys)
void mouse_button(int button, bool down);  // 0 left, 1 right, 2 middle
void close_requested();                    // the window's close button

// Async-signal-safe: Ctrl+C, Ctrl+\, SIGTERM, SIGHUP. Acted on by the next event pumping.
void signal_quit();
// Becomes readable at each signal_quit(), for a wait that a signal cannot interrupt (the
// window's, in SDL): a thread can watch it and wake that wait. Made at the first call; -1 when
// no descriptor could be had.
int quit_signal_fd();

// ---- What the PC asks for, through its host services (attach_to_pc) ----
bool key_waiting();
uint8_t take_key();
uint64_t input_count();  // grows with every key and mouse event
// Delivers what has come (window events; standard input in text mode, without waiting),
// presents a due frame, and ends the program in order when it was asked to.
void service();
// The program waits for the user: returns when input came or the deadline passed (the
// headless host plays one step). Ends the program when standard input has ended.
void wait_for_input(uint64_t deadline_ns);

// One refresh of the display.
uint64_t frame_ns();

// Services the window until the wall clock reaches the deadline.
void idle_until(uint64_t deadline_ns);

// Graphics mode set / text mode back: the host opens or closes.
void mode_changed(bool graphics);

// Starts afresh for a new host: no key waiting, the input count at 0, no frame shown, no quit
// asked for.
void reset();

// Calls the program's quit handler (or exits with 0 if it returns or there is none).
[[noreturn]] void quit();

}  // namespace host::events

namespace host {
// Hands the PC the event loop above, the wall clock and the marking of shown names as its host
// services. Done by every start of the host (init, use_host, a new wall clock) and at load; once
// is enough, more is harmless.
void attach_to_pc();
}  // namespace host
