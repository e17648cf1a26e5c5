#include "platform/mouse_driver.h"

// No driver until the model lands.
void int33(MouseRegs& r) {
    if (r.ax == 0) r.ax = 0;
}
namespace mouse_driver {
void set_available(bool) {}
void host_motion(double, double) {}
void host_button(int, bool) {}
namespace test {
void reset() {}
}
}  // namespace mouse_driver
