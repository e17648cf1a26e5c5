// read_png_stream on a whole file; an input of odd length goes through a palette given as
// --palette-from gives one, so that the truecolour path is reached too.
#include <unistd.h>

#include <cstdio>

#include "harness.h"
#include "loaders/png.h"
#include "palette/match.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static palette::Palette palette;
    for (int i = 0; i < 768; ++i)
        palette.rgb[i] = static_cast<uint8_t>((i * 37) % 64);
    // Small enough for the harness's allocation limit, large enough for every path.
    constexpr PictureLimit kLimit{2048, 2048};
    host::File file(fdopen(fuzz::memory_file(data, size), "rb"));
    if (file == nullptr) fuzz::fail("no stream");
    palette::ExactMatch exact(palette, "the palette");
    const PictureRead r = read_png_stream(std::move(file), kLimit, size % 2 == 1 ? &exact : nullptr);
    const Picture& p = r.picture;
    if (r.ok) {
        if (p.width < 1 || p.height < 1 || p.width > kLimit.width || p.height > kLimit.height)
            fuzz::fail("size out of range");
        if (p.pixels.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height))
            fuzz::fail("pixels not width x height");
        for (uint8_t v : p.palette)
            if (v > 63) fuzz::fail("a palette value above 63");
    } else {
        if (r.failure.empty()) fuzz::fail("a failure without a line");
        if (!p.pixels.empty()) fuzz::fail("a failure with pixels");
    }
    return 0;
}
