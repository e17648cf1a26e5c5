/*
 * Checks that the mouse globals follow the driver: motion and button changes fed in through the
 * support functions reach mouse_handler, which fills MouseX, MouseY and MouseButtonStatus, and the
 * tests compare these with set values or with the position the driver itself reports. The driver
 * counts two horizontal units per pixel, so its x is halved on the way. The screen size has to be
 * set before x_mouse_init, which takes the first range from it. The globals and the driver outlive
 * a test, so the fixture resets them.
 */
#include <gtest/gtest.h>

#include "modex/modex.h"
#include "platform/pc/mouse_driver.h"
#include "support/mouse.h"

namespace {

struct Pixel {
    uint16_t x, y;
    bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pixel& p) { return os << "(" << p.x << ", " << p.y << ")"; }

Pixel mouse() { return {MouseX, MouseY}; }

// Asks the driver itself, past the globals the handler fills; cx is in driver units, two per
// pixel.
MouseRegs driver_position() {
    MouseRegs r;
    r.ax = 0x03;
    int33(r);
    return r;
}

struct XMouse : ::testing::Test {
    void SetUp() override {
        pc::mouse_driver::test::reset();
        MouseInstalled = 0;
        MouseButtonStatus = 0;
        MouseX = MouseY = 0;
        inhandler = 0;
        set_screen(320, 200);
    }
    void TearDown() override {
        x_mouse_remove();
        pc::mouse_driver::test::reset();
    }
    static void set_screen(uint16_t width, uint16_t height) {
        ScrnPhysicalPixelWidth = width;
        ScrnPhysicalHeight = height;
    }
};

TEST_F(XMouse, InitAttachesAndTakesTheDriversPosition) {
    EXPECT_EQ(x_mouse_init(), 1);
    EXPECT_EQ(MouseInstalled, 1);
    MouseRegs r = driver_position();
    EXPECT_EQ(mouse(), (Pixel{static_cast<uint16_t>(r.cx >> 1), r.dx}));
    EXPECT_EQ(MouseButtonStatus, 0);
}

TEST_F(XMouse, BothDriverUnitsOfAPixelReadAsThatPixel) {
    // Pixel 159 is units 318 and 319, and halving with the remainder dropped gives 159 for both.
    for (uint16_t k : {0, 1, 159, 359}) {
        for (uint16_t cx : {uint16_t(2 * k), uint16_t(2 * k + 1)}) {
            mouse_handler(0x01, 0, cx, 7);
            EXPECT_EQ(mouse(), (Pixel{k, 7})) << "cx " << cx;
        }
    }
    // The same through the driver, at one unit per mickey so that odd units occur.
    ASSERT_EQ(x_mouse_init(), 1);
    // Pixel 100 is unit 200. Function 0Fh then sets 8 mickeys per 8 units, so the first mickey
    // reaches 201, still pixel 100, and the second 202, pixel 101.
    x_position_mouse(100, 50);
    MouseRegs r;
    r.ax = 0x0F;
    r.cx = 8;
    r.dx = 8;
    int33(r);
    support::mouse_motion(1, 0);
    EXPECT_EQ(driver_position().cx, 201);
    EXPECT_EQ(mouse(), (Pixel{100, 50}));
    support::mouse_motion(1, 0);
    EXPECT_EQ(mouse(), (Pixel{101, 50}));
}

TEST_F(XMouse, ButtonsWithoutMotionLeaveThePositionAlone) {
    ASSERT_EQ(x_mouse_init(), 1);
    x_position_mouse(40, 30);
    support::mouse_button(0, true);
    EXPECT_EQ(MouseButtonStatus, 1);
    support::mouse_button(1, true);
    EXPECT_EQ(MouseButtonStatus, 3);
    EXPECT_EQ(mouse(), (Pixel{40, 30}));
    support::mouse_button(0, false);
    support::mouse_button(1, false);
    EXPECT_EQ(MouseButtonStatus, 0);
    EXPECT_EQ(mouse(), (Pixel{40, 30}));
}

TEST_F(XMouse, TheMiddleButtonShowsOnlyWithOtherEvents) {
    ASSERT_EQ(x_mouse_init(), 1);
    x_position_mouse(40, 30);
    support::mouse_button(2, true);
    EXPECT_EQ(MouseButtonStatus, 0);  // its own press raises no event
    support::mouse_motion(1, 0);
    EXPECT_EQ(MouseButtonStatus, 4);
    EXPECT_EQ(mouse(), (Pixel{41, 30}));
    support::mouse_button(2, false);
    EXPECT_EQ(MouseButtonStatus, 4);  // nor its release: the next event brings it
    // One event brings the new press and drops the old middle bit, 4 to 1, since the whole button
    // state is stored.
    support::mouse_button(0, true);
    EXPECT_EQ(MouseButtonStatus, 1);
}

TEST_F(XMouse, OneMickeyIsOnePixelOnBothAxesWithFractionsCarried) {
    ASSERT_EQ(x_mouse_init(), 1);
    x_position_mouse(100, 100);
    support::mouse_motion(5, -7);
    EXPECT_EQ(mouse(), (Pixel{105, 93}));
    for (int i = 0; i < 3; ++i)
        support::mouse_motion(1.0 / 3, 0.5);
    EXPECT_EQ(mouse(), (Pixel{106, 94}));
}

// Pinning must leave as much room to the left of the pixel as to the right. From unit 200 a step
// of -1/3 mickey is -2/3 of a unit; cut down to 199, the very first step would already read as
// pixel 99 instead of the third.
TEST_F(XMouse, SlowMotionIsAsSlowToTheLeftAsToTheRightWhenPinnedAfterEachPixel) {
    ASSERT_EQ(x_mouse_init(), 1);
    // Like the grab loop: pin the mouse to the pixel reached each time it moves.
    auto steps_to_next_pixel = [](double mickeys) {
        x_position_mouse(100, 100);
        for (int step = 1; step <= 10; ++step) {
            support::mouse_motion(mickeys, 0);
            if (MouseX != 100) {
                x_position_mouse(MouseX, MouseY);
                return step;
            }
        }
        return 0;
    };
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(steps_to_next_pixel(1.0 / 3), 3);
        EXPECT_EQ(steps_to_next_pixel(-1.0 / 3), 3);
    }
}

TEST_F(XMouse, RangesHoldTheMouseAndANewWindowBringsItInside) {
    struct Case {
        uint16_t width, height, dx, dy;
    };
    for (Case c : {Case{320, 200, 20, 30}, Case{360, 480, 100, 100}, Case{320, 240, 4, 1}}) {
        set_screen(c.width, c.height);
        ASSERT_EQ(x_mouse_init(), 1);
        support::mouse_motion(10000, 10000);
        // The first range is a pixel wider and a line taller than the screen.
        EXPECT_EQ(mouse(), (Pixel{c.width, c.height}));

        uint16_t x1 = static_cast<uint16_t>(c.width - c.dx), y1 = static_cast<uint16_t>(c.height - c.dy);
        // At 320 x 200 the window ends at (300, 170) while the mouse stands at (320, 200), so the
        // driver has to pull it in to cx 600 and dx 170 without any motion.
        x_mouse_window(0, 0, x1, y1);
        MouseRegs r = driver_position();
        EXPECT_EQ(r.cx, 2 * x1);
        EXPECT_EQ(r.dx, y1);
        support::mouse_motion(-1, -1);
        support::mouse_motion(10000, 10000);
        EXPECT_EQ(mouse(), (Pixel{x1, y1}));
        support::mouse_motion(-10000, -10000);
        EXPECT_EQ(mouse(), (Pixel{0, 0}));
        x_mouse_remove();
    }
}

TEST_F(XMouse, PositionMovesTheDriverAndMotionGoesOnFromThere) {
    ASSERT_EQ(x_mouse_init(), 1);
    x_position_mouse(150, 85);
    EXPECT_EQ(mouse(), (Pixel{150, 85}));
    MouseRegs r = driver_position();
    EXPECT_EQ(r.cx, 300);
    EXPECT_EQ(r.dx, 85);
    // The guard must be down again, or the motion below would be lost.
    EXPECT_EQ(inhandler, 0);
    support::mouse_motion(2, 3);
    EXPECT_EQ(mouse(), (Pixel{152, 88}));
}

TEST_F(XMouse, AnEventWhileTheGuardIsUpIsLost) {
    ASSERT_EQ(x_mouse_init(), 1);
    x_position_mouse(150, 85);
    inhandler = 1;  // as while x_position_mouse talks to the driver
    // The driver still moves to (155, 90), which is why one more mickey ends at 156.
    support::mouse_motion(5, 5);
    support::mouse_button(0, true);
    EXPECT_EQ(mouse(), (Pixel{150, 85}));
    EXPECT_EQ(MouseButtonStatus, 0);
    inhandler = 0;
    support::mouse_motion(1, 0);  // the next event brings the whole current state
    EXPECT_EQ(mouse(), (Pixel{156, 90}));
    EXPECT_EQ(MouseButtonStatus, 1);
}

TEST_F(XMouse, RemoveDetachesOnceAndNeverTouchesAHandlerItDidNotAttach) {
    ASSERT_EQ(x_mouse_init(), 1);
    x_position_mouse(10, 10);
    x_mouse_remove();
    EXPECT_EQ(MouseInstalled, 0);
    support::mouse_motion(5, 5);
    support::mouse_button(0, true);
    EXPECT_EQ(mouse(), (Pixel{10, 10}));
    EXPECT_EQ(MouseButtonStatus, 0);

    // Detached already: a second remove must leave the driver's handler as it is.
    MouseRegs r;
    r.ax = 0x0C;
    r.cx = 0x1F;
    r.handler = mouse_handler;
    int33(r);
    // MouseInstalled is 0 by now, so the handler attached through int33 must stay. The left button
    // is still held from before, hence status 1 after the motion.
    x_mouse_remove();
    support::mouse_motion(1, 0);
    EXPECT_EQ(MouseButtonStatus, 1);
    EXPECT_NE(mouse(), (Pixel{10, 10}));
    // An empty event mask detaches the handler by hand, since x_mouse_remove in TearDown would
    // leave it.
    r.cx = 0;
    int33(r);
}

TEST_F(XMouse, WithoutADriverTheKeyboardAloneDrivesAndPositionStillSets) {
    pc::mouse_driver::set_available(false);
    EXPECT_EQ(x_mouse_init(), 0);
    EXPECT_EQ(MouseInstalled, 0);
    x_mouse_window(0, 0, 300, 170);
    // With no driver to ask, x_position_mouse has to set MouseX and MouseY itself. The events
    // after it change nothing, as no handler is attached.
    x_position_mouse(150, 85);
    EXPECT_EQ(mouse(), (Pixel{150, 85}));
    support::mouse_motion(5, 5);
    support::mouse_button(0, true);
    EXPECT_EQ(mouse(), (Pixel{150, 85}));
    EXPECT_EQ(MouseButtonStatus, 0);
    x_mouse_remove();
    EXPECT_EQ(MouseInstalled, 0);
}

}  // namespace
