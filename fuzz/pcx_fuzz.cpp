// The PCX reader on a whole file: a picture within the screen, or a failure with its lines; the
// file closed either way.
#include <unistd.h>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = fuzz::memory_file(data, size);
    fuzz::checked_read([&] { return read_pcx_picture(fuzz::fd_path(fd)); });
    close(fd);
    return 0;
}
