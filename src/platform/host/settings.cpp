/*
 * Lays the environment over the defaults in Settings, copying text into its strings so that
 * nothing points into the environment afterwards.
 */
#include "platform/host/settings.h"

#include <cstdlib>

#include "platform/host/env.h"
#include "platform/pc/mouse_driver.h"

namespace host {

Settings read_settings() {
    Settings s;
    // An unset name gives null, which must not be assigned to a std::string.
    if (const char* script = std::getenv("TOLVAR_SCRIPT")) s.script = script;
    s.mouse = !env::flag("TOLVAR_NOMOUSE");
    s.mouse_rate = env::whole_number("TOLVAR_MOUSE_RATE", pc::mouse_driver::kMinRate, pc::mouse_driver::kMaxRate,
                                     pc::mouse_driver::kDefaultRate, "the mouse reports 100 times a second");
    // An empty value counts as unset: scale stays 0 and scale_refused stays empty, so there is
    // nothing to report.
    if (const char* scale = std::getenv("TOLVAR_SCALE"); scale != nullptr && *scale != '\0')
        if (!env::parse_whole(scale, 1, 64, s.scale)) s.scale_refused = scale;
    s.aspect_4_3 = env::flag("TOLVAR_ASPECT");
    if (const char* renderer = std::getenv("TOLVAR_RENDERER")) s.renderer = renderer;
    return s;
}

}  // namespace host
