/*
 * Turns code page 437 text into UTF-8, either for a string or for all that is printed on stdout.
 * Once installed, the replaced stdout hands its buffer to a callback, which translates it in
 * chunks and writes them straight to descriptor 1.
 */
#include "platform/console.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/keymap.h"

namespace platform::console {
namespace {

// Appends the UTF-8 form of byte b as code page 437 shows it; returns the new end.
char* put_utf8(uint8_t b, char* out) {
    if (b < 0x80) {
        *out++ = static_cast<char>(b);
        return out;
    }
    // No character here needs more than three bytes: 0xF3 is U+2264 and becomes E2 89 A4.
    char32_t c = keymap::unicode_from_cp437(b);
    if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
    } else {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

bool write_all(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(1, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the data, so the rest is tried again.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

ssize_t cookie_write(void*, const char* buf, size_t size) {
    // Room for 1024 input bytes at their longest, three bytes each.
    char out[3 * 1024];
    size_t done = 0;
    while (done < size) {
        char* end = out;
        size_t chunk = std::min<size_t>(size - done, 1024);
        for (size_t i = 0; i < chunk; ++i) end = put_utf8(static_cast<uint8_t>(buf[done + i]), end);
        if (!write_all(out, static_cast<size_t>(end - out))) return done ? static_cast<ssize_t>(done) : -1;
        done += chunk;
    }
    // The stream counts its own bytes, not the longer UTF-8 that was written.
    return static_cast<ssize_t>(size);
}

}  // namespace

void install_cp437_stdout() {
    cookie_io_functions_t io{};
    io.write = cookie_write;
    FILE* translated = fopencookie(nullptr, "w", io);
    if (!translated) return;  // plain bytes then, still readable
    // Text still in the old stream has to go out before any from the new one.
    std::fflush(stdout);
    setvbuf(translated, nullptr, isatty(1) ? _IOLBF : _IOFBF, BUFSIZ);
    stdout = translated;
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string s;
    s.reserve(bytes.size());
    char buf[3];
    for (char c : bytes) s.append(buf, put_utf8(static_cast<uint8_t>(c), buf));
    return s;
}

}  // namespace platform::console

void clrscr() {
    if (isatty(1)) {
        std::fputs("\033[H\033[2J", stdout);
        std::fflush(stdout);
    }
}
