// The real binary loses its X server while it shows a picture: it must end at once, in order,
// with status 0 and a line that says why, whether it idles in the grab loop or redraws on every
// pass with the left button held.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "support/run.h"
#include "support/xvfb.h"

namespace {

// Looks at the window until the condition holds for its picture; false when it never did.
bool wait_for_picture(const support::Xvfb& x, unsigned long window,
                      const std::function<bool(const support::Image&)>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        support::Image shot = support::screenshot(x, window);
        if (shot.width > 0 && condition(shot)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool shows_something(const support::Image& shot) {
    for (size_t i = 3; i < shot.rgb.size(); ++i)
        if (shot.rgb[i] != shot.rgb[i % 3]) return true;
    return false;
}

struct Case {
    const char* name;
    bool hold_left_button;  // the resize loop, which redraws on every pass
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DisplayLoss : public ::testing::TestWithParam<Case> {};

TEST_P(DisplayLoss, EndsInOrderWhenTheServerGoesAway) {
    auto x = std::make_unique<support::Xvfb>();
    TOLVAR_REQUIRE_XVFB(*x);
    support::ScratchDir dir;
    dir.write("sample.pix", support::read_file(TOLVAR_SOURCE_DIR "/assets/sample.pix"));

    support::RunOptions o;
    o.args = {"sample.pix"};
    o.input = "1";
    o.cwd = dir.path();
    o.env = {{"DISPLAY", x->display()}, {"TOLVAR_SCALE", "1"}};
    o.unset_env = {"TOLVAR_SCRIPT", "TOLVAR_NOMOUSE", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    o.timeout_ms = 20000;  // only a hang gets near it
    support::RunResult result;
    std::thread program([&] { result = support::run(o); });

    const unsigned long window = support::find_window(*x, "Tolvar");
    bool ready = window != 0 && wait_for_picture(*x, window, shows_something);
    if (ready && GetParam().hold_left_button) {
        const std::string id = std::to_string(window);
        support::Image before = support::screenshot(*x, window);
        ready = support::xdotool(*x, "windowfocus --sync " + id) && support::xdotool(*x, "mousedown 1") &&
                wait_for_picture(*x, window, [&](const support::Image& now) { return now.rgb != before.rgb; });
    }
    x.reset();  // the server ends, with the program's connection
    program.join();

    ASSERT_NE(window, 0u) << result.err;
    EXPECT_TRUE(ready) << "the program did not get to its loop";
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "tolvar: lost the display\n");
    // The line break of every orderly end follows the menu.
    EXPECT_TRUE(result.out.ends_with("Please select a graphics mode...\n\n")) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Loops, DisplayLoss, ::testing::Values(Case{"GrabLoop", false}, Case{"ResizeLoop", true}),
                         [](const ::testing::TestParamInfo<Case>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
