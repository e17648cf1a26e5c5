#pragma once
// What the modelled PC takes from the Linux host under it, and all of it: no source of
// platform/pc/ includes a header of platform/host/, and the PC links without the host. The host
// attaches its services when it starts (host::attach_to_pc); until then the PC runs bare, with no
// keys and a clock that stands still.
#include <cstdint>

namespace pc {

// Two clocks run the program. Wall time is the host's: the frame pacing of the window, every wait
// for the user and the mouse's sample periods read it, and its waits sleep. The adapter keeps its
// own model time for the retrace it shows the program: a wait for a retrace edge moves that clock
// to the edge at once, since nothing outside the program can see the beam. Each is injected where
// it is read, the way a test swaps it for a manual one.
class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds since an arbitrary start.
    virtual uint64_t now_ns() const = 0;
    // Returns once now_ns() >= deadline.
    virtual void sleep_until(uint64_t deadline_ns) = 0;
};

// Time that passes only when it is waited for or advanced.
class ManualClock final : public Clock {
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

class HostServices {
public:
    virtual ~HostServices() = default;

    // ---- The keyboard waits in the host's event loop ----
    virtual bool key_waiting() = 0;
    virtual uint8_t take_key() = 0;
    virtual uint64_t input_count() = 0;  // grows with every key and mouse event
    // Delivers what has come (window events; standard input in text mode, without waiting),
    // presents a due frame, and ends the program in order when it was asked to.
    virtual void service() = 0;
    // The program waits for the user: returns when input came or the deadline passed (the
    // headless host plays one step). Ends the program when standard input has ended.
    virtual void wait_for_input(uint64_t deadline_ns) = 0;

    // ---- Time ----
    virtual Clock& wall() = 0;

    // ---- The console is stdout: from now on the host marks the names it shows ----
    virtual void mark_shown_names() = 0;
};

// The host's services (nullptr: the bare PC's again).
void attach_host(HostServices* services);
HostServices& host();

// Text between these two bytes passes the console's code page translation unchanged; the bytes
// themselves are not written. The host's shown names never hold them, nor does any text of the
// program's.
constexpr char kVerbatimOn = '\x0E';   // SO, "shift out" of the console's character set
constexpr char kVerbatimOff = '\x0F';  // SI

}  // namespace pc
