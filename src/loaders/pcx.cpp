// Placeholder: replaced by the real implementation.
#include "loaders/loaders.h"
uint8_t* read_pcx(const char*, int16_t*, int16_t*) { return nullptr; }
