// Placeholder: replaced by the real implementation.
#include "modex/modex.h"
void x_line(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {}
