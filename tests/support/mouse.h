#pragma once
// Host mouse events reported to the handler at once, for the tests that are not about the pace
// at which the driver reports them.
#include "platform/pc/mouse_driver.h"

namespace support {

inline void mouse_motion(double mickeys_x, double mickeys_y) {
    pc::mouse_driver::host_motion(mickeys_x, mickeys_y);
    pc::mouse_driver::test::flush();
}

inline void mouse_button(int button, bool down) {
    pc::mouse_driver::host_button(button, down);
    pc::mouse_driver::test::flush();
}

}  // namespace support
