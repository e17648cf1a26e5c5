// The shared palette, which the pipeline defines in the program; the single-reader fuzzers link
// the reader without the pipeline.
#include "loaders/loaders.h"

uint8_t colordat[768];
