// Placeholder: replaced by the real implementation.
#include "modex/modex.h"
// Defines the font variables and the text functions; the bodies are empty, and x_char_put returns
// an advance of 0, so x_printf leaves X where it was.
const uint8_t* FontPtr; uint8_t CharHeight; uint8_t CharWidth; uint8_t FirstChar; const uint8_t* UserFontPtr;
uint8_t UserChHeight; uint8_t UserChWidth; uint8_t UserFirstCh; const uint8_t* F8x8Ptr; const uint8_t* F8x14Ptr;
const uint8_t MirrorTable[256] = {}; const uint8_t* MirrorTableOffs;
void x_text_init() {}
void x_register_userfont(const uint8_t*) {}
void x_set_font(uint16_t) {}
uint16_t x_char_put(uint8_t, uint16_t, uint16_t, uint16_t, uint16_t) { return 0; }
