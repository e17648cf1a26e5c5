// read_pcx on a whole file. A refused file ends the program, which guarded() turns into a return.
#include <unistd.h>

#include <cstdlib>

#include "harness.h"
#include "loaders/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = fuzz::memory_file(data, size);
    std::string name = fuzz::fd_path(fd);
    int16_t w = 320, h = 200;
    uint8_t* pic = nullptr;
    if (fuzz::guarded([&] { pic = read_pcx(name.c_str(), &w, &h); })) {
        if (pic == nullptr) fuzz::fail("returned without a picture");
        // A returned picture fits the screen: larger ones are refused before allocation.
        if (w < 1 || h < 1 || w > 360 || h > 480) fuzz::fail("size out of range");
        fuzz::expect_addressable(pic, static_cast<size_t>(w) * static_cast<size_t>(h));
        free(pic);
    }
    close(fd);
    return 0;
}
