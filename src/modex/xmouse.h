#pragma once
// The display layer's link to the mouse driver: position and buttons in three polled globals.
#include <cstdint>

extern uint16_t MouseInstalled;
extern uint16_t MouseButtonStatus;
extern uint16_t MouseX;
extern uint16_t MouseY;
extern uint8_t inhandler;

uint16_t x_mouse_init();
void x_mouse_window(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);
void x_position_mouse(uint16_t X, uint16_t Y);
void x_mouse_remove();
void mouse_handler(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);
