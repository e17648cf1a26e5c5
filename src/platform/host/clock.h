#pragma once
#include <cstdint>

// Two clocks run the program. Wall time is the host's: the frame pacing of the window and every
// wait for the user read it, and its waits sleep. The adapter keeps its own model time for the
// retrace it shows the program: a wait for a retrace edge moves that clock to the edge at once,
// since nothing outside the program can see the beam. Each is injected where it is read, the
// way a test swaps it for a manual one.
namespace platform::clock {

class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds since an arbitrary start.
    virtual uint64_t now_ns() const = 0;
    // Returns once now_ns() >= deadline.
    virtual void sleep_until(uint64_t deadline_ns) = 0;
};

// Real time: a steady clock whose waits sleep the thread.
Clock& real();

// Time that passes only when it is waited for or advanced.
class Manual final : public Clock {
public:
    uint64_t now_ns() const override { return now_; }
    void sleep_until(uint64_t deadline_ns) override {
        if (deadline_ns > now_) now_ = deadline_ns;
    }
    void advance(uint64_t ns) { now_ += ns; }
    void restart() { now_ = 0; }

private:
    uint64_t now_ = 0;
};

// The wall clock: real() unless another is injected (nullptr: real() again).
void set_wall(Clock* clock);
Clock& wall();
// Shorthands for the wall clock.
inline uint64_t now_ns() { return wall().now_ns(); }
inline void sleep_until(uint64_t deadline_ns) { wall().sleep_until(deadline_ns); }

}  // namespace platform::clock
