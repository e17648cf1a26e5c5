// The grabber in a real window on a private X server: the menu answered on standard input,
// keys and mouse sent to the window with xdotool, the window's pixels compared with what the
// grabber should show, and the sprites saved checked byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>

#include "app/screen.h"
#include "support/run.h"
#include "support/xvfb.h"

namespace {

using namespace app_test;

const std::string kOutput =
    "\nTOLVAR v1.0\n\nby Quorvel\n\n"
    "\nTOLVAR v1.0\n\nby Quorvel\n\n\n"
    "Your file has 320x200 pixels.\n\n"
    "1) 320x200\n2) 320x240\n3) 360x200\n4) 360x240\n"
    "5) 360x282  (Unavailable on some monitors)\n"
    "6) 320x400\n7) 320x480\n8) 360x400\n9) 360x480\n\n"
    "Please select a graphics mode...\n\n";

// Looks at the window until it shows the expected screen; "" then, else how it differs.
std::string wait_for_screen(const support::Xvfb& x, unsigned long window, const std::function<void(Screen&)>& draw) {
    Screen want = picture();
    draw(want);
    std::string diff;
    support::screenshot_until(
        x, window,
        [&](const support::Image& shot) {
            diff = difference(from_image(shot), want);
            return diff.empty();
        },
        15000, 50);
    return diff;
}

TEST(GrabberWindow, KeysAndMouseGrabSprites) {
    support::Xvfb x;
    TOLVAR_REQUIRE_XVFB(x);
    support::ScratchDir dir;
    dir.write("pic.pix", picture_pix());

    support::RunOptions o;
    o.args = {"pic.pix"};
    o.input = "1";
    o.cwd = dir.path();
    o.env = {{"DISPLAY", x.display()}, {"TOLVAR_SCALE", "1"}};
    o.unset_env = {"TOLVAR_SCRIPT", "TOLVAR_ASPECT", "TOLVAR_NOMOUSE"};
    o.timeout_ms = 60000;
    std::future<support::RunResult> program = support::run_in_background(o);

    const unsigned long window = support::find_window(x, "Tolvar");
    if (window != 0) {
        const std::string id = std::to_string(window);
        auto send = [&](const std::string& args) { EXPECT_TRUE(support::xdotool(x, args)) << args; };
        // The pointer rests inside the window before any motion counts.
        send("mousemove --window " + id + " 160 100");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { outline(s, 150, 85, 20, 30); }), "") << "start";

        send("key --window " + id + " Right");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { outline(s, 151, 85, 20, 30); }), "") << "Right";

        send("key --window " + id + " s");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { saved_box(s, 100, 50, "PBM001.PBM"); }), "") << "s";

        // The key that closes the box is the next event.
        send("key --window " + id + " Down");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { outline(s, 151, 86, 20, 30); }), "") << "Down";

        send("mousemove_relative --sync -- 20 10");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { outline(s, 171, 96, 20, 30); }), "") << "mouse";

        // The program looks at the buttons' state: a click is held until it has been seen.
        send("mousedown --window " + id + " 3");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { help_box(s, 100, 50); }), "") << "right button";
        send("mouseup --window " + id + " 3");
        send("mousedown --window " + id + " 1");
        EXPECT_EQ(wait_for_screen(x, window,
                                  [](Screen& s) {
                                      outline(s, 171, 96, 20, 30);
                                      size_label(s, 171, 127, 33, "20x30");
                                  }),
                  "")
            << "left button";
        send("mouseup --window " + id + " 1");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { outline(s, 171, 96, 20, 30); }), "") << "released";

        send("key --window " + id + " shift+s");
        EXPECT_EQ(wait_for_screen(x, window, [](Screen& s) { saved_box(s, 100, 50, "PBM002.PBM"); }), "") << "S";
        // The program may end on the key press, before xdotool has sent the release to its window.
        support::xdotool(x, "key --window " + id + " Escape");
    }
    const support::RunResult result = program.get();
    ASSERT_NE(window, 0u) << result.err;
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kOutput);
    EXPECT_EQ(dir.read("PBM001.PBM"), grab(151, 85, 20, 30));
    EXPECT_EQ(dir.read("PBM002.PBM"), grab(171, 96, 20, 30));
}

}  // namespace
