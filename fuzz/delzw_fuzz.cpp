// delzw on an arbitrary sub-block stream. Input: byte 0 is the code size (its low four bits, so
// that the refused sizes stay reachable without swamping the rest), the remaining bytes are the
// raster data from the first sub-block's length byte on.
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"
#include "loaders/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int code_size = data[0] & 0x0F;
    int in = fuzz::memory_file(data + 1, size - 1);
    int out = fuzz::memory_file(nullptr, 0);

    int32_t result = delzw(in, out, code_size);

    struct stat st;
    if (fstat(out, &st) != 0) fuzz::fail("fstat");
    if (result >= 0) {
        // Every pixel counted was handed to the output, and nothing more.
        if (st.st_size != result) fuzz::fail("result differs from the bytes written");
        // The parser reads the next block introducer from where the decoder left the input:
        // right after the zero-length terminator.
        off_t at = lseek(in, 0, SEEK_CUR);
        uint8_t before = 0xFF;
        if (at < 2 || pread(in, &before, 1, at - 1) != 1 || before != 0)
            fuzz::fail("input not left right after the terminator");
    } else {
        if (result < -5) fuzz::fail("error code out of range");
        // On an error only whole output pieces have gone out.
        if (st.st_size % 16384 != 0) fuzz::fail("partial output piece after an error");
        if (result == -5 && (st.st_size != 0 || lseek(in, 0, SEEK_CUR) != 0))
            fuzz::fail("refused code size but input read or output written");
    }
    if (result != -5 && (code_size < 2 || code_size > 8)) fuzz::fail("code size not refused");
    close(in);
    close(out);
    return 0;
}
