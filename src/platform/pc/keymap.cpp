/*
 * Turns key presses into the one or two bytes a PC program reads, and converts single characters
 * between Unicode and code page 437. A press takes one of two routes: where typed_as_text holds,
 * its character belongs to cp437_from_unicode; otherwise codes looks for an extended key first,
 * then for the keys with rules of their own. Both conversions read the same table, so they agree
 * for bytes from 0x80 up. Nothing here keeps state between calls.
 */
#include "platform/pc/keymap.h"

#include "platform/pc/keyboard.h"

namespace pc::keymap {
namespace {

// What code page 437 shows for the bytes 0x80 to 0xFF.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Scan codes of the letter keys, by their letter, as on the PC's US keyboard.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// One key's scan codes by modifier; a plain code of 0 marks a key that is not extended, so no real
// entry may have it.
struct Extended {
    uint8_t plain, shift, ctrl, alt;
};

// The extended keys' scan codes, alone and with Shift, Ctrl or Alt.
constexpr Extended extended_codes(Key key) {
    switch (key) {
        case Key::Up: return {SCAN_UP, SCAN_UP, 141, SCAN_ALT_UP};
        case Key::Down: return {SCAN_DOWN, SCAN_DOWN, 145, SCAN_ALT_DOWN};
        case Key::Left: return {SCAN_LEFT, SCAN_LEFT, 115, SCAN_ALT_LEFT};
        case Key::Right: return {SCAN_RIGHT, SCAN_RIGHT, 116, SCAN_ALT_RIGHT};
        case Key::Home: return {71, 71, 119, 151};
        case Key::End: return {79, 79, 117, 159};
        case Key::PageUp: return {73, 73, 132, 153};
        case Key::PageDown: return {81, 81, 118, 161};
        case Key::Insert: return {82, 82, 146, 162};
        case Key::Delete: return {83, 83, 147, 163};
        case Key::F11: return {133, 135, 137, 139};
        case Key::F12: return {134, 136, 138, 140};
        default: break;
    }
    // Relies on F1 to F10 standing in sequence in Key. Ctrl+F3 gives n = 2 and so 94 + 2 = 96.
    if (key >= Key::F1 && key <= Key::F10) {
        uint8_t n = static_cast<uint8_t>(static_cast<int>(key) - static_cast<int>(Key::F1));
        return {static_cast<uint8_t>(59 + n), static_cast<uint8_t>(84 + n), static_cast<uint8_t>(94 + n),
                static_cast<uint8_t>(104 + n)};
    }
    return {0, 0, 0, 0};
}

// Leaves out[1] untouched, so a reader must go by the returned count.
int one(uint8_t code, uint8_t out[2]) {
    out[0] = code;
    return 1;
}

int two(uint8_t scan, uint8_t out[2]) {
    out[0] = 0;
    out[1] = scan;
    return 2;
}

}  // namespace

bool typed_as_text(Key key, Mods mods) {
    bool character = key == Key::Letter || key == Key::Digit || key == Key::Printable;
    return character && !mods.ctrl && !mods.alt;
}

int codes(Key key, char ch, Mods mods, uint8_t out[2]) {
    Extended ext = extended_codes(key);
    if (ext.plain) {
        // With several modifiers held, Alt wins over Ctrl and Ctrl over Shift: Ctrl+Alt+Up gives
        // 152, not 141.
        uint8_t scan = mods.alt ? ext.alt : mods.ctrl ? ext.ctrl : mods.shift ? ext.shift : ext.plain;
        return two(scan, out);
    }
    switch (key) {
        case Key::Enter:
            if (mods.alt) return two(28, out);
            return one(mods.ctrl ? 10 : 13, out);
        case Key::Escape: return mods.alt ? two(1, out) : one(KEY_ESC, out);
        case Key::Backspace:
            if (mods.alt) return two(14, out);
            return one(mods.ctrl ? 127 : 8, out);
        case Key::Tab:
            if (mods.alt) return two(165, out);
            if (mods.ctrl) return two(148, out);
            return mods.shift ? two(15, out) : one(9, out);
        case Key::Letter:
            // This check keeps the index into kLetterScan within 0 to 25; an upper-case letter
            // gets no code.
            if (ch < 'a' || ch > 'z') return 0;
            if (mods.alt) return two(kLetterScan[ch - 'a'], out);
            if (mods.ctrl) return one(static_cast<uint8_t>(ch - 'a' + 1), out);
            return 0;
        case Key::Digit:
            // Alt+1 .. Alt+9, Alt+0: 120 .. 129.
            if (ch < '0' || ch > '9' || !mods.alt) return 0;
            // 0 comes after 9 here, so it needs its own case: the formula for the other digits
            // would give it 119.
            return two(static_cast<uint8_t>(ch == '0' ? 129 : 119 + (ch - '0')), out);
        default: return 0;
    }
}

// DEL and the control characters match neither the ASCII test nor a table entry, so they end at
// -1. U+00E9 is found at index 2 and gives 0x82.
int cp437_from_unicode(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
    for (int i = 0; i < 128; ++i)
        if (kCp437High[i] == c) return 0x80 + i;
    return -1;
}

// The result fits in 16 bits, so its UTF-8 form never exceeds the three bytes per character that
// the console's buffers allow.
char32_t unicode_from_cp437(uint8_t b) { return b < 0x80 ? b : kCp437High[b - 0x80]; }

}  // namespace pc::keymap
