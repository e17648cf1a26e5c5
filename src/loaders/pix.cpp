// Placeholder: replaced by the real implementation.
#include "loaders/loaders.h"
uint8_t* load_pix(const char*, int16_t*, int16_t*) { return nullptr; }
