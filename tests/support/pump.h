#pragma once
// Lets the window take its events for a while, the way the program's polls do: the window's
// events reach the mouse driver and its reports reach the handler, frames are shown. A test
// loop on kbhit would instead sleep until the next event, which never comes when the test is to
// fail.
#include <algorithm>
#include <cstdint>

#include "platform/host/clock.h"
#include "platform/host/events.h"
#include "platform/host/platform.h"

namespace support {

inline void pump_for(int ms) {
    const uint64_t end = host::clock::now_ns() + uint64_t(ms) * 1'000'000;
    do {
        host::wait_until(std::min(end, host::clock::now_ns() + 2'000'000));
        host::events::service();
    } while (host::clock::now_ns() < end);
}

}  // namespace support
