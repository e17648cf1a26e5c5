/*
 * Checks a mouse driver that programs reach through int33 against motion and button events fed in
 * from the host side. Each fixture resets the driver on a hand-driven clock and empties g_events;
 * tests then set a handler, range, ratio or position through call, feed events and compare what
 * position reads back or what record collected. The MouseDriver tests feed events through the
 * support helpers, while the Paced ones use the driver's host functions directly and poll report
 * themselves, so they see when an event is due as well as what it holds.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/clock.h"
#include "platform/pc/mouse_driver.h"
#include "support/clocks.h"
#include "support/mouse.h"

namespace {

struct Event {
    uint16_t ax, bx, cx, dx;
    bool operator==(const Event&) const = default;
};

// Shared by the tests because record is a plain function with nowhere else to put what it
// receives; SetUp empties it so that one test's events don't show up in the next.
std::vector<Event> g_events;

void record(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) { g_events.push_back({ax, bx, cx, dx}); }

MouseRegs call(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0, MouseHandler handler = nullptr) {
    MouseRegs r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    r.handler = handler;
    int33(r);
    return r;
}

struct Position {
    int x, y;
    bool operator==(const Position&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Position& p) { return os << "(" << p.x << ", " << p.y << ")"; }
std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "{ax " << e.ax << " bx " << e.bx << " cx " << e.cx << " dx " << e.dx << "}";
}

// Reads the position back through function 3. The cast to a signed 16 bits turns 0xFFFF into -1,
// so a position left of or above the origin would show as negative.
Position position() {
    MouseRegs r = call(0x03);
    return {static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx)};
}

constexpr uint64_t kMs = 1'000'000;

struct MouseDriver : ::testing::Test {
    void SetUp() override {
        support::use_manual_clock();
        pc::mouse_driver::test::reset();
        g_events.clear();
        MouseRegs r = call(0x00);
        ASSERT_EQ(r.ax, 0xFFFF);
    }
    void TearDown() override {
        pc::mouse_driver::test::reset();
        support::use_real_clocks();
    }
};

TEST_F(MouseDriver, ResetReportsThreeButtonsAndTheDefaultsOfMode13h) {
    MouseRegs r = call(0x00);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 3);
    EXPECT_EQ(position(), (Position{320, 100}));
    support::mouse_motion(10000, 10000);
    EXPECT_EQ(position(), (Position{639, 199}));
    support::mouse_motion(-100000, -100000);
    EXPECT_EQ(position(), (Position{0, 0}));
}

TEST_F(MouseDriver, WithoutADeviceEveryCallIsLeftAloneAndHostEventsAreIgnored) {
    // The handler goes in while the device is still there; otherwise an empty g_events would show
    // nothing about host events being ignored.
    call(0x0C, 0x7F, 0, record);
    pc::mouse_driver::set_available(false);
    MouseRegs r;  // all zero, as a program calling reset passes them
    int33(r);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bx, 0);
    r = call(0x03, 0x1234, 0x5678);
    EXPECT_EQ(r.cx, 0x1234);
    EXPECT_EQ(r.dx, 0x5678);
    support::mouse_motion(5, 5);
    support::mouse_button(0, true);
    EXPECT_TRUE(g_events.empty());

    // Back at the reset position with no button down, so the motion and the press made without the
    // device were dropped and not saved up.
    pc::mouse_driver::set_available(true);
    EXPECT_EQ(position(), (Position{320, 100}));
    EXPECT_EQ(call(0x03).bx, 0);
}

TEST_F(MouseDriver, EachEventCallsTheHandlerWithItsFlagButtonsAndPosition) {
    call(0x0C, 0x7F, 0, record);
    support::mouse_motion(3, 0);
    support::mouse_button(0, true);
    support::mouse_button(2, true);
    support::mouse_motion(-1, 2);
    support::mouse_button(1, true);
    support::mouse_button(0, false);
    support::mouse_button(1, false);
    support::mouse_button(2, false);
    // Each row is flag, buttons held, x, y. Buttons 0, 1 and 2 add 1, 2 and 4, so left and middle
    // together read 5. A release row shows the state after the release.
    std::vector<Event> expected = {
        {0x01, 0, 323, 100}, {0x02, 1, 323, 100}, {0x20, 5, 323, 100}, {0x01, 5, 322, 101},
        {0x08, 7, 322, 101}, {0x04, 6, 322, 101}, {0x10, 4, 322, 101}, {0x40, 0, 322, 101},
    };
    EXPECT_EQ(g_events, expected);
}

TEST_F(MouseDriver, OnlyEventsOfTheMaskAndRealChangesReachTheHandler) {
    call(0x0C, 0x1F, 0, record);
    support::mouse_button(2, true);  // middle: not in the mask
    support::mouse_button(0, true);
    support::mouse_button(0, true);   // already held
    support::mouse_button(1, false);  // not held
    support::mouse_button(3, true);   // no such button
    support::mouse_motion(0.4, 0);    // short of a mickey
    support::mouse_motion(0, 1);      // half a line at the default ratio
    ASSERT_EQ(g_events.size(), 1u);
    // The middle press made no event of its own but still counts as held, so the left press
    // reports 1 + 4 = 5.
    EXPECT_EQ(g_events[0], (Event{0x02, 5, 320, 100}));

    call(0x04, 639, 199);
    g_events.clear();
    support::mouse_motion(5, 5);  // pinned at the corner
    EXPECT_TRUE(g_events.empty());

    // With an empty mask neither event arrives, though the motion leaves the corner and the left
    // button is still held from above, so both are real changes.
    call(0x0C, 0, 0, record);
    support::mouse_motion(-5, -5);
    support::mouse_button(0, false);
    EXPECT_TRUE(g_events.empty());
}

struct RangeCase {
    uint16_t function, lo, hi;
    Position start, after;
};

TEST_F(MouseDriver, ANewRangeBringsThePositionInsideIt) {
    const RangeCase cases[] = {
        {0x07, 100, 200, {320, 100}, {200, 100}}, {0x07, 400, 500, {320, 100}, {400, 100}},
        {0x07, 500, 400, {320, 100}, {400, 100}},  // ends given the wrong way round
        {0x07, 0, 720, {320, 100}, {320, 100}},   {0x08, 0, 50, {320, 100}, {320, 50}},
        {0x08, 120, 110, {320, 100}, {320, 110}},
    };
    for (const RangeCase& c : cases) {
        call(0x00);
        call(0x04, static_cast<uint16_t>(c.start.x), static_cast<uint16_t>(c.start.y));
        call(c.function, c.lo, c.hi);
        EXPECT_EQ(position(), c.after) << "function " << c.function << " " << c.lo << ".." << c.hi;
    }
}

TEST_F(MouseDriver, PositionsStayInsideTheRangeFromThenOn) {
    call(0x07, 10, 719);
    call(0x08, 5, 479);
    call(0x04, 800, 2);
    EXPECT_EQ(position(), (Position{719, 5}));
    support::mouse_motion(-1000, 10000);
    EXPECT_EQ(position(), (Position{10, 479}));
    call(0x04, 30, 30);
    support::mouse_motion(4, 0);  // later motion starts from the position set
    EXPECT_EQ(position(), (Position{34, 30}));
}

struct RatioCase {
    uint16_t ratio_x, ratio_y;
    double mickeys_x, mickeys_y;
    int steps;
    Position moved;
};

// A ratio is the number of mickeys per 8 units, so the move is mickeys * 8 / ratio: three mickeys
// at ratio 3 give 24 / 3 = 8, where dropping the fraction at each step would give 2 + 2 + 2 = 6.
TEST_F(MouseDriver, TheRatioTurnsMickeysIntoUnitsCarryingFractions) {
    const RatioCase cases[] = {
        {8, 16, 10, 10, 1, {10, 5}},            // the defaults
        {4, 8, 10, 10, 1, {20, 10}},            // two units across, one line down per mickey
        {16, 16, 1, 1, 3, {1, 1}},              // half units add up
        {4, 8, 1.0 / 3, -1.0 / 3, 6, {4, -2}},  // thirds of a mickey make whole ones
        {4, 8, 0.25, 0.25, 3, {0, 0}},          // not yet a mickey
        {3, 3, 1, 1, 3, {8, 8}},                // 8/3 units per mickey
        {0, 0, 10, 10, 1, {10, 5}},             // a zero ratio leaves the previous one in force
    };
    for (const RatioCase& c : cases) {
        // Restores the default ratio, which the last case counts on: its zero ratio would
        // otherwise leave the 3/3 of the case before in force.
        call(0x00);
        call(0x0F, c.ratio_x, c.ratio_y);
        for (int i = 0; i < c.steps; ++i)
            support::mouse_motion(c.mickeys_x, c.mickeys_y);
        Position p = position();
        EXPECT_EQ((Position{p.x - 320, p.y - 100}), c.moved)
            << "ratio " << c.ratio_x << "/" << c.ratio_y << " mickeys " << c.mickeys_x << ", " << c.mickeys_y
            << " times " << c.steps;
    }
}

// Seven steps of 0.7 are 4.9 mickeys, which ends between units; the way back cancels out only if
// the part not yet shown is carried through the turn.
TEST_F(MouseDriver, MotionThereAndBackReturnsToTheStart) {
    call(0x0F, 3, 7);
    for (int i = 0; i < 7; ++i)
        support::mouse_motion(0.7, 0.3);
    for (int i = 0; i < 7; ++i)
        support::mouse_motion(-0.7, -0.3);
    EXPECT_EQ(position(), (Position{320, 100}));
}

}  // namespace

namespace {

// Unit per mickey across and down, a wide range, the pointer at (320, 100), every event handled.
struct Paced : MouseDriver {
    // The base SetUp goes first since it resets the driver, which would undo the ratio, ranges and
    // handler set here.
    void SetUp() override {
        MouseDriver::SetUp();
        call(0x0F, 8, 8);
        call(0x07, 0, 4000);
        call(0x08, 0, 4000);
        call(0x0C, 0x7F, 0, record);
    }
    // Sets the test clock to ms milliseconds.
    static void at(uint64_t ms) {
        support::use_manual_clock();  // back to 0
        support::advance_clock(ms * kMs);
    }
};

TEST_F(Paced, MotionOfAPeriodIsReportedAsOneEventAtItsEndEachPartClampedAsItCame) {
    // With this edge 320 + 150 = 470 is held at 400, and 400 - 30 = 370. Adding up the motion
    // before clamping would give 440 and end at 400.
    call(0x07, 0, 400);
    at(2);
    pc::mouse_driver::host_motion(150, 1);  // past the edge: held at 400
    at(5);
    pc::mouse_driver::host_motion(-30, 1);  // and back from there, not from 370
    EXPECT_EQ(pc::mouse_driver::next_report_ns(), 10 * kMs);
    at(9);
    EXPECT_FALSE(pc::mouse_driver::report());
    EXPECT_EQ(position(), (Position{320, 100})) << "nothing is reported before the period ends";
    at(10);
    EXPECT_TRUE(pc::mouse_driver::report());
    EXPECT_EQ(g_events, (std::vector<Event>{{0x01, 0, 370, 102}}));
    EXPECT_EQ(position(), (Position{370, 102}));
    EXPECT_EQ(pc::mouse_driver::next_report_ns(), UINT64_MAX) << "a still mouse has nothing due";
    EXPECT_FALSE(pc::mouse_driver::report());

    // Motion that comes back to where it was reported is no event.
    pc::mouse_driver::host_motion(4, 0);
    pc::mouse_driver::host_motion(-4, 0);
    at(20);
    EXPECT_FALSE(pc::mouse_driver::report());
    EXPECT_EQ(g_events.size(), 1u);
    EXPECT_EQ(pc::mouse_driver::next_report_ns(), UINT64_MAX);
}

TEST_F(Paced, ButtonChangesComeOnePerPollWithTheMotionMadeUpToThem) {
    // One host poll brings all of it, as a window does with a quick click.
    pc::mouse_driver::host_motion(3, 0);
    pc::mouse_driver::host_button(0, true);
    pc::mouse_driver::host_motion(2, 0);
    pc::mouse_driver::host_button(0, false);
    pc::mouse_driver::host_motion(1, 0);
    EXPECT_EQ(pc::mouse_driver::next_report_ns(), 0u);
    std::vector<bool> told;
    for (int poll = 0; poll < 4; ++poll)
        told.push_back(pc::mouse_driver::report());
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}))
        << "a change never comes at the poll right after one";
    // Flags combine: 0x03 is motion with the left press, at 320 + 3, and 0x05 is motion with the
    // left release, 2 further on. The last unit of motion came after both and waits for the
    // period.
    EXPECT_EQ(g_events, (std::vector<Event>{{0x03, 1, 323, 100}, {0x05, 0, 325, 100}}));
    EXPECT_EQ(pc::mouse_driver::next_report_ns(), 10 * kMs) << "the rest waits for the period's end";
    at(10);
    EXPECT_TRUE(pc::mouse_driver::report());
    EXPECT_EQ(g_events.back(), (Event{0x01, 0, 326, 100}));
}

TEST_F(Paced, SettingThePositionKeepsTheMotionNotYetReported) {
    pc::mouse_driver::host_motion(5, 0);
    pc::mouse_driver::host_button(1, true);
    pc::mouse_driver::host_motion(0, 7);
    call(0x04, 100, 50);
    EXPECT_EQ(position(), (Position{100, 50}));
    EXPECT_TRUE(pc::mouse_driver::report());
    // The poll right after a button change brings no event, so this one just uses up that turn;
    // the list below would show a stray event.
    pc::mouse_driver::report();
    at(10);
    EXPECT_TRUE(pc::mouse_driver::report());
    EXPECT_EQ(g_events, (std::vector<Event>{{0x09, 2, 105, 50}, {0x01, 2, 105, 57}}));
}

TEST_F(Paced, TheRateSetsThePeriodAndOnlyRatesFrom10To500Count) {
    const struct {
        int rate;
        bool taken;
        uint64_t period_ms;  // the period in force afterwards
    } cases[] = {
        {40, true, 25}, {10, true, 100},  {500, true, 2},    {200, true, 5},
        {9, false, 10}, {501, false, 10}, {-100, false, 10}, {0, false, 10},
    };
    for (const auto& c : cases) {
        // Puts the default 10 ms period back, so a refused rate is seen to leave that in force and
        // not the rate of an earlier case.
        pc::mouse_driver::test::reset();
        call(0x00);
        at(0);
        EXPECT_EQ(pc::mouse_driver::set_rate(c.rate), c.taken) << c.rate;
        pc::mouse_driver::host_motion(10, 10);
        // The clock is at 0, so the due time equals the period, 1000 / rate ms: 25 ms at 40, 5 ms
        // at 200.
        EXPECT_EQ(pc::mouse_driver::next_report_ns(), c.period_ms * kMs) << c.rate;
    }
}

}  // namespace
