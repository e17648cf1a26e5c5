#include "platform/host/clock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/host/events.h"

namespace host::clock {
namespace {

class Real final : public Clock {
public:
    uint64_t now_ns() const override {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now() - start_).count());
    }
    void sleep_until(uint64_t deadline_ns) override {
        uint64_t now = now_ns();
        if (deadline_ns <= now) return;
        // A wait for ever (UINT64_MAX) must not wrap to a negative duration, which returns at once
        // and turns the caller's wait into a busy loop: the gap is held to the longest sleep there is.
        uint64_t gap = std::min<uint64_t>(deadline_ns - now, INT64_MAX);
        std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<int64_t>(gap)));
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

Clock* g_wall = nullptr;

}  // namespace

Clock& real() {
    static Real clock;
    return clock;
}

void set_wall(Clock* clock) {
    g_wall = clock;
    attach_to_pc();  // so that the PC reads this clock too
}
Clock& wall() { return g_wall ? *g_wall : real(); }

}  // namespace host::clock
