// Dragging the size with the left button, in-process on the test clock: a host that sends a
// thousand motions a second reaches the resize loop at the mouse's pace, one step per sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "app/tolvar.h"
#include "loaders/pipeline/pipeline.h"
#include "loaders/readers_internal.h"
#include "modex/modex.h"
#include "platform/host/clock.h"
#include "platform/host/headless.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/vga.h"
#include "support/clocks.h"
#include "support/run.h"

namespace {

namespace headless = host::headless;
constexpr uint64_t kMs = 1'000'000;

// Every motion event takes the mouse off the corner that resize pins it to: one step each.
int g_steps = 0;
void counting_handler(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    if (ax & 0x01) ++g_steps;
    mouse_handler(ax, bx, cx, dx);
}

void motions_down(int count) {
    for (int i = 0; i < count; ++i) {
        headless::motion(0, 1);
        headless::pause(kMs);
    }
}

TEST(DragResize, AThousandMotionsInASecondTakeAtMostAHundredSteps) {
    support::ScratchDir dir;
    const auto r = support::run(
        [] {
            support::use_manual_clock();
            pc::vga::power_on();
            headless::install(false);
            x_set_mode(0, 360);  // 320 x 200
            load_user_fonts();
            x_mouse_init();
            MouseRegs attach;
            attach.ax = 0x0C;
            attach.cx = 0x1F;
            attach.handler = counting_handler;
            int33(attach);

            // A 20 x 1 rectangle at the top edge, so that the height has room for 99 steps down.
            DX = 20;
            DY = 1;
            x_mouse_window(0, 0, 320 - DX, 200 - DY);
            x_position_mouse(150, 0);
            std::vector<uint8_t> bg(BG_BYTES), box(DIALOG_BYTES);
            x_get_pbm(150, 0, DX / 4, DY, VisiblePageOffs, bg.data());
            headless::button(0, true);
            while (MouseButtonStatus != 1)
                kbhit();

            motions_down(300);
            int height_at_300ms = 0;
            headless::on_idle([&] {
                if (height_at_300ms != 0) return;
                height_at_300ms = DY;
                motions_down(700);
                headless::button(0, false);
            });
            resize(150, 0, 1, bg.data(), box.data());
            std::printf("%d %d %d %d", height_at_300ms, g_steps, DX, DY);
        },
        {.cwd = dir.path()});
    ASSERT_EQ(r.status, 99) << r.out;
    int at_300ms = 0, steps = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "%d %d %d %d", &at_300ms, &steps, &width, &height), 4) << r.out;
    EXPECT_LE(steps, 101);
    EXPECT_GE(steps, 99) << "the drag reaches the loop in whole samples, none lost";
    // 30 samples in 300 ms, 31 when the drag starts within one.
    EXPECT_GE(at_300ms, 1 + 30);
    EXPECT_LE(at_300ms, 1 + 31);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 100);
}

}  // namespace
