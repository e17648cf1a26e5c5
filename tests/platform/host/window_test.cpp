// The real SDL window, on a private X server.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "modex/modex.h"
#include "platform/host/clock.h"
#include "platform/host/host.h"
#include "platform/host/platform.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/vga.h"
#include "support/pump.h"
#include "support/run.h"
#include "support/sanitizers.h"
#include "support/xvfb.h"

namespace {

struct Quit {};

// Under AddressSanitizer the GL driver of the X server's GLX stays loaded for the whole test
// program, as it stays for the whole run of the program: SDL unloads it with each window that used
// it, and LeakSanitizer then counts the driver's own lasting state, unreachable once the driver is
// gone, as leaked, with nothing left to name the library by.
void hold_gl_driver() {
    void* glx = dlopen("libGLX_mesa.so.0", RTLD_LAZY);
    char dir[PATH_MAX];
    if (glx && dlinfo(glx, RTLD_DI_ORIGIN, dir) == 0)
        dlopen((std::string(dir) + "/dri/swrast_dri.so").c_str(), RTLD_LAZY);
}

struct Window : ::testing::Test {
    static support::Xvfb* x;
    static void SetUpTestSuite() {
        if (support::address_sanitizer) hold_gl_driver();
        x = new support::Xvfb();
    }
    static void TearDownTestSuite() {
        delete x;
        x = nullptr;
    }
    void SetUp() override {
        TOLVAR_REQUIRE_XVFB(*x);
        setenv("DISPLAY", x->display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("TOLVAR_ASPECT");
        unsetenv("TOLVAR_NOMOUSE");
        pc::vga::power_on();
        pc::mouse_driver::test::reset();
        host::set_quit_handler([] { throw Quit{}; });
    }
    void TearDown() override {
        host::use_host(nullptr);
        host::set_quit_handler(nullptr);
        unsetenv("TOLVAR_SCALE");
        unsetenv("TOLVAR_ASPECT");
        unsetenv("TOLVAR_RENDERER");
    }

    // Mode 13h through the BIOS, with the window host, and a picture that uses every colour.
    unsigned long open_mode_13h() {
        host::use_host(host::make_window_host());
        BiosRegs r;
        r.ax = 0x0013;
        int10(r);
        outp(0x3C8, 0);
        for (int i = 0; i < 256; ++i) {
            outp(0x3C9, static_cast<uint8_t>(i & 63));
            outp(0x3C9, static_cast<uint8_t>((i * 7) & 63));
            outp(0x3C9, static_cast<uint8_t>(i >> 2));
        }
        for (int y = 0; y < 200; ++y)
            for (int px = 0; px < 320; ++px)
                video_write(static_cast<uint16_t>(y * 320 + px), static_cast<uint8_t>(px + y * 3));
        settle();
        return support::find_window(*x, "Tolvar");
    }

    // Lets the window take its events and show the last frame.
    static void settle(int ms = 150) { support::pump_for(ms); }

    // Collects the keys the window delivers until `count` arrived or a few seconds passed.
    static std::vector<int> keys(size_t count) {
        std::vector<int> got;
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (got.size() < count && std::chrono::steady_clock::now() < give_up) {
            support::pump_for(5);
            while (host::events::key_waiting())
                got.push_back(getch());
        }
        return got;
    }

    static MouseRegs mouse_state() {
        MouseRegs r;
        r.ax = 3;
        int33(r);
        return r;
    }
};
support::Xvfb* Window::x = nullptr;

TEST_F(Window, ShowsMode13hAtTheForcedScaleWithItsPalette) {
    struct {
        int scale;
        bool aspect;
        int width, height;
        const char* renderer;
    } cases[] = {{1, false, 320, 200, "software"},
                 {2, false, 640, 400, "software"},
                 {2, false, 640, 400, "accelerated"},
                 {1, true, 320, 240, "accelerated"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renderer);
        setenv("TOLVAR_SCALE", std::to_string(c.scale).c_str(), 1);
        setenv("TOLVAR_RENDERER", c.renderer, 1);
        if (c.aspect) setenv("TOLVAR_ASPECT", "1", 1);
        unsigned long w = open_mode_13h();
        ASSERT_NE(w, 0u) << "no window at scale " << c.scale;
        std::vector<uint32_t> expected;
        pc::vga::render(expected);
        support::Image shot = support::screenshot(*x, w);
        ASSERT_EQ(shot.width, c.width) << "scale " << c.scale;
        ASSERT_EQ(shot.height, c.height) << "scale " << c.scale;
        int wrong = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int px = 0; px < shot.width; ++px) {
                uint32_t got = shot.pixel(px, y);
                if (c.aspect) {
                    // 200 rows stretched to 240 by a fraction: each shown row blends the two
                    // screen rows it lies between, and nothing else; the columns stay whole.
                    double at = std::clamp((y + 0.5) * 200.0 / shot.height - 0.5, 0.0, 199.0);
                    int above = static_cast<int>(at), below = std::min(above + 1, 199);
                    uint32_t a = expected[static_cast<size_t>(above) * 320 + px],
                             b = expected[static_cast<size_t>(below) * 320 + px];
                    bool between = true;
                    for (int shift : {0, 8, 16}) {
                        int g = got >> shift & 255, lo = std::min(a >> shift & 255, b >> shift & 255),
                            hi = std::max(a >> shift & 255, b >> shift & 255);
                        between = between && g >= lo - 1 && g <= hi + 1;
                    }
                    if (!between && wrong++ < 5)
                        ADD_FAILURE() << "pixel " << px << "," << y << " is " << std::hex << got << ", not between "
                                      << a << " and " << b;
                    continue;
                }
                // Nearest sampling at the centre of each shown row.
                int sy = static_cast<int>((y + 0.5) * 200.0 / shot.height);
                uint32_t want = expected[static_cast<size_t>(sy) * 320 + px / c.scale] & 0xFFFFFF;
                if (got != want && wrong++ < 5)
                    ADD_FAILURE() << "scale " << c.scale << " pixel " << px << "," << y << " is " << std::hex << got
                                  << " not " << want;
            }
        EXPECT_EQ(wrong, 0);

        // A change reaches the window with the next frame.
        video_write(0, 0);
        outp(0x3C8, 0);
        for (uint8_t v : {63, 63, 63})
            outp(0x3C9, v);
        settle();
        shot = support::screenshot(*x, w);
        EXPECT_EQ(shot.pixel(0, 0), 0xFFFFFFu);

        BiosRegs text;
        text.ax = 0x0003;
        int10(text);
        EXPECT_EQ(support::find_window(*x, "Tolvar", 300), 0u) << "text mode closes the window";
        host::use_host(nullptr);
        unsetenv("TOLVAR_ASPECT");
    }
}

// Xvfb has no window manager: where the program puts its window is where it is.
TEST_F(Window, FollowsTheScreenSizeCentredUnlessMovedAndStaysOnTheDesktop) {
    host::use_host(host::make_window_host());
    x_set_mode(0, 360);  // 320 x 200: scale 3 is the largest that fits 1280 x 1024 with a frame
    settle();
    unsigned long w = support::find_window(*x, "Tolvar");
    ASSERT_NE(w, 0u);
    auto at = [&] {
        support::WindowSize s = support::window_size(*x, w);
        return std::to_string(s.width) + "x" + std::to_string(s.height) + "+" + std::to_string(s.x) + "+" +
               std::to_string(s.y);
    };
    EXPECT_EQ(at(), "960x600+160+212");
    x_set_mode(8, 360);  // 360 x 480
    settle();
    EXPECT_EQ(at(), "720x960+280+32") << "centred again";

    settle(600);  // long after the program placed it: a move now is the user's
    ASSERT_TRUE(support::xdotool(*x, "windowmove --sync " + std::to_string(w) + " 500 500"));
    settle();
    x_set_mode(0, 360);
    settle();
    EXPECT_EQ(at(), "960x600+320+424") << "where the user put it, as far as the desktop allows";
}

TEST_F(Window, TheRendererIsForcedByNameAndIsSoftwareWhereOpenGlWouldBe) {
    host::use_host(host::make_window_host());
    x_set_mode(0, 360);  // starts the window system
    EXPECT_FALSE(host::x_server_offers_direct_rendering(x->display().c_str())) << "Xvfb draws OpenGL itself";
    const struct {
        const char* variable;
        const char* value;
        bool software;
    } cases[] = {{"TOLVAR_RENDERER", "software", true},
                 {"TOLVAR_RENDERER", "accelerated", false},
                 {"LIBGL_ALWAYS_SOFTWARE", "1", true},
                 {"GALLIUM_DRIVER", "llvmpipe", true},
                 {"TOLVAR_RENDERER", "", true}};  // Xvfb
    for (const auto& c : cases) {
        setenv(c.variable, c.value, 1);
        EXPECT_EQ(host::software_renderer_chosen(), c.software) << c.variable << "=" << c.value;
        unsetenv(c.variable);
    }

    support::RunResult r = support::run([] {
        setenv("TOLVAR_RENDERER", "opengl", 1);
        host::software_renderer_chosen();
        std::exit(0);
    });
    EXPECT_EQ(r.err, "tolvar: TOLVAR_RENDERER is \"software\" or \"accelerated\", not \"opengl\": chosen as usual\n");
}

TEST_F(Window, KeysReachTheProgramAsPcCodes) {
    setenv("TOLVAR_SCALE", "1", 1);
    ASSERT_NE(open_mode_13h(), 0u);
    support::xdotool(*x,
                     "key a alt+l ctrl+a Up alt+Up alt+Return F1 numbersign shift+Left ctrl+Right Escape "
                     "BackSpace Return Tab alt+F5 Delete");
    std::vector<int> expected = {'a', 0, 38, 1, 0, 72, 0, 152, 0, 59, '#', 0, 75, 0, 116, 27, 8, 13, 9, 0, 108, 0, 83};
    EXPECT_EQ(keys(expected.size()), expected);
    settle(50);
    EXPECT_EQ(kbhit(), 0) << "a key came twice (key press and its text)";
}

TEST_F(Window, CtrlF10LetsTheMouseGoAndAClickTakesItBackUnseen) {
    setenv("TOLVAR_SCALE", "2", 1);
    ASSERT_NE(open_mode_13h(), 0u);
    MouseRegs reset;
    int33(reset);
    ASSERT_EQ(reset.ax, 0xFFFF) << "the window has a mouse";
    settle();
    MouseRegs start = mouse_state();
    support::xdotool(*x, "mousemove_relative 20 0");
    settle();
    MouseRegs moved = mouse_state();
    EXPECT_GT(moved.cx, start.cx) << "captured: motion moves the driver";

    support::xdotool(*x, "key ctrl+F10");
    settle();
    support::xdotool(*x, "mousemove_relative 20 0");
    settle();
    EXPECT_EQ(mouse_state().cx, moved.cx) << "released: motion is not the program's";
    support::xdotool(*x, "click 1");
    settle();
    EXPECT_EQ(mouse_state().bx, 0) << "the click that takes the mouse back is not passed on";
    support::xdotool(*x, "mousemove_relative 20 0");
    settle();
    EXPECT_GT(mouse_state().cx, moved.cx);
    EXPECT_EQ(kbhit(), 0) << "Ctrl+F10 is not a key of the program";
}

TEST(NoDisplay, OneClearLineAndAnOrderlyEnd) {
    struct {
        const char* display;
        const char* scale;  // TOLVAR_SCALE
        const char* starts;
        int lines;
    } cases[] = {
        {nullptr, nullptr, "tolvar: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)\n", 1},
        {":9876", nullptr, "tolvar: cannot open a window: ", 1},
        // The display's name is shown, never obeyed: no line of its own, no command to the terminal.
        {":9876\n\x1b]2;owned\x07", nullptr,
         "tolvar: cannot open a window: cannot connect to the X display :9876\\x0a\\x1b]2;owned\\x07\n", 1},
        // A scale that is no whole number is said at the start and left out.
        {nullptr, "2x",
         "tolvar: TOLVAR_SCALE is not a whole number from 1 to 64; the largest scale that fits is used\n"
         "tolvar: cannot open a window: no display",
         2},
    };
    for (const auto& c : cases) {
        support::RunResult r = support::run([&] {
            if (c.display)
                setenv("DISPLAY", c.display, 1);
            else
                unsetenv("DISPLAY");
            if (c.scale)
                setenv("TOLVAR_SCALE", c.scale, 1);
            else
                unsetenv("TOLVAR_SCALE");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            pc::vga::power_on();
            host::init(host::make_window_host);
            std::printf("menu\n");
            BiosRegs regs;
            regs.ax = 0x0013;
            int10(regs);
            std::printf("not reached\n");
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "menu\n");
        EXPECT_EQ(r.err.rfind(c.starts, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.lines) << r.err;
    }
}

}  // namespace

namespace {

TEST(Placement, IntegerScaleCentredWithBars) {
    struct {
        int w, h, out_w, out_h, forced;
        bool aspect;
        host::Placement want;
    } cases[] = {
        {320, 200, 320, 200, 0, false, {0, 0, 320, 200, 1, 1}},
        {320, 200, 1000, 700, 0, false, {20, 50, 960, 600, 3, 3}},
        {320, 200, 1000, 700, 2, false, {180, 150, 640, 400, 2, 2}},
        {320, 200, 500, 300, 2, false, {90, 50, 320, 200, 1, 1}},  // the forced scale does not fit
        {320, 200, 640, 480, 0, true, {0, 0, 640, 480, 2, 2.4}},
        {360, 480, 1280, 1024, 0, true, {0, 32, 1280, 960, 1280.0 / 360, 2}},
        // 4:3 takes all the room, not the largest whole scale's (1128 x 846); a forced scale that
        // fits keeps its size.
        {376, 282, 1280, 1024, 0, true, {0, 32, 1280, 960, 1280.0 / 376, 960.0 / 282}},
        {376, 282, 1280, 1024, 2, true, {264, 230, 752, 564, 2, 2}},
        {376, 282, 1280, 1024, 4, true, {0, 32, 1280, 960, 1280.0 / 376, 960.0 / 282}},
        {320, 200, 160, 200, 0, false, {0, 50, 160, 100, 0.5, 0.5}},  // smaller than the screen: shrunk, shape kept
    };
    for (const auto& c : cases) {
        host::Placement p = host::place(c.w, c.h, c.out_w, c.out_h, c.forced, c.aspect);
        std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + " in " + std::to_string(c.out_w) + "x" +
                           std::to_string(c.out_h);
        EXPECT_EQ(p.x, c.want.x) << name;
        EXPECT_EQ(p.y, c.want.y) << name;
        EXPECT_EQ(p.width, c.want.width) << name;
        EXPECT_EQ(p.height, c.want.height) << name;
        EXPECT_DOUBLE_EQ(p.scale_x, c.want.scale_x) << name;
        EXPECT_DOUBLE_EQ(p.scale_y, c.want.scale_y) << name;
    }
}

// The stretch done on the processor blends only across the seams between screen pixels, each
// screen pixel's share growing from seam to seam, and nothing where the scale is whole.
TEST(Placement, SharpTapsBlendOnlyAtSeams) {
    const struct {
        int source, whole, out;
        int most_blended;  // output pixels that mix two screen pixels, at most
    } cases[] = {{360, 3, 1280, 2 * 359}, {200, 4, 960, 2 * 199}, {480, 2, 960, 0}, {320, 1, 320, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " to " + std::to_string(c.out));
        const std::vector<host::SharpTap> taps = host::sharp_taps(c.source, c.whole, c.out);
        ASSERT_EQ(taps.size(), static_cast<size_t>(c.out));
        int blended = 0;
        for (size_t x = 0; x < taps.size(); ++x) {
            const host::SharpTap& t = taps[x];
            ASSERT_GE(t.from, 0);
            ASSERT_LT(t.from + (t.next_weight > 0 ? 1 : 0), c.source);
            blended += t.next_weight > 0 ? 1 : 0;
            if (x == 0) continue;
            EXPECT_GE(t.from, taps[x - 1].from) << x;
            // Across one seam the next pixel's weight only grows.
            if (t.from == taps[x - 1].from && taps[x - 1].next_weight > 0 && t.next_weight > 0) {
                EXPECT_GE(t.next_weight, taps[x - 1].next_weight) << x;
            }
        }
        EXPECT_LE(blended, c.most_blended);
        EXPECT_EQ(blended > 0, c.most_blended > 0);
        EXPECT_EQ(taps.front().from, 0);
        EXPECT_EQ(taps.back().from + (taps.back().next_weight > 0 ? 1 : 0), c.source - 1);
    }
}

TEST_F(Window, CtrlCOnTheTerminalEndsTheProgramInOrderInGraphicsMode) {
    std::string display = x->display();
    support::Child term(
        [display] {
            setenv("DISPLAY", display.c_str(), 1);
            pc::vga::power_on();
            host::init(host::make_window_host);
            host::set_quit_handler([] {
                BiosRegs r;
                r.ax = 0x0003;
                int10(r);
                std::printf("quit\n");
                std::exit(0);
            });
            kbhit();  // the terminal is raw from here on
            BiosRegs r;
            r.ax = 0x0013;
            int10(r);
            std::printf("ready\n");
            std::fflush(stdout);
            for (;;)
                kbhit();
        },
        {.terminal = true});
    ASSERT_TRUE(term.wait_for("ready"));
    ASSERT_NE(support::find_window(*x, "Tolvar"), 0u);
    term.type("\x03");
    EXPECT_TRUE(term.wait_for("quit"));
    EXPECT_EQ(term.finish().status, 0);
    EXPECT_TRUE(term.settings().c_lflag & ECHO);
    EXPECT_EQ(support::find_window(*x, "Tolvar", 300), 0u);
}

}  // namespace
