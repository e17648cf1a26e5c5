#pragma once
// PC BIOS key codes for the keys of today's keyboards, shared by the window and the terminal.
//
// A typed character reaches the program as the code page 437 byte of the text the keyboard
// layout produces; every other key as its BIOS code: Enter 13, Esc 27, Backspace 8, Tab 9,
// Ctrl+letter 1-26, or an extended key as 0 followed by its scan code (the scan code depends on
// Shift, Ctrl and Alt as on the PC: Alt+Up is 152, Ctrl+Left 115, Alt+F1 104, Alt+L 38).
#include <cstdint>

namespace pc::keymap {

enum class Key : uint8_t {
    None,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Enter,
    Escape,
    Backspace,
    Tab,
    Letter,     // with the letter 'a'..'z' the layout puts on the key
    Digit,      // with the digit '0'..'9' of the main row
    Printable,  // any other key that types a character
};

struct Mods {
    bool shift = false, ctrl = false, alt = false;
};

// Whether the key is left to the text the layout produces (a character typed without Ctrl or Alt).
bool typed_as_text(Key key, Mods mods);

// The codes of a key press that is not typed text: writes 1 byte, or 2 (0 and the scan code)
// into out and returns their number; 0 when the PC keyboard has no code for it.
int codes(Key key, char ch, Mods mods, uint8_t out[2]);

// The code page 437 byte that shows this Unicode character; -1 when it has none. Control
// characters have none: typed text never carries them.
int cp437_from_unicode(char32_t c);

// The Unicode character that code page 437 shows for byte b (b >= 0x80; below that ASCII).
char32_t unicode_from_cp437(uint8_t b);

}  // namespace pc::keymap
