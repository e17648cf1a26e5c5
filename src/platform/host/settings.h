#pragma once
// What the environment sets up for the platform, read once when the program starts and handed
// to the hosts.
#include <string>

namespace host {

struct Settings {
    std::string script;         // TOLVAR_SCRIPT: the headless host's script; empty: the window
    bool mouse = true;          // not TOLVAR_NOMOUSE=1: the host's mouse reaches the driver
    int mouse_rate = 100;       // TOLVAR_MOUSE_RATE: the driver's reports a second
    int scale = 0;              // TOLVAR_SCALE: the window's scale; 0 the largest that fits
    std::string scale_refused;  // TOLVAR_SCALE when it is set to no scale: the window says so
    bool aspect_4_3 = false;    // TOLVAR_ASPECT: the screen stretched to 4:3
    std::string renderer;       // TOLVAR_RENDERER as given; checked where the renderer is chosen
};

// The settings from the environment. A mouse rate that is not a whole number in its range is
// said on standard error (env.h) and left at its default; so is a scale, by the window that
// would take it.
Settings read_settings();

}  // namespace host
