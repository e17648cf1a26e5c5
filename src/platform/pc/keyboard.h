#pragma once
// The PC keyboard, as the DOS console services offered it.
//
// getch() waits for a key and returns 0..255 without echo: an ordinary key its character code,
// an extended key two results, 0 and then its scan code. kbhit() returns at once, non-zero while
// a key (or the scan code after a 0) is waiting, and consumes nothing.
//
// In graphics mode the keys come from the window; in text mode from standard input (raw, without
// echo, on a terminal; byte by byte otherwise). A wait for a key from an input that has ended ends
// the program in order.
int getch();
int kbhit();

namespace platform::keyboard {
// Forgets what kbhit has seen, with the event loop's state (a new host).
void reset();
}  // namespace platform::keyboard
