#pragma once
// The headless host: the program's window without a display, for tests.
//
// It plays the user one step at a time: each time the program waits for input (kbhit finding
// nothing new, getch with no key waiting), the next step is delivered: a key, a mouse motion or
// button, a window close. While the mouse driver still has motion to report, the wait lasts to
// the end of the driver's sample period first, so that each step's motion reaches the program
// on its own; a pause lets steps come closer together than that. When no step is left, the idle
// callback (if any) is asked for more; when it adds none, the program ends as if the window had
// been closed (through the quit handler). The frames the program would show are kept, unscaled,
// as RGB.
//
// In-process (unit tests): headless::install(), then inject steps, and look at frame() from the
// idle callback or after the code under test returned. The tests' quit handler usually throws,
// so that an orderly end comes back to the test.
//
// For the real binary: TOLVAR_SCRIPT=<file> selects this host, fed by the script. The keys of
// text mode (the mode menu) still come from standard input; the script drives the window. One
// step per line; blank lines and lines starting with '#' are skipped:
//
//   key N          an ordinary key with code N (0-255): key 27 is Esc, key 115 is 's'
//   ext N          an extended key: 0, then scan code N (ext 72 is Up, ext 152 Alt+Up, ext 38 Alt+L)
//   text STRING    each byte of the rest of the line as one key (text HS is 'H', then 'S')
//   move DX DY     mouse motion in screen pixels, fractions allowed (move -3 0.5)
//   down BUTTON    press left, right or middle
//   up BUTTON      release it
//   click BUTTON   press and release it within one wait, as a quick click that the window
//                  hands over in one go
//   pause MS       MS milliseconds (0 to 10000, fractions allowed) pass before the next step
//                  (a quit signal still ends the program at once),
//                  which then comes at once, even while the driver has motion to report: motion
//                  a pause apart within one sample period reaches the program as one event
//   idle [N]       N waits (default 1) that end with nothing new, as when the user does nothing
//                  for a moment (a held button keeps the program redrawing)
//   dump FILE      write the displayed frame, unscaled, as binary PPM (P6) to FILE, then go on
//                  with the next step at once
//   close          close the window: the program ends in order
//
// When the script is used up and the program waits for input, it ends as on close. The script
// is a plain file of at most 1 MiB; anything else, or a bad line, ends the program at the start
// with one line on standard error.
// TOLVAR_NOMOUSE=1 makes the mouse unavailable here too.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/settings.h"

namespace host::headless {

struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xFFRRGGBB, row by row
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Makes a fresh headless host the program's host (the key queue emptied) and gives the mouse
// driver its mouse (unless the settings say none: TOLVAR_NOMOUSE=1). With text_mode_keys, the steps also type the keys
// of text mode, instead of standard input.
void install(bool text_mode_keys = true, const Settings& settings = read_settings());

// Steps, played in order, one per wait of the program.
void key(uint8_t code);
void extended(uint8_t scan);
void text(std::string_view keys);
void motion(double dx, double dy);
void button(int button, bool down);  // 0 left, 1 right, 2 middle
void click(int button);
void pause(uint64_t ns);
void idle(int waits = 1);
void close();
size_t steps_left();

// Called when the program waits and no step is left; it may add steps (or look at the frame).
void on_idle(std::function<void()> callback);

// The last frame shown, and whether the window is open (a graphics mode is set) and how often
// it was opened.
const Frame& frame();
bool window_open();
int window_opens();

// Writes a frame as binary PPM; false when the file cannot be written.
bool write_ppm(const std::string& path, const Frame& frame);

// The host of TOLVAR_SCRIPT. On a bad script: nullptr, and error says why ("line 3: ...").
std::unique_ptr<Host> from_script(const std::string& path, std::string& error);
// The same from the script's text (for tests of the format).
std::unique_ptr<Host> from_script_text(std::string_view script, std::string& error);

}  // namespace host::headless
