/*
 * Checks that code page 437 text reaches the outside as UTF-8, first through the conversion alone,
 * then through a translated stdout. The translation is installed in child processes, which leaves
 * the test runner's own stdout as it was. A pipe shows the bytes and the flush at exit; a
 * pseudo-terminal shows what clrscr sends only to a terminal.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "child_process.h"
#include "platform/console.h"
#include "platform/names.h"

namespace {

TEST(Console, CodePage437BecomesUtf8) {
    using platform::console::cp437_to_utf8;
    EXPECT_EQ(cp437_to_utf8("\t4 \xF3 Sprite_Width  \xF3 100\n"), "\t4 ≤ Sprite_Width  ≤ 100\n");
    EXPECT_EQ(cp437_to_utf8("\x80\x9C\xC9\xDB\xE1\xFF"), "Ç£╔█ß\u00A0");
    // The length is passed because a plain literal would stop at the NUL, which has to survive.
    EXPECT_EQ(cp437_to_utf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Console, PrintfOnStdoutIsTranslatedAndFlushedAtExit) {
    // Each of these bytes becomes three in UTF-8, 15000 in all.
    std::string long_line(5000, '\xF3');
    child::Result r = child::run([&] {
        platform::console::install_cp437_stdout();
        std::printf("1 \xF3 2\n");
        std::printf("%s", long_line.c_str());  // no line end: only the exit flushes it
    });
    std::string expected = "1 ≤ 2\n";
    for (int i = 0; i < 5000; ++i) expected += "≤";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
}

TEST(Console, ClrscrWritesNothingWhenStdoutIsNoTerminal) {
    child::Result r = child::run([] {
        platform::console::install_cp437_stdout();
        clrscr();
        std::printf("banner\n");
    });
    EXPECT_EQ(r.out, "banner\n");
}

TEST(Console, ClrscrClearsATerminalAndHomesTheCursor) {
    child::Pty term([] {
        platform::console::install_cp437_stdout();
        clrscr();
        std::printf("top\n");
    });
    ASSERT_TRUE(term.wait_for("top"));
    EXPECT_NE(term.seen.find("\x1b[H\x1b[2J"), std::string::npos);
    EXPECT_LT(term.seen.find("\x1b[H\x1b[2J"), term.seen.find("top"));
    // Status 0 means the child reached its own exit.
    EXPECT_EQ(term.finish(), 0);
}

TEST(Console, ShownNamesPassTheTranslationAsTypedAndSafe) {
    std::string long_name;
    for (int i = 0; i < 3000; ++i) long_name += "\xc3\xa9";  // longer than the stream's buffer
    child::Result r = child::run([&] {
        platform::console::install_cp437_stdout();
        // The valid é passes unchanged, while ESC, BEL and the lone byte E9 become \x escapes.
        std::printf("\xF3 %s \xF3 %s \xF3\n", shown("\xc3\xa9\x1b]2;t\x07"), shown("\xe9"));
        std::printf("[%s]\xF3\n", shown(long_name.c_str()));
    });
    EXPECT_EQ(r.out, "≤ \xc3\xa9\\x1b]2;t\\x07 ≤ \\xe9 ≤\n[" + long_name + "]≤\n");
    // Without the translation the names go out the same, and nothing else with them.
    r = child::run([] { std::printf("%s\n", shown("\xc3\xa9\x1b")); });
    EXPECT_EQ(r.out, "\xc3\xa9\\x1b\n");
}

}  // namespace
