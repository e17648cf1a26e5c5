// The GIF parser on a whole file, writing the PIX conversion to a memory file; then the GIF
// reader on the same file, GIF89a taken, which converts in memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"
#include "loaders/readers_internal.h"

static bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const GifContextPtr context = make_gif_context();
    int in = fuzz::memory_file(data, size);
    int out = fuzz::memory_file(nullptr, 0);
    int kept = dup(out);
    if (!convert_gif(*context, in, out, {}).written) fuzz::fail("a write to a memory file failed");
    // The parser owns both descriptors and closes them on every path.
    if (is_open(in) || is_open(out)) fuzz::fail("descriptor left open");
    // No more is written than the PIX reader reads: the header, the first image record and the
    // screen's pixels, or the header alone for a screen too big to be shown.
    struct stat st;
    if (fstat(kept, &st) != 0) fuzz::fail("fstat");
    off_t most = 0;
    if (size >= 13) {
        unsigned w = data[6] | data[7] << 8, h = data[8] | data[9] << 8;
        most = w > 360 || h > 480 ? 8 : 784 + static_cast<off_t>(w) * h;
    }
    if (st.st_size > most) fuzz::fail("more written than the PIX reader reads");
    close(kept);

    int file = fuzz::memory_file(data, size);
    ReadOptions options;
    options.accept_gif89a = true;
    fuzz::checked_read([&] { return read_gif_picture(fuzz::fd_path(file), options); });
    close(file);
    return 0;
}
