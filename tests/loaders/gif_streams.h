#pragma once
// What the GIF tests need besides the GIF writers of support/formats.h: in-memory descriptors, a
// stdout capture, and giflib's decoding of a file as the reference.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/formats.h"
#ifdef TOLVAR_HAVE_GIFLIB
#include "support/gif_memory.h"
#endif

namespace gift {

// A descriptor on an anonymous in-memory file holding `bytes`, positioned at its start.
inline int memfd_with(const std::string& bytes) {
    int fd = memfd_create("gif-test", 0);
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return -1;
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// Everything in the file behind fd, whatever its read position.
inline std::string fd_contents(int fd) {
    std::string all;
    char buf[65536];
    for (off_t at = 0;;) {
        ssize_t got = pread(fd, buf, sizeof buf, at);
        if (got <= 0) return all;
        all.append(buf, static_cast<size_t>(got));
        at += got;
    }
}

inline bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// What `body` prints on stdout.
template <class F>
std::string capture_stdout(F&& body) {
    fflush(stdout);
    int saved = dup(1);
    int sink = memfd_create("stdout", 0);
    dup2(sink, 1);
    body();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string out = fd_contents(sink);
    close(sink);
    return out;
}

#ifdef TOLVAR_HAVE_GIFLIB
// giflib's view of a GIF file.
struct Reference {
    bool ok = false;
    int width = 0, height = 0;                 // screen
    std::vector<uint8_t> palette;              // global map, 3 bytes per entry, as in the file
    std::vector<std::vector<uint8_t>> images;  // each image's pixels
};

inline Reference giflib_decode(const std::string& file) {
    support::GifMemory source{&file};
    Reference ref;
    int error = 0;
    GifFileType* gf = support::open_gif_memory(source, &error);
    if (!gf) return ref;
    if (DGifSlurp(gf) == GIF_OK) {
        ref.ok = true;
        ref.width = gf->SWidth;
        ref.height = gf->SHeight;
        if (gf->SColorMap)
            for (int c = 0; c < gf->SColorMap->ColorCount; c++)
                for (uint8_t v :
                     {gf->SColorMap->Colors[c].Red, gf->SColorMap->Colors[c].Green, gf->SColorMap->Colors[c].Blue})
                    ref.palette.push_back(v);
        for (int x = 0; x < gf->ImageCount; x++) {
            const SavedImage& im = gf->SavedImages[x];
            size_t count = static_cast<size_t>(im.ImageDesc.Width) * im.ImageDesc.Height;
            ref.images.emplace_back(im.RasterBits, im.RasterBits + count);
        }
    }
    DGifCloseFile(gf, &error);
    return ref;
}
#endif

}  // namespace gift
