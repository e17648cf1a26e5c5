// gif() on a whole file: the parser walks it and writes the PIX conversion to a memory file.
#include <fcntl.h>
#include <unistd.h>

#include "harness.h"
#include "loaders/loaders.h"

static bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int in = fuzz::memory_file(data, size);
    int out = fuzz::memory_file(nullptr, 0);
    gif(in, out, 2);
    // The parser owns both descriptors and closes them on every path.
    if (is_open(in) || is_open(out)) fuzz::fail("descriptor left open");
    return 0;
}
