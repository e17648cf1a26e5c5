#pragma once
// The DOS text console. Text goes out with the C library's printf on stdout; the console shows
// code page 437, so stdout is translated to UTF-8 on its way out (0xF3 appears as "≤").
#include <string>
#include <string_view>

// Clears a terminal and homes the cursor; writes nothing when stdout is not a terminal.
void clrscr();

namespace pc::console {

// Replaces stdout by a stream that translates code page 437 to UTF-8 and writes to file
// descriptor 1: line-buffered on a terminal, fully buffered otherwise, flushed at exit. The
// names of shown() (platform/names.h) pass it unchanged.
void install_cp437_stdout();

// The translation itself: bytes below 0x80 pass unchanged.
std::string cp437_to_utf8(std::string_view bytes);

// Async-signal-safe. The program is ending: from now on stdout is never waited for, and what
// it cannot take at once is dropped.
void stop_waiting_for_output();

}  // namespace pc::console
