#pragma once
// Whether this test program was built with AddressSanitizer (tools/test.sh --sanitize), for the
// few tests whose limits its shadow memory can't live within.

namespace support {
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitizer = true;  // g++
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address_sanitizer = true;  // clang++
#else
inline constexpr bool address_sanitizer = false;
#endif
#else
inline constexpr bool address_sanitizer = false;
#endif
}  // namespace support
