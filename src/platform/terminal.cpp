#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/keymap.h"

namespace platform::terminal {
namespace {

using keymap::Key;

int g_wake[2] = {-1, -1};
bool g_checked = false;
bool g_tty = false;
bool g_ended = false;
std::string g_pending;  // terminal bytes not decoded yet

termios g_saved;
volatile sig_atomic_t g_raw = 0;       // the terminal is raw now
volatile sig_atomic_t g_was_raw = 0;   // it was made raw at some point (for resume)

// The terminal's settings come back at every end: exit (atexit), the static destructor, and
// the signals that end or stop the program.
struct RestoreAtEnd {
    ~RestoreAtEnd() { restore(); }
} g_restore_at_end;

void make_raw() {
    if (!g_checked) {
        g_checked = true;
        g_tty = isatty(0);
    }
    if (!g_tty || g_raw) return;
    if (!g_was_raw) {
        if (tcgetattr(0, &g_saved) != 0) {
            g_tty = false;
            return;
        }
        std::atexit(restore);
    }
    termios raw = g_saved;
    // No line editing and no echo; CR stays CR (Enter is 13 on the PC); Ctrl+S and Ctrl+Q are
    // keys. Signals stay, so that Ctrl+C ends the program in order; output processing stays,
    // so that "\n" still starts a new line at the left edge.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &raw) == 0) {
        g_raw = 1;
        g_was_raw = 1;
    }
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
keymap::Mods modifiers(int param) {
    keymap::Mods m;
    int bits = param > 1 ? param - 1 : 0;
    m.shift = bits & 1;
    m.alt = bits & 2;
    m.ctrl = bits & 4;
    return m;
}

Key letter_key(char final) {
    switch (final) {
        case 'A': return Key::Up;
        case 'B': return Key::Down;
        case 'C': return Key::Right;
        case 'D': return Key::Left;
        case 'H': return Key::Home;
        case 'F': return Key::End;
        case 'P': return Key::F1;
        case 'Q': return Key::F2;
        case 'R': return Key::F3;
        case 'S': return Key::F4;
        case 'M': return Key::Enter;  // keypad Enter in application mode
        default: return Key::None;
    }
}

Key tilde_key(int n) {
    switch (n) {
        case 1: case 7: return Key::Home;
        case 2: return Key::Insert;
        case 3: return Key::Delete;
        case 4: case 8: return Key::End;
        case 5: return Key::PageUp;
        case 6: return Key::PageDown;
        case 11: case 12: case 13: case 14: case 15:
            return static_cast<Key>(static_cast<int>(Key::F1) + n - 11);
        case 17: case 18: case 19: case 20: case 21:
            return static_cast<Key>(static_cast<int>(Key::F6) + n - 17);
        case 23: return Key::F11;
        case 24: return Key::F12;
        default: return Key::None;
    }
}

void control_sequence(std::string_view params, char final, std::vector<uint8_t>& codes) {
    // Private sequences (mouse reports, answers to queries) are no keys.
    if (!params.empty() && (params[0] < '0' || params[0] > '9') && params[0] != ';') return;
    int values[2] = {0, 0};
    int count = 0;
    for (char c : params) {
        if (c == ';') {
            if (++count >= 2) break;
        } else if (c >= '0' && c <= '9' && values[count] < 1000) {
            values[count] = values[count] * 10 + (c - '0');
        }
    }
    keymap::Mods mods = modifiers(values[1]);
    Key key = final == '~' ? tilde_key(values[0]) : final == 'Z' ? Key::Tab : letter_key(final);
    if (final == 'Z') mods.shift = true;
    if (key == Key::None) return;
    uint8_t out[2];
    int n = keymap::codes(key, 0, mods, out);
    codes.insert(codes.end(), out, out + n);
}

void push_codes(const std::vector<uint8_t>& codes) {
    // An extended key arrives as 0 and its scan code; both go into the queue in order.
    for (uint8_t c : codes) events::key(c);
}

// Reads once from standard input, which poll() said is readable.
void read_once() {
    if (!g_tty) {
        uint8_t b;
        ssize_t n = read(0, &b, 1);
        if (n == 1) events::key(b);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN)) g_ended = true;
        return;
    }
    char buf[256];
    ssize_t n = read(0, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        g_ended = true;
    } else if (n > 0) {
        g_pending.append(buf, static_cast<size_t>(n));
    }
    std::vector<uint8_t> codes;
    size_t used = decode(g_pending, false, codes);
    if (used < g_pending.size() && !g_ended) {
        // A terminal writes a key's sequence at once; what is cut off is either still on its
        // way or a lone Esc.
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 30) > 0) {
            n = read(0, buf, sizeof buf);
            if (n > 0) g_pending.append(buf, static_cast<size_t>(n));
        }
        codes.clear();
        used = decode(g_pending, false, codes);
    }
    if (used < g_pending.size()) {
        codes.clear();
        used = decode(g_pending, true, codes);
    }
    g_pending.erase(0, used);
    push_codes(codes);
}

// Waits for standard input up to timeout_ms (-1: for ever) and reads it when it has something.
void wait_and_read(int timeout_ms) {
    make_raw();
    pollfd fds[2] = {{0, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    int r = ::poll(fds, g_wake[0] >= 0 ? 2 : 1, timeout_ms);
    if (r <= 0) return;  // time up, or a signal: the caller looks at the quit flag
    if (g_wake[0] >= 0 && (fds[1].revents & POLLIN)) {
        char drain[64];
        while (read(g_wake[0], drain, sizeof drain) > 0) {
        }
        return;
    }
    if (fds[0].revents & POLLNVAL) {
        g_ended = true;
        return;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_once();
}

}  // namespace

void init() {
    if (g_wake[0] >= 0) return;
    if (pipe(g_wake) != 0) {
        g_wake[0] = g_wake[1] = -1;
        return;
    }
    for (int fd : g_wake) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

void wake() {
    if (g_wake[1] >= 0) {
        char c = 1;
        ssize_t ignored = write(g_wake[1], &c, 1);
        (void)ignored;
    }
}

void poll() {
    if (events::key_waiting() || g_ended) return;
    wait_and_read(0);
}

void wait(uint64_t deadline_ns) {
    if (events::key_waiting() || g_ended) return;
    int timeout_ms = -1;
    if (deadline_ns != UINT64_MAX) {
        uint64_t now = clock::now_ns();
        uint64_t left = deadline_ns > now ? deadline_ns - now : 0;
        timeout_ms = static_cast<int>(std::min<uint64_t>((left + 999999) / 1000000, INT_MAX));
    }
    wait_and_read(timeout_ms);
}

bool ended() { return g_ended; }

void restore() {
    if (g_raw) {
        tcsetattr(0, TCSANOW, &g_saved);
        g_raw = 0;
    }
}

void resume() {
    if (g_was_raw && !g_raw) {
        termios raw = g_saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
        raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(0, TCSANOW, &raw) == 0) g_raw = 1;
    }
}

size_t decode(std::string_view bytes, bool complete, std::vector<uint8_t>& codes) {
    size_t i = 0, n = bytes.size();
    auto byte = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
    while (i < n) {
        uint8_t b = byte(i);
        if (b != 0x1B) {
            // The terminal's Backspace sends DEL; the PC's gives 8.
            codes.push_back(b == 0x7F ? 8 : b);
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            if (!complete) break;
            codes.push_back(27);
            ++i;
            continue;
        }
        uint8_t c = byte(i + 1);
        if (c == '[' && i + 2 < n && byte(i + 2) == '[') {
            // The Linux console's F1 to F5: ESC [ [ A..E.
            if (i + 3 >= n) {
                if (!complete) break;
                codes.push_back(27);
                ++i;
                continue;
            }
            uint8_t f = byte(i + 3);
            if (f >= 'A' && f <= 'E') {
                uint8_t out[2];
                int k = keymap::codes(static_cast<Key>(static_cast<int>(Key::F1) + (f - 'A')), 0, {}, out);
                codes.insert(codes.end(), out, out + k);
            }
            i += 4;
            continue;
        }
        if (c == '[') {
            size_t j = i + 2;
            while (j < n && byte(j) >= 0x20 && byte(j) <= 0x3F) ++j;
            if (j >= n) {
                if (!complete) break;
                codes.push_back(27);
                ++i;
                continue;
            }
            uint8_t final = byte(j);
            if (final < 0x40 || final > 0x7E) {
                codes.push_back(27);
                ++i;
                continue;
            }
            control_sequence(bytes.substr(i + 2, j - (i + 2)), static_cast<char>(final), codes);
            i = j + 1;
            continue;
        }
        if (c == 'O') {
            if (i + 2 >= n) {
                if (!complete) break;
                codes.push_back(27);
                ++i;
                continue;
            }
            Key key = letter_key(static_cast<char>(byte(i + 2)));
            if (key != Key::None) {
                uint8_t out[2];
                int k = keymap::codes(key, 0, {}, out);
                codes.insert(codes.end(), out, out + k);
            }
            i += 3;
            continue;
        }
        // Esc followed by an ordinary byte: the Esc key, then that key.
        codes.push_back(27);
        ++i;
    }
    return i;
}

}  // namespace platform::terminal
