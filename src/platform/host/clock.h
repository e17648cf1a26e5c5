#pragma once
// The host's wall clock, which the PC reads through its host services (platform/pc/host_services.h
// says what the two clocks of the program are).
#include <cstdint>

#include "platform/pc/host_services.h"

namespace host::clock {

using Clock = pc::Clock;
using Manual = pc::ManualClock;

// Real time: a steady clock whose waits sleep the thread.
Clock& real();

// The wall clock: real() unless another is injected (nullptr: real() again).
void set_wall(Clock* clock);
Clock& wall();
// Shorthands for the wall clock.
inline uint64_t now_ns() { return wall().now_ns(); }
inline void sleep_until(uint64_t deadline_ns) { wall().sleep_until(deadline_ns); }

}  // namespace host::clock
