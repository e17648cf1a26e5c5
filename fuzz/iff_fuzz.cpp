// Readiff on a whole file: null, a block of 4 + width x height bytes, or (for a picture taller
// than the tallest mode) the size message and the program's end.
#include <unistd.h>

#include <cstdlib>

#include "harness.h"
#include "loaders/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = fuzz::memory_file(data, size);
    std::string name = fuzz::fd_path(fd);
    uint8_t* block = nullptr;
    if (fuzz::guarded([&] { block = Readiff(name.c_str()); }) && block != nullptr) {
        size_t w = static_cast<size_t>(block[0] | block[1] << 8);
        size_t h = static_cast<size_t>(block[2] | block[3] << 8);
        if (w + (w & 1) > 640) fuzz::fail("row wider than the row buffer accepted");
        if (h > 480) fuzz::fail("taller than the tallest mode accepted");
        fuzz::expect_addressable(block, 4 + w * h);
        free(block);
    }
    close(fd);
    return 0;
}
