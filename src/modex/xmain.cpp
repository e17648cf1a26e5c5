// Placeholder: replaced by the real implementation.
#include "modex/modex.h"
uint16_t CurrXMode; uint8_t InGraphics; uint16_t ScrnPhysicalPixelWidth; uint16_t ScrnPhysicalByteWidth;
uint16_t ScrnPhysicalHeight; uint16_t ScrnLogicalPixelWidth; uint16_t ScrnLogicalByteWidth;
uint16_t ScrnLogicalHeight; uint16_t NonVisual_Offs; uint16_t VisiblePageOffs;
const uint8_t* const ModeTable[14] = {};
uint16_t x_set_mode(uint16_t, uint16_t) { return 0xFFFF; }
void x_text_mode() {}
uint16_t SetLogicalScrWidth(uint16_t, uint16_t) { return 0; }
void clear_vram() {}
