#include "platform/pc/console.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/pc/host_services.h"
#include "platform/pc/keymap.h"

namespace pc::console {
namespace {

// Appends the UTF-8 form of byte b as code page 437 shows it; returns the new end.
char* put_utf8(uint8_t b, char* out) {
    if (b < 0x80) {
        *out++ = static_cast<char>(b);
        return out;
    }
    char32_t c = pc::keymap::unicode_from_cp437(b);
    if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
    } else {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

bool g_verbatim = false;            // inside a name from shown()
volatile sig_atomic_t g_hurry = 0;  // ending: stdout is not waited for

// Waits until stdout can take more. Signals are held off between the look at g_hurry and the
// wait, and let in only during the wait itself, so that a quit signal can never slip in between
// and leave the program blocked on a stdout that nobody reads. Once the program is ending, only
// a stdout that can take something at once counts.
bool room_on_stdout() {
    pollfd p{1, POLLOUT, 0};
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    int ready = g_hurry ? ::poll(&p, 1, 0) : ppoll(&p, 1, nullptr, &previous);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ready > 0 || (ready < 0 && errno == EINTR && !g_hurry);
}

// False when stdout failed; what is dropped at the end counts as written.
bool write_all(const char* data, size_t size) {
    while (size > 0) {
        if (!room_on_stdout()) return g_hurry;
        ssize_t n = ::write(1, data, size);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

ssize_t cookie_write(void*, const char* buf, size_t size) {
    char out[3 * 1024];
    size_t done = 0;
    while (done < size) {
        char* end = out;
        size_t chunk = std::min<size_t>(size - done, 1024);
        for (size_t i = 0; i < chunk; ++i) {
            char c = buf[done + i];
            if (c == kVerbatimOn || c == kVerbatimOff)
                g_verbatim = c == kVerbatimOn;
            else if (g_verbatim)
                *end++ = c;
            else
                end = put_utf8(static_cast<uint8_t>(c), end);
        }
        if (!write_all(out, static_cast<size_t>(end - out))) return done ? static_cast<ssize_t>(done) : -1;
        done += chunk;
    }
    return static_cast<ssize_t>(size);
}

}  // namespace

void install_cp437_stdout() {
    cookie_io_functions_t io{};
    io.write = cookie_write;
    FILE* translated = fopencookie(nullptr, "w", io);
    if (!translated) return;  // plain bytes then, still readable
    std::fflush(stdout);
    setvbuf(translated, nullptr, isatty(1) ? _IOLBF : _IOFBF, BUFSIZ);
    stdout = translated;
    host().mark_shown_names();
}

void stop_waiting_for_output() { g_hurry = 1; }

std::string cp437_to_utf8(std::string_view bytes) {
    std::string s;
    s.reserve(bytes.size());
    char buf[3];
    for (char c : bytes)
        s.append(buf, put_utf8(static_cast<uint8_t>(c), buf));
    return s;
}

}  // namespace pc::console

void clrscr() {
    if (isatty(1)) {
        std::fputs("\033[H\033[2J", stdout);
        std::fflush(stdout);
    }
}
