/*
 * Drives the emulated PC without a real window. Tests queue steps such as keys, motions and
 * pauses, then run program-like loops on getch, kbhit and int33, whose waits play the steps. When
 * nothing is left to play, the quit handler throws, which brings control back to the test. Later
 * tests read the same steps from script text or files, some of them in a separate run so that
 * exits and limits stay there. Host, clock, video and mouse driver are global state, so the
 * fixtures set them up afresh.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/headless.h"
#include "platform/host/host.h"
#include "platform/host/platform.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/vga.h"
#include "support/clocks.h"
#include "support/run.h"
#include "support/sanitizers.h"
#include "support/xvfb.h"

namespace {

namespace headless = host::headless;

// Stands for the end of the program: thrown out of a waiting getch, it lets the test go on and
// check what came before.
struct Quit {};

// Puts a fresh headless host on a clock that moves only when told to, so times can be compared
// exactly. TearDown takes the host and the handler away again, since both would outlive the test.
struct Headless : ::testing::Test {
    void SetUp() override {
        support::use_manual_clock();
        pc::vga::power_on();
        pc::mouse_driver::test::reset();
        headless::install();
        host::set_quit_handler([] { throw Quit{}; });
    }
    void TearDown() override {
        host::use_host(nullptr);
        host::set_quit_handler(nullptr);
        support::use_real_clocks();
    }
    // The video BIOS call: AH 0 sets the mode named in AL. 0x0013 is 320 x 200 in 256 colours and
    // 0x0003 is 80-column text.
    static void bios_mode(uint16_t ax) {
        BiosRegs r;
        r.ax = ax;
        int10(r);
    }
};

TEST_F(Headless, TheWindowShowsGraphicsModesWithTheirPalette) {
    EXPECT_FALSE(headless::window_open());
    bios_mode(0x0013);
    EXPECT_TRUE(headless::window_open());
    // One byte to the pixel, 320 to the row: x 5, y 7 is offset 5 + 2240 = 2245.
    video_write(5 + 7 * 320, 200);
    // Port 0x3C8 picks the colour to write; 0x3C9 then takes its red, green and blue in turn, each
    // from 0 to 63, so the order of these writes matters.
    outp(0x3C8, 200);
    for (uint8_t v : {63, 32, 0})
        outp(0x3C9, v);
    kbhit();
    const headless::Frame& f = headless::frame();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    // The pixel is packed as alpha, red, green, blue: 63 becomes FF, 32 becomes 82 and 0 stays 00.
    EXPECT_EQ(f.at(5, 7), 0xFFFF8200u);  // 32 widens to 130
    // The neighbour was not written, so it still has the colour of the untouched corner.
    EXPECT_EQ(f.at(6, 7), f.at(0, 0));
    bios_mode(0x0003);
    EXPECT_FALSE(headless::window_open());
    // Counts openings, so closing the window leaves it at 1.
    EXPECT_EQ(headless::window_opens(), 1);
}

TEST_F(Headless, ExtendedKeysComeAsZeroThenScanCodeAndKbhitConsumesNothing) {
    bios_mode(0x0013);
    headless::extended(72);
    headless::key('a');
    // A poll may answer 0 before it has played a step, so one call is not enough to count on the
    // key.
    while (!kbhit()) {
    }
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(kbhit(), 1) << "the scan code is still waiting";
    EXPECT_EQ(getch(), 72);
    EXPECT_EQ(getch(), 'a');
    EXPECT_THROW(getch(), Quit) << "nothing left: the program ends as on a window close";
}

TEST_F(Headless, TheIdleCallbackFeedsTheWaitAndSeesTheFrame) {
    bios_mode(0x0013);
    video_write(0, 15);
    int calls = 0;
    uint32_t seen = 0;
    // The first call supplies a key and the wait goes on with it. The second adds nothing, so that
    // wait ends in Quit, which makes two calls in all.
    headless::on_idle([&] {
        if (++calls == 1) {
            seen = headless::frame().at(0, 0);
            headless::text("S");
        }
    });
    EXPECT_EQ(getch(), 'S');
    // Colour 15 is white in the palette as it stands after power_on.
    EXPECT_EQ(seen, 0xFFFFFFFFu);
    EXPECT_THROW(getch(), Quit);
    EXPECT_EQ(calls, 2);
}

TEST_F(Headless, TextModeKeysComeFromTheStepsInProcess) {
    // No graphics mode was set, so this key is read in text mode.
    headless::text("3");
    EXPECT_EQ(getch(), '3');
    headless::close();
    EXPECT_THROW(getch(), Quit);
}

TEST_F(Headless, MouseStepsReachTheDriver) {
    bios_mode(0x0013);
    // Must come before the reset call, whose answer tells whether there is a mouse.
    pc::mouse_driver::set_available(true);
    MouseRegs reset;
    int33(reset);
    // Function 0 answers 0xFFFF in AX when a driver and a mouse are there.
    ASSERT_EQ(reset.ax, 0xFFFF);
    headless::button(0, true);
    headless::motion(3, 0);
    MouseRegs before;
    // Function 3 gives the buttons in BX and the position in CX and DX. It is read here before a
    // wait has played the queued steps, as the starting point to compare with.
    before.ax = 3;
    int33(before);
    // Playing the last step is not enough: the driver may still hold a report for later.
    // UINT64_MAX means that none is due.
    while (!kbhit() && (host::headless::steps_left() > 0 || pc::mouse_driver::next_report_ns() != UINT64_MAX)) {
    }
    MouseRegs after;
    after.ax = 3;
    int33(after);
    // Bit 0 is the left button.
    EXPECT_EQ(after.bx, 1);
    EXPECT_GT(after.cx, before.cx);
}

TEST_F(Headless, AWaitWithNothingNewReturnsAfterOneStep) {
    // A program that redraws on every pass (a button held) and polls kbhit: each step of idle
    // ends one wait, so the loop goes on without input.
    bios_mode(0x0013);
    headless::idle(3);
    headless::key(27);
    int passes = 0;
    while (!kbhit())
        ++passes;
    // Three idle steps end three waits without a key; the first look may add a pass of its own, so
    // this is a lower bound.
    EXPECT_GE(passes, 3);
    EXPECT_EQ(getch(), 27);
}

TEST_F(Headless, ANewHostLooksForKeysAfreshWhateverThePollsBefore) {
    // Polls that found nothing new: the next one would wait for a step.
    headless::idle(2);
    // The first poll looks without using a step and the other two use one each, which is why two
    // idle steps are gone after three polls.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kbhit(), 0);
    ASSERT_EQ(headless::steps_left(), 0u);
    headless::install();
    headless::key('a');
    EXPECT_EQ(kbhit(), 0) << "the first look with a new host waits for nothing";
    // The key is still queued: the first look answered 0 without playing it.
    EXPECT_EQ(headless::steps_left(), 1u);
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(getch(), 'a');
}

// The driver's handler as a program attaches it, with the clock time of each call.
struct Call {
    uint16_t ax, bx, cx;
    // Time on the manual clock, in nanoseconds.
    uint64_t at_ns;
    bool operator==(const Call&) const = default;
};
// Lets a failed comparison print the calls in readable form.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << "{ax " << c.ax << " bx " << c.bx << " cx " << c.cx << " at " << c.at_ns << "}";
}
// Global because the driver calls a plain function, which has no test object to write to.
std::vector<Call> g_calls;
void record_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t) {
    g_calls.push_back({ax, bx, cx, host::clock::now_ns()});
}

// Adds a program's mouse setup to the graphics mode. SetUp may be called again within a test to
// start the next case from a fresh clock, driver and list of calls.
struct HeadlessMouse : Headless {
    void SetUp() override {
        // Comes first: it resets the driver, which would undo the settings made below.
        Headless::SetUp();
        bios_mode(0x0013);
        g_calls.clear();
        // In order: reset; 8 mickeys to 8 pixels both ways, so one step of motion is one pixel; a
        // horizontal range of 0 to 4000, wide enough for 1000 pixels from the centre; and the
        // handler, with mask 0x1F for motion and the presses and releases of left and right. Each
        // set is copied because int33 writes its answers into the registers.
        for (MouseRegs r : {MouseRegs{0x00}, MouseRegs{0x0F, 0, 8, 8}, MouseRegs{0x07, 0, 0, 4000},
                            MouseRegs{0x0C, 0, 0x1F, 0, record_call}})
            int33(r);
    }
    // The program's busy loop, until the steps are played and the driver has told everything.
    static void poll_to_the_end() {
        // Both conditions are needed, as motion from the last step can wait in the driver until
        // its period ends.
        while (headless::steps_left() > 0 || pc::mouse_driver::next_report_ns() != UINT64_MAX)
            kbhit();
    }
};

constexpr uint64_t kMs = 1'000'000;

TEST_F(HeadlessMouse, AThousandMotionsInASecondReachTheHandlerAtMostOncePerPeriod) {
    const struct {
        int rate;
        uint64_t first_ms;  // when the first motion comes
        // Upper bound on handler calls. At rate 100 a second holds 100 periods of 10 ms. Starting
        // at 5 ms, the same second covers 99 whole periods and a part at each end, so 101.
        size_t most;
    } cases[] = {{100, 0, 100}, {100, 5, 101}, {40, 0, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate) + ", first motion at " + std::to_string(c.first_ms) + " ms");
        SetUp();
        ASSERT_TRUE(pc::mouse_driver::set_rate(c.rate));
        // Nanoseconds between reports: rate 100 gives 10,000,000 and rate 40 gives 25,000,000.
        const uint64_t period = 1'000'000'000 / uint64_t(c.rate);
        support::advance_clock(c.first_ms * kMs);
        for (int i = 0; i < 1000; ++i) {
            headless::motion(1, 0);
            headless::pause(kMs);
        }
        poll_to_the_end();
        EXPECT_LE(g_calls.size(), c.most);
        // One call fewer is allowed, but more would mean that periods with motion went unreported.
        EXPECT_GE(g_calls.size(), c.most - 1);
        ASSERT_FALSE(g_calls.empty());
        // Motions may be merged but not lost: from the centre at 320, 1000 steps of one pixel end
        // at 1320.
        EXPECT_EQ(g_calls.back().cx, 320 + 1000) << "every pixel of the motion arrives";
        for (const Call& call : g_calls) {
            EXPECT_EQ(call.ax, 0x01);
            EXPECT_EQ(call.at_ns % period, 0u) << "the wait ends when the period does, not later";
        }
    }
}

TEST_F(HeadlessMouse, AQuickPressAndReleaseBothReachTheHandlerInOrder) {
    // The motion is still waiting when the button goes down at 1 ms, so the first call carries
    // both: 0x01 for motion and 0x02 for left press make 0x03, at 320 + 3. The release, 0x04,
    // follows as its own call at the same time.
    const std::vector<Call> want = {{0x03, 1, 323, 1 * kMs}, {0x04, 0, 323, 1 * kMs}};
    for (bool in_one_wait : {false, true}) {
        SCOPED_TRACE(in_one_wait ? "a click in one wait" : "a press and a release");
        SetUp();
        headless::motion(3, 0);
        headless::pause(kMs);
        if (in_one_wait) {
            headless::click(0);
        } else {
            headless::button(0, true);
            // Separates press and release into two waits without moving the clock, so both
            // branches expect the same times.
            headless::pause(0);
            headless::button(0, false);
        }
        poll_to_the_end();
        EXPECT_EQ(g_calls, want);
    }
}

TEST(HeadlessScript, BadLinesAreReportedWithTheirNumber) {
    struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"key 27\nkey 256\n", "line 2: key needs one code from 0 to 255"},
        {"ext\n", "line 1: ext needs one code from 0 to 255"},
        {"# fine\n\nmove 1\n", "line 3: move needs two numbers, DX and DY"},
        {"move 1 x\n", "line 1: move needs two numbers, DX and DY"},
        {"down thumb\n", "line 1: down needs left, right or middle"},
        {"click\n", "line 1: click needs left, right or middle"},
        {"pause -1\n", "line 1: pause needs milliseconds from 0 to 10000"},
        {"pause 10001\n", "line 1: pause needs milliseconds from 0 to 10000"},
        {"idle 0\n", "line 1: idle takes one count from 1 to 1000000"},
        {"dump\n", "line 1: dump needs one file name"},
        {"close now\n", "line 1: close takes nothing"},
        {"text\n", "line 1: text needs the characters to type"},
        {"jump 3\n", "line 1: unknown step 'jump'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(headless::from_script_text(c.script, error), nullptr) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
    }
    // The accepted forms: carriage returns, leading blanks, fractions for move and pause, and idle
    // without a count.
    std::string error;
    EXPECT_NE(headless::from_script_text("key 27\r\n  ext 72\ntext H S\nmove -1.5 2\ndown left\nup middle\n"
                                         "click right\npause 0.5\nidle\nidle 4\ndump a.ppm\nclose\n",
                                         error),
              nullptr)
        << error;
}

TEST(HeadlessScript, OnlyAPlainFileOfSaneSizeIsAScript) {
    support::ScratchDir dir{false};
    dir.write("fine", "key 27\nidle 1000000\n");
    // A comment would be valid as a script, so only the size can be the reason for refusal.
    dir.write("big", std::string((1 << 20) + 1, '#'));  // one comment line past the bound
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir.file("fine"), ""},
        {dir.file("missing"), "cannot read it"},
        {dir.file("folder"), "not a regular file"},
        {dir.file("fifo"), "not a regular file"},  // refused at once, with no writer to wait for
        {"/dev/zero", "not a regular file"},
        {dir.file("big"), "larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(headless::from_script(c.path, error) != nullptr, c.error.empty()) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

TEST(HeadlessScript, ABadScriptEndsTheProgramWithOneLineOnStandardError) {
    support::ScratchDir dir{false};
    const std::string folder = dir.file("a\x1b]2;x\x07");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // Two well-formed numbers, but the first is out of range, which gets the same message as a
    // missing one.
    dir.write("range", "key 27\nmove 2000000 0\n");
    const struct {
        std::string script;
        std::string err;
    } cases[] = {
        {folder, "tolvar: TOLVAR_SCRIPT " + dir.path() + "/a\\x1b]2;x\\x07: not a regular file\n"},
        {dir.file("range"),
         "tolvar: TOLVAR_SCRIPT " + dir.file("range") + ": line 2: move needs two numbers, DX and DY\n"},
    };
    for (const auto& c : cases) {
        support::RunOptions o;
        o.args = {"pic.pix"};
        o.env = {{"TOLVAR_SCRIPT", c.script}};
        o.timeout_ms = 5000;
        const support::RunResult r = support::run(o);
        // A refused script still ends with status 0; the line on standard error is what tells of
        // it.
        EXPECT_EQ(r.status, 0) << c.script;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST(HeadlessScript, AWaitOfAnyLengthCostsOneStepOfMemory) {
    // Fifty million waits, held in a quarter of a gigabyte at most.
    if (support::address_sanitizer)
        GTEST_SKIP() << "AddressSanitizer holds terabytes of address space for its shadow memory";
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "idle 1000000\n";
    support::RunResult r = support::run([&] {
        // 256 MiB. At only 8 bytes each, fifty million separate entries would take 400 MB and
        // fail, so a counted wait has to stay one entry. The limit is set inside the run and does
        // not bind the tests.
        rlimit limit{256u << 20, 256u << 20};
        setrlimit(RLIMIT_AS, &limit);
        std::string error;
        std::printf("%s\n", headless::from_script_text(text, error) ? "read" : error.c_str());
        std::exit(0);
    });
    EXPECT_EQ(r.out, "read\n");
    EXPECT_EQ(r.status, 0);
}

// Replaces the fixture's host by one that plays a script.
struct Script : Headless {
    support::ScratchDir dir{false};
    void use_script(const std::string& text) {
        std::string error;
        auto host = headless::from_script_text(text, error);
        ASSERT_NE(host, nullptr) << error;
        // The local variable does not hide the namespace here, because a name before :: is looked
        // up among namespaces and types only.
        host::use_host(std::move(host));
    }
};

TEST_F(Script, StepsPlayInOrderAndDumpWritesTheFrame) {
    bios_mode(0x0013);
    video_write(1, 40);
    use_script("text H s\next 152\ndump " + dir.file("f.ppm") + "\nkey 27\n");
    std::vector<int> keys;
    // The loop has no other end than the Quit thrown once the script is played out.
    try {
        for (;;)
            keys.push_back(getch());
    } catch (Quit&) {
    }
    // The blank inside the text is a key too, and ext 152 arrives as 0 and then 152.
    EXPECT_EQ(keys, (std::vector<int>{'H', ' ', 's', 0, 152, 27}));
    support::Image img = support::parse_ppm(dir.read("f.ppm"));
    ASSERT_EQ(img.width, 320);
    ASSERT_EQ(img.height, 200);
    // Three bytes to the colour, so colour 40 starts at byte 120.
    const uint8_t* dac = pc::vga::test::dac() + 40 * 3;
    EXPECT_EQ(img.pixel(1, 0),
              uint32_t(pc::vga::widen(dac[0])) << 16 | uint32_t(pc::vga::widen(dac[1])) << 8 | pc::vga::widen(dac[2]));
}

TEST(ScriptHost, TextModeKeysAreLeftToStandardInput) {
    support::RunResult r = support::run(
        [] {
            pc::vga::power_on();
            std::string error;
            host::use_host(headless::from_script_text("key 65\n", error));
            // Still in text mode, so this takes '1' (49) from the input and leaves the script's
            // key alone. After the mode change the next getch takes 65 from the script, not the
            // '2' that is still in the input.
            int menu = getch();
            BiosRegs m;
            m.ax = 0x0013;
            int10(m);
            int window = getch();
            std::printf("%d %d\n", menu, window);
            std::exit(0);
        },
        {.input = "12"});
    EXPECT_EQ(r.out, "49 65\n") << r.status << r.err;
}

}  // namespace
