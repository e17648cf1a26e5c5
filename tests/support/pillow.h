#pragma once
// Pillow, the independent PNG reader and writer of the tests, through the system's python3.
#include <string>

#include "support/require.h"

namespace support {

extern const std::string kPython;  // /usr/bin/python3, the one Debian's python3-pil serves
bool pillow_installed();

}  // namespace support

#define REQUIRE_PILLOW()                                                                                    \
    do {                                                                                                    \
        if (!::support::pillow_installed()) TOLVAR_MISSING("Pillow is not installed (apt-get install python3-pil)"); \
    } while (0)
