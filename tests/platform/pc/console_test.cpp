/*
 * Checks how code page 437 text leaves the program as UTF-8, first through the conversion function
 * and then through stdout once the translation is installed. The stdout cases run in a child
 * process that installs the translation, prints and exits, so the parent compares the finished
 * output. A terminal child is used where the result depends on stdout being a terminal.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/names.h"
#include "platform/pc/console.h"
#include "support/run.h"

namespace {

TEST(Console, CodePage437BecomesUtf8) {
    using pc::console::cp437_to_utf8;
    EXPECT_EQ(cp437_to_utf8("\t4 \xF3 Sprite_Width  \xF3 100\n"), "\t4 ≤ Sprite_Width  ≤ 100\n");
    EXPECT_EQ(cp437_to_utf8("\x80\x9C\xC9\xDB\xE1\xFF"), "Ç£╔█ß\u00A0");
    // The length 3 is given because a plain literal would end at the NUL, which has to pass
    // through as an ordinary byte.
    EXPECT_EQ(cp437_to_utf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Console, PrintfOnStdoutIsTranslatedAndFlushedAtExit) {
    // Each \xF3 grows to the three bytes of ≤, so these 5000 bytes come out as 15000.
    std::string long_line(5000, '\xF3');
    support::RunResult r = support::run([&] {
        pc::console::install_cp437_stdout();
        std::printf("1 \xF3 2\n");
        std::printf("%s", long_line.c_str());  // no line end: only the exit flushes it
        std::exit(0);
    });
    std::string expected = "1 ≤ 2\n";
    for (int i = 0; i < 5000; ++i)
        expected += "≤";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
}

TEST(Console, ClrscrWritesNothingWhenStdoutIsNoTerminal) {
    support::RunResult r = support::run([] {
        pc::console::install_cp437_stdout();
        clrscr();
        std::printf("banner\n");
        std::exit(0);
    });
    EXPECT_EQ(r.out, "banner\n");
}

TEST(Console, ClrscrClearsATerminalAndHomesTheCursor) {
    support::Child term(
        [] {
            pc::console::install_cp437_stdout();
            clrscr();
            std::printf("top\n");
            std::exit(0);
        },
        {.terminal = true});
    ASSERT_TRUE(term.wait_for("top"));
    EXPECT_NE(term.out().find("\x1b[H\x1b[2J"), std::string::npos);
    EXPECT_LT(term.out().find("\x1b[H\x1b[2J"), term.out().find("top"));
    EXPECT_EQ(term.finish().status, 0);
}

TEST(Console, ShownNamesPassTheTranslationAsTypedAndSafe) {
    std::string long_name;
    for (int i = 0; i < 3000; ++i)
        long_name += "\xc3\xa9";  // longer than the stream's buffer
    support::RunResult r = support::run([&] {
        pc::console::install_cp437_stdout();
        // The \xF3 bytes around the names are translated while the names' own UTF-8 is not:
        // \xc3\xa9 stays é. A lone \xe9 is not valid UTF-8 and comes out as the four characters
        // \xe9. Both results of shown() must stay valid until printf has used them.
        std::printf("\xF3 %s \xF3 %s \xF3\n", host::shown("\xc3\xa9\x1b]2;t\x07"), host::shown("\xe9"));
        std::printf("[%s]\xF3\n", host::shown(long_name.c_str()));
        std::exit(0);
    });
    EXPECT_EQ(r.out, "≤ \xc3\xa9\\x1b]2;t\\x07 ≤ \\xe9 ≤\n[" + long_name + "]≤\n");
    // Without the translation the names go out the same, and nothing else with them.
    r = support::run([] {
        std::printf("%s\n", host::shown("\xc3\xa9\x1b"));
        std::exit(0);
    });
    EXPECT_EQ(r.out, "\xc3\xa9\\x1b\n");
}

}  // namespace
