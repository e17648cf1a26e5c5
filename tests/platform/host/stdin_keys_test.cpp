/*
 * Checks keys that come from standard input, through a pipe or a terminal. Each case runs a small
 * program apart from the tests, feeds it bytes and compares what it prints. A pipe delivers its
 * bytes as they are, whereas a terminal's escape sequences become extended keys.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/platform.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/vga.h"
#include "support/run.h"

namespace {

// Exits by itself, so "quit" in the output proves that the handler ran.
void print_quit() {
    std::printf("quit\n");
    std::exit(0);
}

// Prints every key as its code until the program is ended.
void echo_keys() {
    pc::vga::power_on();
    host::init(nullptr);
    host::set_quit_handler(print_quit);
    for (;;) {
        std::printf("%d ", getch());
        // The terminal test waits for this output while the program is still running, so it cannot
        // stay in the buffer.
        std::fflush(stdout);
    }
}

TEST(StdinKeys, BytesOfAPipeAreTheKeysAndItsEndEndsTheProgramInOrder) {
    support::RunResult r = support::run(echo_keys, {.input = std::string("1\x1b[A\xF3\n", 6)});
    // The arrow sequence stays three keys on a pipe, and byte F3 is 243, not a negative number.
    EXPECT_EQ(r.out, "49 27 91 65 243 10 quit\n");
    EXPECT_EQ(r.status, 0);
}

TEST(StdinKeys, OnlyTheKeysAskedForAreReadFromAPipe) {
    support::RunResult r = support::run(
        [] {
            pc::vga::power_on();
            host::init(nullptr);
            int first = getch();
            int waiting = kbhit();  // reads one more key, consumes nothing
            int second = getch();
            char rest[16] = {};
            // Reads the descriptor directly: had the key functions read ahead, some of the four
            // bytes of "rest" would be missing.
            ssize_t n = read(0, rest, sizeof rest - 1);
            std::printf("%c %d %c [%s] %zd\n", first, waiting, second, rest, n);
            std::exit(0);
        },
        {.input = "12rest"});
    EXPECT_EQ(r.out, "1 1 2 [rest] 4\n");
}

TEST(StdinKeys, AKbhitWaitOnAnEndedInputEndsTheProgram) {
    support::RunResult r = support::run(
        [] {
            pc::vga::power_on();
            host::init(nullptr);
            host::set_quit_handler(print_quit);
            while (!kbhit()) {
            }
            std::printf("key %d\n", getch());
            while (!kbhit()) {
            }
            std::printf("not reached\n");
        },
        {.input = "x"});
    EXPECT_EQ(r.out, "key 120\nquit\n");
    EXPECT_EQ(r.status, 0);
}

TEST(StdinKeys, ATerminalIsReadRawWithoutEchoAndRestoredOnCtrlC) {
    support::Child term(
        [] {
            pc::vga::power_on();
            host::init(nullptr);
            host::set_quit_handler(print_quit);
            kbhit();  // the terminal goes raw at the first look for a key
            std::printf("ready\n");
            std::fflush(stdout);
            echo_keys();
        },
        {.terminal = true});
    ASSERT_TRUE(term.wait_for("ready"));
    termios raw = term.settings();
    EXPECT_FALSE(raw.c_lflag & ECHO);
    EXPECT_FALSE(raw.c_lflag & ICANON);
    term.type("\x1b[Ax\r\x7f\x1b[1;3D\x1b[6~\x1bOQ");
    ASSERT_TRUE(term.wait_for("0 60 "));
    // Sent only after the earlier keys were answered, so that it stands alone and is not taken for
    // the start of a sequence.
    term.type("\x1b");  // a lone Esc
    ASSERT_TRUE(term.wait_for("0 60 27 "));
    term.type("\x03");  // Ctrl+C
    ASSERT_TRUE(term.wait_for("quit"));
    std::string keys = term.out().substr(term.out().find("ready"));
    // Up gives 0 72, x 120, Enter 13, Backspace 8, Alt+Left 0 155, Page Down 0 81, F2 0 60 and Esc
    // 27.
    EXPECT_NE(keys.find("0 72 120 13 8 0 155 0 81 0 60 27 quit"), std::string::npos) << keys;
    // Keys are printed as numbers, so a letter x could only come from echo.
    EXPECT_EQ(keys.find('x'), std::string::npos) << "typed keys were echoed";
    EXPECT_EQ(term.finish().status, 0);
    termios restored = term.settings();
    EXPECT_TRUE(restored.c_lflag & ECHO);
    EXPECT_TRUE(restored.c_lflag & ICANON);
}

}  // namespace
