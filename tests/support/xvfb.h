#pragma once
// A private X server for tests that need a real window: Xvfb on a display number of its own,
// stopped by the destructor, with helpers to find a window, take its picture and drive it with
// xdotool.
//
//   support::Xvfb x;
//   TOLVAR_REQUIRE_XVFB(x);                 // skips when Xvfb is not installed, fails if it won't start
//   setenv("DISPLAY", x.display().c_str(), 1);   // or pass {"DISPLAY", x.display()} to support::run
//   unsigned long w = support::find_window(x, "Tolvar");
//   support::Image shot = support::screenshot(x, w);
//   support::xdotool(x, "key --window " + std::to_string(w) + " Up");
#include <sys/types.h>

#include <functional>
#include <string>

#include "support/image.h"
#include "support/require.h"
#include "support/run.h"

namespace support {

class Xvfb {
public:
    explicit Xvfb(int width = 1280, int height = 1024);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    static bool installed();  // /usr/bin/Xvfb (or Xvfb on PATH) exists
    bool running() const { return pid_ > 0 && !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"
    const std::string& error() const { return error_; }      // why it did not start

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

// Xvfb and the tools the helpers below drive it with: each missing one skips with its package.
#define TOLVAR_REQUIRE_XVFB(x)                                                                             \
    do {                                                                                                   \
        if (!::support::Xvfb::installed()) TOLVAR_MISSING("Xvfb is not installed (apt-get install xvfb)"); \
        TOLVAR_REQUIRE_TOOL("/usr/bin/xdotool", "xdotool");                                                \
        TOLVAR_REQUIRE_TOOL("/usr/bin/xwininfo", "x11-utils");                                             \
        TOLVAR_REQUIRE_TOOL("/usr/bin/xwd", "x11-apps");                                                   \
        TOLVAR_REQUIRE_TOOL("/usr/bin/convert", "imagemagick");                                            \
        ASSERT_TRUE((x).running()) << "Xvfb did not start: " << (x).error();                               \
    } while (0)

// A window manager on the server (openbox, a light one that gives fullscreen as desktops do),
// for what a window does under one; stopped by the destructor.
class WindowManager {
public:
    explicit WindowManager(const Xvfb& x);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    static bool installed();  // /usr/bin/openbox exists
    bool running() const { return pid_ > 0; }
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string error_;
};

#define TOLVAR_REQUIRE_WINDOW_MANAGER(wm)                                                    \
    do {                                                                                     \
        if (!::support::WindowManager::installed())                                          \
            TOLVAR_MISSING("openbox is not installed (apt-get install openbox)");            \
        ASSERT_TRUE((wm).running()) << "the window manager did not start: " << (wm).error(); \
    } while (0)

// Runs a shell command with DISPLAY set to the server's, capturing stdout (stderr goes on to the
// test's stderr).
RunResult shell(const Xvfb& x, const std::string& command);

// Runs xdotool with these arguments on the server; true when it succeeded.
bool xdotool(const Xvfb& x, const std::string& args);

// The id of a visible window whose title is `title`, alone or followed by " - " and more (the
// grabber's title reads "Tolvar - pic.gif - ..."), waiting up to timeout_ms for it to appear; 0
// when none did.
unsigned long find_window(const Xvfb& x, const std::string& title, int timeout_ms = 10000);

// The window's title as the server has it ("" when there is no such window).
std::string window_title(const Xvfb& x, unsigned long window);

// Size of a window's inside, in pixels, and where it lies on the screen.
struct WindowSize {
    int width = 0, height = 0;
    int x = 0, y = 0;
};
WindowSize window_size(const Xvfb& x, unsigned long window);

// The window's pixels as the server shows them (xwd, read by ImageMagick); width 0 on failure.
Image screenshot(const Xvfb& x, unsigned long window);

// Takes the window's picture every pause_ms until `done` accepts one or timeout_ms have passed:
// for a picture that is drawn bit by bit after the window opens.
void screenshot_until(const Xvfb& x, unsigned long window, const std::function<bool(const Image&)>& done,
                      int timeout_ms = 15000, int pause_ms = 100);

}  // namespace support
