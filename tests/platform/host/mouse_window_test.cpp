// The real pointer over the real window: X events through SDL into the driver and the handler.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "modex/modex.h"
#include "platform/host/host.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/mouse_driver.h"
#include "support/pump.h"
#include "support/xvfb.h"

namespace {

using support::pump_for;

// Until the condition holds or a generous time has passed (the X server and SDL answer within
// milliseconds).
bool pump_until(const std::function<bool()>& done) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        pump_for(5);
        if (done()) return true;
    }
    return false;
}

struct MouseWindow : ::testing::Test {
    support::Xvfb x;
    unsigned long window = 0;
    std::string saved_display;
    bool had_display = false;

    void SetUp() override {
        if (const char* d = std::getenv("DISPLAY")) {
            had_display = true;
            saved_display = d;
        }
        TOLVAR_REQUIRE_XVFB(x);
        setenv("DISPLAY", x.display().c_str(), 1);
        setenv("TOLVAR_SCALE", "2", 1);  // two host pixels to the screen pixel
        unsetenv("TOLVAR_NOMOUSE");
        pc::mouse_driver::test::reset();
        pc::mouse_driver::set_available(false);  // until the window says it has a mouse
        MouseInstalled = MouseButtonStatus = MouseX = MouseY = 0;
        inhandler = 0;
        host::use_host(host::make_window_host());
        x_set_mode(0, 360);  // 320 x 200
        pump_for(100);       // the window appears with the first frame
        window = support::find_window(x, "Tolvar");
        ASSERT_NE(window, 0ul) << "no window";
        // No window manager gives the focus here: take it, as a click on the window would.
        ASSERT_TRUE(support::xdotool(x, "windowfocus --sync " + std::to_string(window)));
        pump_for(200);
        ASSERT_EQ(x_mouse_init(), 1);
        x_mouse_window(0, 0, 300, 170);
        x_position_mouse(150, 85);
    }

    void TearDown() override {
        x_mouse_remove();
        if (host::current_host()) {
            x_text_mode();
            host::use_host(nullptr);
        }
        pc::mouse_driver::test::reset();
        unsetenv("TOLVAR_SCALE");
        if (had_display)
            setenv("DISPLAY", saved_display.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    bool xdo(const std::string& args) { return support::xdotool(x, args); }
};

TEST_F(MouseWindow, ThePointerMovesTheMouseByScreenPixels) {
    ASSERT_TRUE(xdo("mousemove_relative -- 20 -10"));
    EXPECT_TRUE(pump_until([] { return MouseX == 160 && MouseY == 80; })) << "mouse at " << MouseX << ", " << MouseY;

    // Half a screen pixel waits for the other half.
    ASSERT_TRUE(xdo("mousemove_relative -- -1 0"));
    pump_for(100);
    EXPECT_EQ(MouseX, 160);
    ASSERT_TRUE(xdo("mousemove_relative -- -1 0"));
    EXPECT_TRUE(pump_until([] { return MouseX == 159; })) << "mouse at " << MouseX;

    // The mouse window holds, however far the hand goes.
    ASSERT_TRUE(xdo("mousemove_relative -- 900 900"));
    EXPECT_TRUE(pump_until([] { return MouseX == 300 && MouseY == 170; })) << "mouse at " << MouseX << ", " << MouseY;
}

TEST_F(MouseWindow, ButtonsReachTheStateWithoutMovingTheMouse) {
    ASSERT_TRUE(xdo("mousedown 1"));
    EXPECT_TRUE(pump_until([] { return MouseButtonStatus == 1; })) << MouseButtonStatus;
    ASSERT_TRUE(xdo("mousedown 3"));
    EXPECT_TRUE(pump_until([] { return MouseButtonStatus == 3; })) << MouseButtonStatus;
    ASSERT_TRUE(xdo("mouseup 1"));
    ASSERT_TRUE(xdo("mouseup 3"));
    EXPECT_TRUE(pump_until([] { return MouseButtonStatus == 0; })) << MouseButtonStatus;
    EXPECT_EQ(MouseX, 150);
    EXPECT_EQ(MouseY, 85);
}

TEST_F(MouseWindow, WithoutAMouseTheProgramRunsOnTheKeyboardAlone) {
    x_mouse_remove();
    x_text_mode();
    host::use_host(nullptr);
    setenv("TOLVAR_NOMOUSE", "1", 1);
    host::use_host(host::make_window_host());
    x_set_mode(0, 360);
    unsetenv("TOLVAR_NOMOUSE");
    EXPECT_EQ(x_mouse_init(), 0);
    x_position_mouse(150, 85);
    ASSERT_TRUE(xdo("mousemove_relative -- 20 20"));
    ASSERT_TRUE(xdo("click 1"));
    pump_for(200);
    EXPECT_EQ(MouseX, 150);
    EXPECT_EQ(MouseY, 85);
    EXPECT_EQ(MouseButtonStatus, 0);
}

}  // namespace
