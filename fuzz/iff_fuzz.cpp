// The IFF reader on a whole file: a picture within the row buffer and the screen, or a failure
// with its lines; the file closed either way.
#include <unistd.h>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = fuzz::memory_file(data, size);
    const PictureRead read = fuzz::checked_read([&] { return read_iff_picture(fuzz::fd_path(fd)); });
    if (read.ok && read.picture.width + (read.picture.width & 1) > 640)
        fuzz::fail("row wider than the row buffer accepted");
    close(fd);
    return 0;
}
