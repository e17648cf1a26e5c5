#pragma once
// What the readers share among themselves, and the GIF decoder's own entry points, which the
// parser calls (and the tests and fuzzers reach directly).
#include <cstdint>
#include <string>

#include "loaders/picture.h"

// The upper-cased name of path between the name marks, as a reader's lines hold it.
std::string marked_name(const std::string& path);
// A message that names the picture (its one %s) with the marked name in its place.
std::string naming(const char* message, const std::string& marked);
// A failure of these lines; said through adios when through_adios.
PictureRead refused(std::string lines, bool through_adios = false);
// Makes read a failure of the size message, which the grabber says through adios.
PictureRead& too_big(PictureRead& read);
// The picture's pixels, zero-filled; false when the memory can't be had.
bool allocate_pixels(Picture& picture, int32_t width, int32_t height);

// The IFF reader's big-endian numbers in the host's order.
void ByteFlipLong(uint32_t* NUMBER);
uint16_t swabb(uint16_t number);

// The LZW decoder on the GIF file g, positioned at an image's first data sub-block, writing its
// pixels to h: their count, or a negative error code.
int32_t delzw(GifContext& context, int g, int h, int n);
// How much of a decode's output the context may keep, past what its own out holds, for the
// strings that leave out: as much as a picture within `limit` has (the companions' pictures),
// none for pictures that out holds whole (the grabber's). Kept by the context from the first
// string that has to be rebuilt on, so that a picture that never needs it never pays for it.
void keep_gif_output(GifContext& context, const PictureLimit& limit);
namespace gifdcd {
int _readc(int f);
}
