#pragma once
// One manual clock put in as both the wall clock and the adapter's clock, so that a test or a
// benchmark sees a single time that only its waits and its own advances move. Header only: the
// benchmarks use it too.
#include <cstdint>

#include "platform/host/clock.h"
#include "platform/pc/vga.h"

namespace support {

inline pc::ManualClock& manual_clock() {
    static pc::ManualClock clock;
    return clock;
}

// The manual clock, started again at 0, as both clocks.
inline void use_manual_clock() {
    manual_clock().restart();
    host::clock::set_wall(&manual_clock());
    pc::vga::set_clock(&manual_clock());
}

inline void advance_clock(uint64_t ns) { manual_clock().advance(ns); }

// The real wall clock and the adapter's own clock again.
inline void use_real_clocks() {
    host::clock::set_wall(nullptr);
    pc::vga::set_clock(nullptr);
}

}  // namespace support
