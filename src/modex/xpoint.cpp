// Placeholder: replaced by the real implementation.
#include "modex/modex.h"
void x_put_pix(uint16_t, uint16_t, uint16_t, uint16_t) {}
