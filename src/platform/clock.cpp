/*
 * Gives the time and the waits from one of two sources, the steady clock or a counter that tests
 * move. A wait on the counter moves it to the deadline and returns at once.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform::clock {
namespace {
bool g_manual = false;
uint64_t g_manual_now = 0;

uint64_t real_now() {
    using namespace std::chrono;
    // Set on the first call, so real time counts from near 0.
    static const auto start = steady_clock::now();
    return static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now() - start).count());
}
}  // namespace

uint64_t now_ns() { return g_manual ? g_manual_now : real_now(); }

void sleep_until(uint64_t deadline_ns) {
    if (g_manual) {
        // A deadline already past must not turn the counter back.
        if (deadline_ns > g_manual_now) g_manual_now = deadline_ns;
        return;
    }
    uint64_t now = real_now();
    if (deadline_ns > now) std::this_thread::sleep_for(std::chrono::nanoseconds(deadline_ns - now));
}

namespace test {
void use_manual(bool manual) {
    g_manual = manual;
    g_manual_now = 0;
}
void advance(uint64_t ns) { g_manual_now += ns; }
bool manual() { return g_manual; }
}  // namespace test

}  // namespace platform::clock
