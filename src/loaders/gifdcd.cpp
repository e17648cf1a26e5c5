// Placeholder: replaced by the real implementation.
#include "loaders/loaders.h"
void gif(int, int, int) {}
int32_t delzw(int, int, int) { return -5; }
namespace gifdcd {
int _readc(int) { return -1; }
}
