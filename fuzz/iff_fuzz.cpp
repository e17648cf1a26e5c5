// Readiff on a whole file: null, or a block of 4 + width x height bytes.
#include <unistd.h>

#include <cstdlib>

#include "harness.h"
#include "loaders/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = fuzz::memory_file(data, size);
    std::string name = fuzz::fd_path(fd);
    uint8_t* block = nullptr;
    if (!fuzz::guarded([&] { block = Readiff(name.c_str()); })) fuzz::fail("Readiff called exit");
    if (block != nullptr) {
        size_t w = static_cast<size_t>(block[0] | block[1] << 8);
        size_t h = static_cast<size_t>(block[2] | block[3] << 8);
        if (w + (w & 1) > 640) fuzz::fail("row wider than the row buffer accepted");
        fuzz::expect_addressable(block, 4 + w * h);
        free(block);
    }
    close(fd);
    return 0;
}
