// Placeholder: replaced by the real implementation.
#include "modex/modex.h"
void x_put_pal_raw(const uint8_t*, uint16_t, uint16_t) {}
