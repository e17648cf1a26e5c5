// Sprite files: where a save goes, that it is whole or not there at all, and what a load reads.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/tolvar.h"
#include "loaders/pipeline/pipeline.h"
#include "loaders/readers_internal.h"
#include "modex/modex.h"
#include "platform/host/clock.h"
#include "platform/host/headless.h"
#include "platform/pc/vga.h"
#include "support/clocks.h"
#include "support/run.h"
#include "support/sprites.h"

namespace {

// The display as the grabber finds it after the picture is shown, in 320 x 200, with a key
// pressed that nobody reads, so that the "saved" box goes away at once.
void enter_graphics() {
    support::use_manual_clock();
    pc::vga::power_on();
    host::headless::install(false);
    x_set_mode(0, 360);
    load_user_fonts();
    MX = 100;
    MY = 50;
    // One key press serves any number of saves, because it is never taken out: the first test
    // below saves twice on it.
    host::headless::key(' ');
}

// A planar bitmap of w x h pixels whose pixels all differ from their neighbours.
std::string bitmap(int w, int h) {
    // Side by side the values differ by 7, one above the other by 7 * w. That stays non-zero in a
    // byte for the widths used here: at w = 100 the step is 700, which is 188 in a byte.
    return support::sprite_file(w, h, [&](int x, int y) { return (y * w + x) * 7 + 1; });
}

// Takes the sprite by value: save_pbm wants a pointer it could write through, and the tests
// compare the file with their own copy afterwards.
void save(std::string b) {
    std::vector<uint8_t> box(DIALOG_BYTES);
    save_pbm(reinterpret_cast<uint8_t*>(b.data()), box.data());
}

TEST(SpriteSave, GoesToTheFirstFreeNumberAboveTheCount) {
    support::ScratchDir dir;
    // Number 4 is left free and 5 is taken, so the two saves meet both a gap and an occupied name.
    for (const char* name : {"PBM001.PBM", "PBM002.PBM", "PBM003.PBM", "PBM005.PBM"})
        dir.write(name, "old");
    const std::string first = bitmap(20, 30), second = bitmap(4, 1);
    // The globals, limits and working directory set in the function stay in the run. Status 99
    // means that the function came to its end; a program that ends itself inside a save or load
    // gives 0 in the tests below.
    const auto r = support::run(
        [&] {
            enter_graphics();
            // From 3 the first save finds 4 free; the second starts from 4, passes the taken 5 and
            // ends at 6. The count takes the number used, not the number of files.
            FCOUNT = 3;
            save(first);
            printf("%d ", FCOUNT);
            save(second);
            printf("%d", FCOUNT);
        },
        {.cwd = dir.path()});
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.out, "4 6");
    EXPECT_EQ(dir.read("PBM004.PBM"), first);
    EXPECT_EQ(dir.read("PBM005.PBM"), "old");
    EXPECT_EQ(dir.read("PBM006.PBM"), second);
    // Two header bytes, the width in units of 4 pixels (1) and the height (1), then 4 pixel bytes.
    EXPECT_EQ(second.size(), 6u);
}

// A name that is taken only as a link to nowhere still counts as taken: the sprite must not be
// written through it.
TEST(SpriteSave, NeverWritesThroughANameThatIsTaken) {
    support::ScratchDir dir;
    // An existence check that follows links would call this name free, and creating the file
    // through it would make "elsewhere" in the scratch directory.
    ASSERT_EQ(symlink("elsewhere", dir.file("PBM001.PBM").c_str()), 0);
    const std::string sprite = bitmap(8, 2);
    const auto r = support::run(
        [&] {
            enter_graphics();
            FCOUNT = 0;
            save(sprite);
            printf("%d", FCOUNT);
        },
        {.cwd = dir.path()});
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.out, "2");
    EXPECT_FALSE(dir.exists("elsewhere"));
    EXPECT_EQ(dir.read("PBM002.PBM"), sprite);
}

TEST(SpriteSave, AFailedSaveEndsTheProgramAndLeavesNoFile) {
    const struct {
        const char* what;
        std::function<void()> setup;
    } cases[] = {
        {"the write fails",
         [] {
             // By default, going over the file size limit kills the process by signal. Ignored, it
             // lets the write fail with an error that the program can report. The sprite has 2 +
             // 20 * 30 = 602 bytes, well over the limit of 100.
             signal(SIGXFSZ, SIG_IGN);
             rlimit limit{100, 100};
             setrlimit(RLIMIT_FSIZE, &limit);
         }},
        {"the file can't be created",
         [] {
             // Nothing can be created in a working directory that has been removed. Status 97
             // tells a failed setup from the status 0 expected below.
             mkdir("gone", 0777);
             if (chdir("gone") != 0 || rmdir("../gone") != 0) _exit(97);
         }},
        {"the numbers are used up", [] { FCOUNT = INT16_MAX; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::ScratchDir dir;
        const auto r = support::run(
            [&] {
                enter_graphics();
                FCOUNT = 0;
                // Must come after the count is set to 0, or the last case's INT16_MAX would be
                // overwritten and the save would find a number.
                c.setup();
                save(bitmap(20, 30));
            },
            {.cwd = dir.path()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "Can't write PBM file!!!\n");
        EXPECT_EQ(r.out.find("saved"), std::string::npos);
        // Looks for any name that begins with PBM, so a partly written sprite is caught whatever
        // its number.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().rfind("PBM", 0), std::string::npos) << entry.path();
    }
}

TEST(SpriteLoad, FilesThatAreNotWholeSpritesEndTheProgramNamingThem) {
    // For the 26 x 100 header, 26 * 4 * 100 = 10400 pixel bytes are declared and 20000 follow, so
    // the refusal must come from the declared size and not from a short file.
    const std::string beyond(20000, '\x55');  // enough bytes to run past the buffer
    const std::string refused = "PBM001.PBM is not a sprite file of this program\n";
    const struct {
        const char* what;
        std::optional<std::string> content;
        std::string expected;
        bool named_pipe = false;  // opening it would wait for a writer for ever
    } cases[] = {
        {"removed while running", std::nullopt, "PBM001.PBM\n"},
        {"a named pipe under its name", std::nullopt, "PBM001.PBM\n", true},
        {"empty", "", refused},
        {"one byte", "\x05", refused},
        {"26 x 100 units", "\x1A\x64" + beyond, refused},
        {"255 x 255 units", "\xFF\xFF" + beyond, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::ScratchDir dir;
        // No content means no regular file at all, while an empty string makes a file of 0 bytes:
        // the first is answered with the bare name, the second with the refusal.
        if (c.content) dir.write("PBM001.PBM", *c.content);
        if (c.named_pipe) {
            ASSERT_EQ(mkfifo(dir.file("PBM001.PBM").c_str(), 0600), 0);
        }
        const auto r = support::run(
            [&] {
                enter_graphics();
                FCOUNT = 1;
                SCOUNT = 0;
                std::vector<uint8_t> sprite(SPRITE_BYTES);
                load_pbm(sprite.data());
            },
            {.cwd = dir.path()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.expected);
    }
}

TEST(SpriteLoad, ReadsTheHeaderAndAsManyPixelBytesAsItDeclares) {
    support::ScratchDir dir;
    // The largest sprite accepted: 25 units by 100 rows, 10002 bytes with the header. One unit
    // more is refused in the test above.
    const std::string largest = bitmap(100, 100);
    dir.write("PBM001.PBM", largest + "trailing bytes stay unread");
    dir.write("PBM002.PBM", std::string("\x02\x02\x01\x02\x03\x04", 6));  // 16 pixel bytes declared, 4 there
    const auto r = support::run(
        [&] {
            enter_graphics();
            FCOUNT = 2;
            SCOUNT = 0;
            // The extra byte past SPRITE_BYTES is a guard: it must still read 238 (0xEE) after the
            // largest sprite is loaded.
            std::vector<uint8_t> sprite(SPRITE_BYTES + 1, 0xEE);
            load_pbm(sprite.data());
            printf("%d %dx%d %s %d|", SCOUNT, DX, DY,
                   memcmp(sprite.data(), largest.data(), largest.size()) == 0 ? "same" : "differs",
                   sprite[SPRITE_BYTES]);
            // Filled again so that bytes left from the first sprite can't pass for bytes of the
            // second.
            std::fill(sprite.begin(), sprite.end(), 0xEE);
            load_pbm(sprite.data());
            printf("%d %dx%d", SCOUNT, DX, DY);
            // Two header bytes, the four pixel bytes present, then two that must still be 238:
            // where the file ends early, the buffer keeps what it held.
            for (int i = 0; i < 8; ++i)
                printf(" %d", sprite[i]);
        },
        {.cwd = dir.path()});
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.out, "1 100x100 same 238|2 8x2 2 2 1 2 3 4 238 238");
}

TEST(SpriteLoad, LoadsCycleThroughTheKnownFiles) {
    support::ScratchDir dir;
    // Widths of 4, 8 and 12 pixels show which file was really read, apart from the number the
    // program reports.
    for (int n = 1; n <= 3; ++n)
        dir.write("PBM00" + std::to_string(n) + ".PBM", bitmap(4 * n, 1));
    const auto r = support::run(
        [&] {
            enter_graphics();
            FCOUNT = 3;
            SCOUNT = 0;
            std::vector<uint8_t> sprite(SPRITE_BYTES);
            // Five loads of three files go past the end once: after 3 comes 1 again.
            for (int i = 0; i < 5; ++i) {
                load_pbm(sprite.data());
                printf("%d:%d ", SCOUNT, DX);
            }
        },
        {.cwd = dir.path()});
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.out, "1:4 2:8 3:12 1:4 2:8 ");
}

}  // namespace
