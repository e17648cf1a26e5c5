#include "platform/host/names.h"

#include <cstdint>

namespace host {
namespace {

// Length of the valid UTF-8 sequence at s[i] (1 to 4), or 0 when the byte there starts none:
// stray continuation bytes, overlong forms, surrogates and code points past U+10FFFF included.
size_t utf8_length(std::string_view s, size_t i, char32_t& code) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    size_t n;
    char32_t min;
    if (b < 0x80) {
        code = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        n = 2, min = 0x80, code = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, min = 0x800, code = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, code = b & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        uint8_t c = static_cast<uint8_t>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        code = (code << 6) | (c & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void append_escaped(std::string& out, uint8_t b) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
}

bool g_marked = false;

}  // namespace

void mark_shown_names() { g_marked = true; }

std::string shown_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        char32_t code = 0;
        size_t n = utf8_length(name, i, code);
        if (n == 0 || is_control(code)) {
            // A control character encoded in two bytes (C1) is shown byte by byte too.
            size_t bytes = n ? n : 1;
            for (size_t k = 0; k < bytes; ++k)
                append_escaped(out, static_cast<uint8_t>(name[i + k]));
            i += bytes;
        } else {
            out.append(name, i, n);
            i += n;
        }
    }
    return out;
}

const char* shown(const char* name) {
    // A few names may be shown by one printf.
    static std::string ring[4];
    static unsigned next = 0;
    std::string& text = ring[next++ % 4];
    text = host::shown_name(name);
    if (host::g_marked) text = host::kVerbatimOn + text + host::kVerbatimOff;
    return text.c_str();
}

}  // namespace host
