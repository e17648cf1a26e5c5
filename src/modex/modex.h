#pragma once
// The Mode X display layer: modes and geometry, pixels, lines, filled rectangles, the palette,
// planar bitmaps, bitmap text and the mouse. It talks to the card only through the adapter's
// ports, its video memory window and the video BIOS.
#include <cstdint>

#include "modex/xmouse.h"
#include "platform/pc/vga_registers.h"  // the ports, register indices and bits the layer uses

// ---- xmain: modes and screen geometry ----
extern uint16_t CurrXMode;
extern uint8_t InGraphics;
extern uint16_t ScrnPhysicalPixelWidth;
extern uint16_t ScrnPhysicalByteWidth;
extern uint16_t ScrnPhysicalHeight;
extern uint16_t ScrnLogicalPixelWidth;
extern uint16_t ScrnLogicalByteWidth;
extern uint16_t ScrnLogicalHeight;
extern uint16_t NonVisual_Offs;
extern uint16_t VisiblePageOffs;

// Mode records: misc byte, pair count N, N CRTC (index, value) pairs, width and height as
// little-endian words.
extern const uint8_t* const ModeTable[14];

uint16_t x_set_mode(uint16_t mode, uint16_t logicalscrwidth);
void x_text_mode();
uint16_t SetLogicalScrWidth(uint16_t requested_width, uint16_t physical_width);
void clear_vram();

// ---- xpoint, xline, xrect, xpal ----
void x_put_pix(uint16_t X, uint16_t Y, uint16_t PgOfs, uint16_t Color);
void x_line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t Color, uint16_t PgOffs);
void x_rect_fill(uint16_t StartX, uint16_t StartY, uint16_t EndX, uint16_t EndY, uint16_t PageBase, uint16_t Color);
extern const uint8_t LeftClipPlaneMask[4];
extern const uint8_t RightClipPlaneMask[4];
void x_put_pal_raw(const uint8_t* PalBuff, uint16_t NumColors, uint16_t StartColor);

// ---- xpbitmap: planar bitmaps ----
void x_get_pbm(uint16_t X, uint16_t Y, uint16_t SrcWidth, uint16_t SrcHeight, uint16_t ScrnOffs, uint8_t* Bitmap);
void x_put_pbm(uint16_t X, uint16_t Y, uint16_t ScrnOffs, const uint8_t* Bitmap);
void x_put_masked_pbm(uint16_t X, uint16_t Y, uint16_t ScrnOffs, const uint8_t* Bitmap);

// ---- xtext, xprintf: bitmap text ----
extern const uint8_t* FontPtr;
extern uint8_t CharHeight;
extern uint8_t CharWidth;
extern uint8_t FirstChar;
extern const uint8_t* UserFontPtr;
extern uint8_t UserChHeight;
extern uint8_t UserChWidth;
extern uint8_t UserFirstCh;
extern const uint8_t* F8x8Ptr;
extern const uint8_t* F8x14Ptr;
extern const uint8_t MirrorTable[256];
extern const uint8_t* MirrorTableOffs;

void x_text_init();
void x_register_userfont(const uint8_t* FontToRegister);
void x_set_font(uint16_t FontID);
uint16_t x_char_put(uint8_t Chr, uint16_t X, uint16_t Y, uint16_t ScrnOffs, uint16_t Color);
void x_printf(uint16_t X, uint16_t Y, uint16_t ScrnOffs, uint16_t Color, const char* Format, ...)
    __attribute__((format(printf, 5, 6)));
