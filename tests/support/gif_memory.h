#pragma once
// giflib reading a GIF file held in memory, for the reference decodings the GIF code is measured
// and checked against. Include it only where giflib is linked.
#include <gif_lib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace support {

struct GifMemory {
    const std::string* bytes;
    size_t at = 0;  // how far giflib has read
};

inline int read_gif_memory(GifFileType* gf, GifByteType* into, int len) {
    auto* src = static_cast<GifMemory*>(gf->UserData);
    size_t n = std::min<size_t>(static_cast<size_t>(len), src->bytes->size() - src->at);
    std::memcpy(into, src->bytes->data() + src->at, n);
    src->at += n;
    return static_cast<int>(n);
}

// giflib's handle on the bytes behind `source`, which must outlive it; nullptr (and *error set)
// when giflib refuses them.
inline GifFileType* open_gif_memory(GifMemory& source, int* error) { return DGifOpen(&source, read_gif_memory, error); }

}  // namespace support
