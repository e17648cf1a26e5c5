#pragma once
#include <cstdint>

// The one clock of the program: the retrace bit, the frame pacing and every idle wait read it.
// Tests switch it to a manual clock that only moves when they (or a wait) move it, so that no
// test waits on real time.
namespace platform::clock {

// Nanoseconds since an arbitrary start.
uint64_t now_ns();

// Blocks the thread until now_ns() >= deadline. On the manual clock this just sets the time.
void sleep_until(uint64_t deadline_ns);

namespace test {
void use_manual(bool manual);   // starts the manual clock at 0
void advance(uint64_t ns);      // manual clock only
bool manual();
}  // namespace test

}  // namespace platform::clock
