/*
 * Reads settings from environment variables as flags or as whole numbers within a range. A number
 * that can't be used gives the caller's fallback, so a bad setting never stops the program here.
 */
#include "platform/host/env.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messages/messages.h"

namespace host::env {

bool flag(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0;
}

bool parse_whole(std::string_view text, long lo, long hi, long& value) {
    // Digits alone: from_chars would take a minus sign too.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    long v = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, v);
    // Too many digits for a long give an error code. On any failure value keeps what it had: with
    // 0 to 255, "256" changes nothing and "007" gives 7.
    if (ec != std::errc() || stop != end || v < lo || v > hi) return false;
    value = v;
    return true;
}

bool parse_whole(std::string_view text, int lo, int hi, int& value) {
    long v = 0;
    if (!parse_whole(text, long{lo}, long{hi}, v)) return false;
    // The range was given as ints, so the number fits.
    value = static_cast<int>(v);
    return true;
}

int whole_number(const char* name, int lo, int hi, int fallback, const char* otherwise) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    int n = fallback;
    if (parse_whole(v, lo, hi, n)) return n;
    std::fprintf(stderr, msg::kNotAWholeNumber, name, lo, hi, otherwise);
    return fallback;
}

}  // namespace host::env
