#include "platform/host/terminal.h"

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

#include "platform/host/clock.h"
#include "platform/host/events.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/keymap.h"

namespace host::terminal {
namespace {

using pc::keymap::Key;

int g_wake[2] = {-1, -1};  // a signal writes to [1], the waits watch [0]

// Standard input as the source of keys. It lasts as long as the process: an input once ended
// stays ended, and the terminal is asked about only once.
struct Input {
    bool checked = false;  // whether it is a terminal has been asked
    bool tty = false;
    bool ended = false;
    std::string pending;  // terminal bytes not decoded yet
};

Input g_input;

// The terminal's settings, given back from signal handlers too: only what they may touch.
struct Settings {
    termios saved;
    volatile sig_atomic_t raw = 0;      // the terminal is raw now
    volatile sig_atomic_t was_raw = 0;  // it was made raw at some point (for resume)
};

Settings g_settings;

// The terminal's settings come back at every end: exit (atexit), the static destructor, and
// the signals that end or stop the program.
struct RestoreAtEnd {
    ~RestoreAtEnd() { restore(); }
} g_restore_at_end;

// Async-signal-safe (resume() calls it from the handler of a continued stop).
void set_raw() {
    termios raw = g_settings.saved;
    // No line editing and no echo; CR stays CR (Enter is 13 on the PC); Ctrl+S and Ctrl+Q are
    // keys. Signals stay, so that Ctrl+C ends the program in order; output processing stays,
    // so that "\n" still starts a new line at the left edge.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &raw) == 0) {
        g_settings.raw = 1;
        g_settings.was_raw = 1;
    }
}

void make_raw() {
    if (!g_input.checked) {
        g_input.checked = true;
        g_input.tty = isatty(0);
    }
    if (!g_input.tty || g_settings.raw) return;
    if (!g_settings.was_raw) {
        if (tcgetattr(0, &g_settings.saved) != 0) {
            g_input.tty = false;
            return;
        }
        std::atexit(restore);
    }
    set_raw();
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
pc::keymap::Mods modifiers(int param) {
    pc::keymap::Mods m;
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
        case 1:
        case 7: return Key::Home;
        case 2: return Key::Insert;
        case 3: return Key::Delete;
        case 4:
        case 8: return Key::End;
        case 5: return Key::PageUp;
        case 6: return Key::PageDown;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return static_cast<Key>(static_cast<int>(Key::F1) + n - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return static_cast<Key>(static_cast<int>(Key::F6) + n - 17);
        case 23: return Key::F11;
        case 24: return Key::F12;
        default: return Key::None;
    }
}

void add_key(Key key, pc::keymap::Mods mods, std::vector<uint8_t>& codes) {
    if (key == Key::None) return;
    uint8_t out[2];
    int n = pc::keymap::codes(key, 0, mods, out);
    codes.insert(codes.end(), out, out + n);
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
    pc::keymap::Mods mods = modifiers(values[1]);
    Key key = final == '~' ? tilde_key(values[0]) : final == 'Z' ? Key::Tab : letter_key(final);
    if (final == 'Z') mods.shift = true;
    add_key(key, mods, codes);
}

// How long the escape sequence that starts `bytes` (an Esc) is: 0 when it is cut off at the end,
// 1 when the Esc is a key of its own.
size_t sequence_length(std::string_view bytes) {
    size_t n = bytes.size();
    auto byte = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
    if (n < 2) return 0;
    uint8_t c = byte(1);
    if (c == '[' && n > 2 && byte(2) == '[') return n < 4 ? 0 : 4;  // the Linux console's F1 to F5
    if (c == '[') {
        size_t j = 2;
        while (j < n && byte(j) >= 0x20 && byte(j) <= 0x3F)
            ++j;
        if (j >= n) return 0;
        return byte(j) >= 0x40 && byte(j) <= 0x7E ? j + 1 : 1;
    }
    if (c == 'O') return n < 3 ? 0 : 3;
    return 1;  // Esc followed by an ordinary byte: the Esc key, then that key
}

// The keys of one whole escape sequence, as sequence_length() measured it.
void sequence_keys(std::string_view seq, std::vector<uint8_t>& codes) {
    if (seq[1] == 'O') {
        add_key(letter_key(seq[2]), {}, codes);
    } else if (seq[2] == '[') {
        // ESC [ [ is the Linux console's, whatever follows: no control sequence is taken to end there.
        char f = seq[3];
        if (f >= 'A' && f <= 'E') add_key(static_cast<Key>(static_cast<int>(Key::F1) + (f - 'A')), {}, codes);
    } else {
        control_sequence(seq.substr(2, seq.size() - 3), seq.back(), codes);
    }
}

void push_codes(const std::vector<uint8_t>& codes) {
    // An extended key arrives as 0 and its scan code; both go into the queue in order.
    for (uint8_t c : codes)
        events::key(c);
}

// Reads once from standard input, which poll() said is readable.
void read_once() {
    if (!g_input.tty) {
        uint8_t b;
        ssize_t n = read(0, &b, 1);
        if (n == 1)
            events::key(b);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            g_input.ended = true;
        return;
    }
    char buf[256];
    ssize_t n = read(0, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        g_input.ended = true;
    } else if (n > 0) {
        g_input.pending.append(buf, static_cast<size_t>(n));
    }
    std::vector<uint8_t> codes;
    size_t used = decode(g_input.pending, false, codes);
    if (used < g_input.pending.size() && !g_input.ended) {
        // A terminal writes a key's sequence at once; what is cut off is either still on its
        // way or a lone Esc.
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 30) > 0) {
            n = read(0, buf, sizeof buf);
            if (n > 0) g_input.pending.append(buf, static_cast<size_t>(n));
        }
        codes.clear();
        used = decode(g_input.pending, false, codes);
    }
    if (used < g_input.pending.size()) {
        codes.clear();
        used = decode(g_input.pending, true, codes);
    }
    g_input.pending.erase(0, used);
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
        g_input.ended = true;
        return;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_once();
}

}  // namespace

void init() {
    if (g_wake[0] >= 0) return;
    if (pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
}

void wake() {
    if (g_wake[1] >= 0) {
        char c = 1;
        ssize_t ignored = write(g_wake[1], &c, 1);
        (void)ignored;
    }
}

void poll() {
    if (events::key_waiting() || g_input.ended) return;
    wait_and_read(0);
}

void wait(uint64_t deadline_ns) {
    if (events::key_waiting() || g_input.ended) return;
    int timeout_ms = -1;
    if (deadline_ns != UINT64_MAX) {
        uint64_t now = clock::now_ns();
        uint64_t left = deadline_ns > now ? deadline_ns - now : 0;
        timeout_ms = static_cast<int>(std::min<uint64_t>((left + 999999) / 1000000, INT_MAX));
    }
    wait_and_read(timeout_ms);
}

bool ended() { return g_input.ended; }

void restore() {
    if (g_settings.raw) {
        tcsetattr(0, TCSANOW, &g_settings.saved);
        g_settings.raw = 0;
    }
}

void resume() {
    if (g_settings.was_raw && !g_settings.raw) set_raw();
}

size_t decode(std::string_view bytes, bool complete, std::vector<uint8_t>& codes) {
    size_t i = 0, n = bytes.size();
    while (i < n) {
        uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (b != 0x1B) {
            // The terminal's Backspace sends DEL; the PC's gives 8.
            codes.push_back(b == 0x7F ? 8 : b);
            ++i;
            continue;
        }
        size_t length = sequence_length(bytes.substr(i));
        if (length == 0) {
            if (!complete) break;
            length = 1;  // it never came whole: the Esc key, then the bytes as keys
        }
        if (length == 1)
            codes.push_back(KEY_ESC);
        else
            sequence_keys(bytes.substr(i, length), codes);
        i += length;
    }
    return i;
}

}  // namespace host::terminal
