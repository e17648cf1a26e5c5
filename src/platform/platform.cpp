#include "platform/platform.h"

#include "platform/clock.h"

// Minimal services until the window host lands.
namespace platform {
namespace {
QuitHandler g_quit = nullptr;
}
void init() {}
void set_quit_handler(QuitHandler handler) { g_quit = handler; }
void wait_until(uint64_t deadline_ns) { clock::sleep_until(deadline_ns); }
}  // namespace platform
