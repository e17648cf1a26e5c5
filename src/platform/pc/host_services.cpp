#include "platform/pc/host_services.h"

#include <chrono>
#include <thread>

namespace pc {
namespace {

// A PC with nothing under it: no key ever comes, and its clock stands still.
class Bare final : public HostServices {
public:
    bool key_waiting() override { return false; }
    uint8_t take_key() override { return 0; }
    uint64_t input_count() override { return 0; }
    void service() override {}
    // Nothing can come, so a wait for it is not spun.
    void wait_for_input(uint64_t) override { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
    Clock& wall() override { return clock_; }
    void mark_shown_names() override {}

private:
    ManualClock clock_;
};

Bare g_bare;
HostServices* g_host = &g_bare;

}  // namespace

void attach_host(HostServices* services) { g_host = services != nullptr ? services : &g_bare; }
HostServices& host() { return *g_host; }

}  // namespace pc
