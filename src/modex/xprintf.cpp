// Placeholder: replaced by the real implementation.
#include "modex/modex.h"
void x_printf(uint16_t, uint16_t, uint16_t, uint16_t, const char*, ...) {}
