/*
 * Runs the installed hook, if there is one, before std::exit ends the process.
 */
#include "platform/host/exit.h"

#include <cstdlib>

namespace host {
namespace {
ExitHook g_exit_hook = nullptr;
}

void set_exit_hook(ExitHook hook) { g_exit_hook = hook; }

void exit_program(int status) {
    if (g_exit_hook) g_exit_hook(status);
    std::exit(status);
}

}  // namespace host
