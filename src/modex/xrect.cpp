// Placeholder: replaced by the real implementation.
#include "modex/modex.h"
const uint8_t LeftClipPlaneMask[4] = {};
const uint8_t RightClipPlaneMask[4] = {};
void x_rect_fill(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {}
