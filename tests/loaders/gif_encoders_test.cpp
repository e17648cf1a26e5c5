// GIF87a files written by independent encoders (netpbm's pamtogif, ImageMagick) from generated
// pictures, converted by the parser and decoder and compared with giflib's decoding, pixel for
// pixel and palette entry for entry. Pictures larger than the screen are decoded in full too,
// by the decoder alone, as the conversion writes only what can be shown.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "loaders/gif_streams.h"
#include "loaders/pipeline/pipeline.h"
#include "loaders/readers_internal.h"
#include "support/gif_context.h"
#include "support/require.h"
#include "support/run.h"

using namespace formats;
using namespace gift;

namespace {

enum class Look { photo, noise, flat };

// A binary PPM of w x h pixels using `colours` distinct colours.
std::string make_ppm(int w, int h, int colours, Look look, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int index = 0;
            if (look == Look::photo) {
                double shade = 0.5 + 0.25 * std::sin(x * 0.031 + y * 0.017) +
                               0.2 * std::cos(std::hypot(x - w * 0.6, y - h * 0.3) * 0.045);
                index = static_cast<int>(shade * colours + (rng() % 3) - 1);
            } else if (look == Look::noise) {
                index = static_cast<int>(rng() % colours);
            }
            index = std::clamp(index, 0, colours - 1);
            ppm += static_cast<char>(index);
            ppm += static_cast<char>(255 - index);
            ppm += static_cast<char>((index * 7) & 0xFF);
        }
    }
    return ppm;
}

enum class Encoder { pamtogif, imagemagick };

std::string encode(Encoder encoder, const support::ScratchDir& dir, const std::string& ppm) {
    dir.write("in.ppm", ppm);
    support::RunOptions run;
    if (encoder == Encoder::pamtogif) {
        run.program = "/usr/bin/pamtogif";
        run.args = {dir.file("in.ppm")};
        return support::run(run).out;
    }
    run.program = "/usr/bin/convert";
    run.args = {dir.file("in.ppm"), "gif87:" + dir.file("out.gif")};
    support::run(run);
    return dir.exists("out.gif") ? dir.read("out.gif") : "";
}

struct Picture {
    Encoder encoder;
    int w, h, colours;
    Look look;
    int code_size;
};

TEST(GifEncoders, ConvertedLikeGiflibDecodesThem) {
#ifndef TOLVAR_HAVE_GIFLIB
    TOLVAR_MISSING("giflib not linked (apt-get install libgif-dev)");
#else
    std::vector<Picture> pictures;
    for (Encoder e : {Encoder::pamtogif, Encoder::imagemagick}) {
        for (int bits = 1; bits <= 8; bits++)
            pictures.push_back({e, 360, 480, 1 << bits, Look::photo, std::max(2, bits)});
        pictures.push_back({e, 1, 1, 2, Look::flat, 2});
        pictures.push_back({e, 5, 3, 16, Look::noise, 4});
        pictures.push_back({e, 1024, 768, 256, Look::noise, 8});
        pictures.push_back({e, 1000, 1000, 2, Look::flat, 2});
    }
    support::ScratchDir dir(false);
    for (const Picture& pic : pictures) {
        SCOPED_TRACE(testing::Message() << (pic.encoder == Encoder::pamtogif ? "pamtogif " : "ImageMagick ") << pic.w
                                        << "x" << pic.h << ", " << pic.colours << " colours, look "
                                        << static_cast<int>(pic.look));
        std::string file = encode(pic.encoder, dir, make_ppm(pic.w, pic.h, pic.colours, pic.look, 99));
        ASSERT_EQ(file.substr(0, 6), "GIF87a");
        Reference ref = giflib_decode(file);
        ASSERT_TRUE(ref.ok);
        ASSERT_EQ(ref.images.size(), 1u);

        int f = memfd_with(file);
        int pix = memfd_create("pix", 0);
        int w = dup(pix);
        std::string out = capture_stdout([&] { gif(f, w); });
        std::string converted = fd_contents(pix);
        close(pix);

        size_t count = static_cast<size_t>(pic.w) * pic.h;
        EXPECT_NE(out.find("  code size = " + std::to_string(pic.code_size) + " bits\n"), std::string::npos) << out;
        EXPECT_NE(out.find("  decompressed image = " + std::to_string(count) + " pixels\n"), std::string::npos) << out;
        EXPECT_TRUE(out.ends_with(" file properly terminated\n\n")) << out;
        EXPECT_EQ(converted.substr(2, 4), le16(ref.width) + le16(ref.height));
        // A screen too big to be shown gets its header only: the PIX reader refuses it there.
        bool shown = pic.w <= 360 && pic.h <= 480;
        ASSERT_EQ(converted.size(), shown ? 784 + count : 8);

        // The pixels, of the large pictures too, straight from the decoder: the raster data
        // follows the screen, the global map and the image descriptor (these encoders write no
        // extension blocks into a GIF87a file).
        size_t raster = 13 + (3u << ((static_cast<uint8_t>(file[10]) & 7) + 1)) + 10;
        ASSERT_EQ(file[raster - 10], ',');
        int in = memfd_with(file.substr(raster + 1));
        int decoded = memfd_create("pixels", 0);
        EXPECT_EQ(delzw(support::gif_context(), in, decoded, file[raster]), static_cast<int32_t>(count));
        std::string pixels = fd_contents(decoded);
        close(in);
        close(decoded);
        EXPECT_TRUE(pixels == std::string(ref.images[0].begin(), ref.images[0].end()));
        if (!shown) continue;
        std::string palette(768, '\0');
        for (size_t x = 0; x < ref.palette.size(); x++)
            palette[x] = static_cast<char>(ref.palette[x] >> 2);
        EXPECT_EQ(converted.substr(16, 768), palette);
        EXPECT_EQ(converted.substr(784), pixels);
    }
#endif
}

}  // namespace
