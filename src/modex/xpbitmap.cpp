// Placeholder: replaced by the real implementation.
#include "modex/modex.h"
void x_get_pbm(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint8_t*) {}
void x_put_pbm(uint16_t, uint16_t, uint16_t, const uint8_t*) {}
void x_put_masked_pbm(uint16_t, uint16_t, uint16_t, const uint8_t*) {}
