#pragma once
// One GIF conversion context for the tests and benchmarks that call the decoder directly, kept
// for the whole program as the grabber keeps its own.
#include "loaders/picture.h"

namespace support {

inline GifContext& gif_context() {
    static const GifContextPtr context = make_gif_context();
    return *context;
}

}  // namespace support
