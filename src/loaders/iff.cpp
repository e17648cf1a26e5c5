// Placeholder: replaced by the real implementation.
#include "loaders/loaders.h"
uint8_t* Readiff(const char*) { return nullptr; }
void ByteFlipLong(uint32_t*) {}
uint16_t swabb(uint16_t n) { return n; }
