#pragma once
// A test whose oracle (giflib, an image converter, a man page checker) or X server is missing
// skips on a developer's machine, so that the rest still runs; in CI (CI=true) it fails, so that
// coverage can't vanish quietly because a package was not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace support {
inline bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}
}  // namespace support

#define TOLVAR_MISSING(reason)                                               \
    do {                                                                     \
        if (::support::in_ci()) GTEST_FAIL() << "missing in CI: " << reason; \
        GTEST_SKIP() << reason;                                              \
    } while (0)

// A checker or an oracle that is a program: `package` is the Debian package that installs it.
#define TOLVAR_REQUIRE_TOOL(path, package)                                                                          \
    do {                                                                                                            \
        if (!std::filesystem::exists(path)) TOLVAR_MISSING(path " is not installed (apt-get install " package ")"); \
    } while (0)
