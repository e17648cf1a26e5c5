// The PCX reader on a whole file: a picture within the screen, or a failure with its lines; the
// file closed either way.
#include <unistd.h>

#include "harness.h"
#include "loaders/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = fuzz::memory_file(data, size);
    std::string name = fuzz::fd_path(fd);
    const int free_before = fuzz::lowest_free_descriptor();
    const PictureRead read = read_pcx_picture(name);
    if (fuzz::lowest_free_descriptor() != free_before) fuzz::fail("file left open");
    if (read.ok) {
        // A returned picture fits the screen: larger ones are refused before allocation.
        const Picture& p = read.picture;
        if (p.width < 1 || p.height < 1 || p.width > 360 || p.height > 480) fuzz::fail("size out of range");
        if (p.pixels.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height))
            fuzz::fail("pixels of another size than the picture's");
    } else if (read.failure.empty()) {
        fuzz::fail("failure without a line");
    }
    close(fd);
    return 0;
}
