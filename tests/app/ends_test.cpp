// Every way out of the real binary ends in order: closed standard descriptors at the start, each
// quit signal in each phase that leaves the terminal raw or waits, and a standard output that
// nobody reads. The program runs on a terminal of its own, whose settings are compared before
// and after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/screen.h"
#include "support/run.h"
#include "support/texts.h"
#include "support/xvfb.h"

namespace {

using namespace app_test;
using Clock = std::chrono::steady_clock;

// The real program on a pseudo-terminal of its own (its controlling terminal), with its stdout
// on the terminal too unless another descriptor is given.
support::RunOptions on_terminal(const support::ScratchDir& dir, const std::map<std::string, std::string>& env,
                                int stdout_fd = -1) {
    support::RunOptions o;
    o.args = {"pic.pix"};
    o.env = env;
    o.unset_env = {"TOLVAR_SCRIPT", "TOLVAR_NOMOUSE"};
    o.cwd = dir.path();
    o.terminal = true;
    o.stdout_fd = stdout_fd;
    return o;
}

// The settings a terminal has before any program changes them.
termios fresh_terminal() {
    int master = -1, slave = -1;
    termios t{};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return t;
    tcgetattr(slave, &t);
    close(slave);
    close(master);
    return t;
}

bool wait_until_raw(support::Child& program) {
    return program.wait_until([&] { return !(program.settings().c_lflag & ECHO); });
}

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// True once the process sits in a write to its stdout, or in the wait for room there.
bool blocked_on_output(pid_t pid) {
    for (auto give_up = Clock::now() + std::chrono::seconds(10); Clock::now() < give_up;) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
        if (!in) {
            // A kernel that does not tell: the program is surely there after a while.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return true;
        }
        long number = -1;
        std::string fd;
        in >> number >> fd;
        if ((number == SYS_write && fd == "0x1") || number == SYS_ppoll) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

enum class Phase { Menu, BlockedOutput, GrabLoop, HelpBox, SavedBox, Resizing };

struct Case {
    Phase phase;
    int signal;
};

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    static const char* phases[] = {"Menu", "BlockedOutput", "GrabLoop", "HelpBox", "SavedBox", "Resizing"};
    return std::string(phases[static_cast<int>(info.param.phase)]) + "_" + sigabbrev_np(info.param.signal);
}

void PrintTo(const Case& c, std::ostream* os) { *os << static_cast<int>(c.phase) << "/" << sigabbrev_np(c.signal); }

struct QuitSignal : ::testing::TestWithParam<Case> {};

TEST_P(QuitSignal, EndsInOrderWithTheTerminalAsItWas) {
    const Case c = GetParam();
    support::ScratchDir dir;
    dir.write("pic.pix", picture_pix());
    std::map<std::string, std::string> env = {{"TOLVAR_SCALE", "1"}};

    if (c.phase == Phase::Menu || c.phase == Phase::BlockedOutput) {
        // No window is opened before the menu is answered, though the display is reached: the
        // menu is only shown where a window can open.
        std::optional<support::Xvfb> display;
        if (c.phase == Phase::Menu) {
            display.emplace();
            TOLVAR_REQUIRE_XVFB(*display);
        }
        int out[2] = {-1, -1};
        if (c.phase == Phase::BlockedOutput) {
            // A pipe already full, that nobody reads.
            ASSERT_EQ(pipe(out), 0);
            fcntl(out[1], F_SETFL, O_NONBLOCK);
            const std::string block(4096, 'x');
            while (write(out[1], block.data(), block.size()) > 0) {
            }
            fcntl(out[1], F_SETFL, 0);
        }
        env["DISPLAY"] = display ? display->display() : ":nothing";
        support::Child program(on_terminal(dir, env, out[1]));
        if (out[1] >= 0) close(out[1]);
        ASSERT_GT(program.pid(), 0);
        if (c.phase == Phase::Menu) {
            ASSERT_TRUE(program.wait_for("Please select a graphics mode..."));
            ASSERT_TRUE(wait_until_raw(program));
        } else {
            ASSERT_TRUE(blocked_on_output(program.pid()));
        }
        kill(program.pid(), c.signal);
        EXPECT_EQ(program.finish().status, 0);
        EXPECT_TRUE(same_settings(program.settings(), fresh_terminal()));
        if (out[0] >= 0) close(out[0]);
        return;
    }

    support::Xvfb x;
    TOLVAR_REQUIRE_XVFB(x);
    env["DISPLAY"] = x.display();
    support::Child program(on_terminal(dir, env));
    ASSERT_GT(program.pid(), 0);
    ASSERT_TRUE(program.wait_for("Please select a graphics mode..."));
    program.type("1");
    const unsigned long window = support::find_window(x, "Tolvar");
    ASSERT_NE(window, 0u);
    const std::string id = std::to_string(window);
    std::function<void(Screen&)> want = [](Screen& s) { outline(s, 150, 85, 20, 30); };
    if (c.phase == Phase::HelpBox) {
        ASSERT_TRUE(support::xdotool(x, "key --window " + id + " h"));
        want = [](Screen& s) { help_box(s, 100, 50); };
    } else if (c.phase == Phase::SavedBox) {
        ASSERT_TRUE(support::xdotool(x, "key --window " + id + " s"));
        want = [](Screen& s) { saved_box(s, 100, 50, "PBM001.PBM"); };
    } else if (c.phase == Phase::Resizing) {
        ASSERT_TRUE(support::xdotool(x, "key --window " + id + " r"));
        want = [](Screen& s) {
            outline(s, 150, 85, 20, 30);
            size_label(s, 150, 116, 33, "20x30");
        };
    }
    std::string diff = "no picture";
    support::screenshot_until(x, window, [&](const support::Image& shot) {
        Screen expected = picture();
        want(expected);
        diff = difference(from_image(shot), expected);
        return diff.empty();
    });
    ASSERT_EQ(diff, "") << "the phase was not reached";
    ASSERT_FALSE(program.settings().c_lflag & ECHO) << "the menu left the terminal raw";
    kill(program.pid(), c.signal);
    EXPECT_EQ(program.finish().status, 0);
    EXPECT_TRUE(same_settings(program.settings(), fresh_terminal()));
    EXPECT_EQ(support::find_window(x, "Tolvar", 300), 0u) << "the window stayed";
}

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (Phase p :
         {Phase::Menu, Phase::BlockedOutput, Phase::GrabLoop, Phase::HelpBox, Phase::SavedBox, Phase::Resizing})
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
            cases.push_back({p, sig});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EachPhase, QuitSignal, ::testing::ValuesIn(all_cases()), case_name);

TEST(ClosedDescriptors, AreOpenedOnDevNullAndTheProgramEndsInOrder) {
    const std::string& banner = support::kBanner;
    const std::string menu = support::mode_menu(320, 200);
    const struct {
        std::vector<int> closed;
        std::string input;
        std::string out;
        bool saves;
    } cases[] = {
        // An input closed reads as one that has ended: the menu's wait ends the program.
        {{0}, "", banner + menu + "\n", false},
        {{1}, "1", "", true},
        {{2}, "1", banner + menu + "\n\n", true},
        {{0, 2}, "", banner + menu + "\n", false},
    };
    for (const auto& c : cases) {
        support::ScratchDir dir;
        dir.write("pic.pix", picture_pix());
        dir.write("steps.txt", "text s\nkey 27\n");
        support::RunOptions o = support::scripted_grab(dir);
        o.input = c.input;
        o.closed = c.closed;
        o.timeout_ms = 5000;
        const support::RunResult r = support::run(o);
        const std::string what = "closed " + std::to_string(c.closed[0]) + (c.closed.size() > 1 ? " and more" : "");
        EXPECT_FALSE(r.timed_out) << what;
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_EQ(dir.exists("PBM001.PBM"), c.saves) << what;
    }
}

// The headless host of TOLVAR_SCRIPT sleeps through a pause step; a quit signal then ends the
// program at once, as it does the window's, not when the pause is over.
TEST(ScriptedPause, EndsAtOnceOnAQuitSignal) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        support::ScratchDir dir;
        dir.write("pic.pix", picture_pix());
        dir.write("steps.txt", "dump shown.ppm\npause 10000\nkey 27\n");
        support::RunOptions o = support::scripted_grab(dir);
        o.timeout_ms = 5000;  // half the pause
        support::Child program(o);
        ASSERT_GT(program.pid(), 0);
        ASSERT_TRUE(program.wait_until([&] { return dir.exists("shown.ppm"); })) << sigabbrev_np(sig);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the pause
        kill(program.pid(), sig);
        const support::RunResult r = program.finish();
        EXPECT_FALSE(r.timed_out) << sigabbrev_np(sig);
        EXPECT_EQ(r.status, 0) << sigabbrev_np(sig);
    }
}

}  // namespace
