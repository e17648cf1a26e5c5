// What the pipeline calls around the readers: the mode menu's console and keyboard, and the
// display layer. The stubs record nothing; they check that every pixel and rectangle handed to
// the display lies inside video memory's 360 x 480 (376 x 282 in mode 4) logical screen. Being
// objects of the program, they stand in for the rooms' own definitions, which are never linked.
#include "harness.h"
#include "modex/modex.h"
#include "modex/xmouse.h"
#include "platform/host/host.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"

uint16_t ScrnPhysicalPixelWidth, ScrnPhysicalHeight;

// The key the menu gets: set per input by the harness.
int fuzz_menu_key = '1';
static uint16_t logical_width, logical_height;

// A window can always be had here.
void host::check_window_can_open() {}

void clrscr() {}
int getch() { return fuzz_menu_key; }

uint16_t x_set_mode(uint16_t mode, uint16_t logicalscrwidth) {
    static const uint16_t size[9][2] = {{320, 200}, {320, 240}, {360, 200}, {360, 240}, {376, 282},
                                        {320, 400}, {320, 480}, {360, 400}, {360, 480}};
    if (mode > 8 || logicalscrwidth != 360) fuzz::fail("x_set_mode arguments");
    ScrnPhysicalPixelWidth = size[mode][0];
    ScrnPhysicalHeight = size[mode][1];
    logical_width = ScrnPhysicalPixelWidth > 360 ? ScrnPhysicalPixelWidth : 360;
    logical_height = static_cast<uint16_t>(4u * 65536u / logical_width);  // 256 KB of planes
    return mode;
}

uint16_t x_mouse_init() { return 0; }
// adios's way back to text mode.
void x_text_mode() {}
void x_mouse_remove() {}
void x_text_init() {}
void x_register_userfont(const uint8_t*) {}
void x_set_font(uint16_t) {}
void x_put_pal_raw(const uint8_t*, uint16_t NumColors, uint16_t StartColor) {
    if (NumColors + StartColor > 256) fuzz::fail("palette upload beyond 256 entries");
}

void x_rect_fill(uint16_t StartX, uint16_t StartY, uint16_t EndX, uint16_t EndY, uint16_t, uint16_t) {
    if (StartX > EndX || StartY > EndY || EndX > logical_width || EndY > logical_height)
        fuzz::fail("rectangle outside the logical screen");
}

void x_put_pix(uint16_t X, uint16_t Y, uint16_t PgOfs, uint16_t Color) {
    if (X >= 360 || Y >= 480 || PgOfs != 0 || Color > 255) fuzz::fail("pixel outside the picture area");
}
