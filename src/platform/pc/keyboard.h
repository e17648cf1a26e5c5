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
#include <cstdint>

int getch();
int kbhit();

// The codes the program tests. A character code and a scan code can be the same byte: Up is 72
// as 'H' is, Alt+L 38 as '&' is.
constexpr uint8_t KEY_ESC = 27;
constexpr uint8_t SCAN_UP = 72;  // scan codes of the extended keys, delivered after the 0
constexpr uint8_t SCAN_LEFT = 75;
constexpr uint8_t SCAN_RIGHT = 77;
constexpr uint8_t SCAN_DOWN = 80;
constexpr uint8_t SCAN_ALT_UP = 152;
constexpr uint8_t SCAN_ALT_LEFT = 155;
constexpr uint8_t SCAN_ALT_RIGHT = 157;
constexpr uint8_t SCAN_ALT_DOWN = 160;
constexpr uint8_t SCAN_ALT_L = 38;

namespace pc::keyboard {
// Forgets what kbhit has seen, with the event loop's state (a new host).
void reset();
}  // namespace pc::keyboard
