// delzw on an arbitrary sub-block stream. Input: byte 0 is the code size (its low four bits, so
// that the refused sizes stay reachable without swamping the rest) and, in bit 4, whether the
// output is kept as a companion keeps it (up to a megapixel, so that running out of it is reached
// too); the remaining bytes are the raster data from the first sub-block's length byte on. The
// output goes to a sink that counts it: a stream of a few kilobytes may decode to hundreds of
// megabytes.
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"
#include "loaders/readers_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const GifContextPtr context = make_gif_context();
    if (size < 1) return 0;
    int code_size = data[0] & 0x0F;
    keep_gif_output(*context, (data[0] & 0x10) != 0 ? PictureLimit{1024, 1024} : kModeXLimit);
    int in = fuzz::memory_file(data + 1, size - 1);
    int out = fuzz::counting_sink();

    int32_t result = delzw(*context, in, out, code_size);

    uint64_t written = fuzz::sink_bytes();
    if (result >= 0) {
        // Every pixel counted was handed to the output, and nothing more (a count that has
        // reached its largest value stays there).
        if (result < INT32_MAX ? written != static_cast<uint64_t>(result) : written < uint64_t{INT32_MAX})
            fuzz::fail("result differs from the bytes written");
        // The parser reads the next block introducer from where the decoder left the input:
        // right after the zero-length terminator.
        off_t at = lseek(in, 0, SEEK_CUR);
        uint8_t before = 0xFF;
        if (at < 2 || pread(in, &before, 1, at - 1) != 1 || before != 0)
            fuzz::fail("input not left right after the terminator");
    } else {
        if (result < -5) fuzz::fail("error code out of range");
        // On an error only whole output pieces have gone out.
        if (written % 16384 != 0) fuzz::fail("partial output piece after an error");
        if (result == -5 && (written != 0 || lseek(in, 0, SEEK_CUR) != 0))
            fuzz::fail("refused code size but input read or output written");
    }
    if (result != -5 && (code_size < 2 || code_size > 8)) fuzz::fail("code size not refused");
    close(in);
    return 0;
}
