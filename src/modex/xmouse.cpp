// Placeholder: replaced by the real implementation.
#include "modex/xmouse.h"
uint16_t MouseInstalled; uint16_t MouseButtonStatus; uint16_t MouseX; uint16_t MouseY; uint8_t inhandler;
uint16_t x_mouse_init() { return 0; }
void x_mouse_window(uint16_t, uint16_t, uint16_t, uint16_t) {}
void x_position_mouse(uint16_t X, uint16_t Y) { MouseX = X; MouseY = Y; }
void x_mouse_remove() {}
void mouse_handler(uint16_t, uint16_t, uint16_t, uint16_t) {}
