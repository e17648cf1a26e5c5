#pragma once
// Keys of text mode from standard input. On a terminal it is put raw and without echo while keys
// are read from it (Ctrl+C still signals), and restored on every end; the escape sequences of the
// cursor and function keys become their BIOS codes. Any other input gives its bytes as keys, one
// at a time, so that a script answering a menu leaves the rest of its bytes unread.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace host::terminal {

// Sets up the pipe that lets a signal wake a wait on standard input.
void init();
// Async-signal-safe: wakes wait().
void wake();

// Reads what standard input has without waiting, but no more keys than needed: when a key is
// already waiting, nothing is read.
void poll();
// Waits until standard input has a key, has ended, a signal came or the deadline passed.
void wait(uint64_t deadline_ns);
bool ended();

// Back to the settings the terminal had. Async-signal-safe.
void restore();
// Raw again if it was (after a stop and continue).
void resume();

// Turns terminal bytes into BIOS key codes. With complete false, a sequence cut off at the end
// is left for later; returns the number of bytes used.
size_t decode(std::string_view bytes, bool complete, std::vector<uint8_t>& codes);

}  // namespace host::terminal
