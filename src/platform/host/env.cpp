#include "platform/host/env.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messages/messages.h"

namespace platform::env {

bool flag(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0;
}

bool parse_whole(std::string_view text, int lo, int hi, int& value) {
    int v = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || stop != end || v < lo || v > hi) return false;
    value = v;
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

}  // namespace platform::env
