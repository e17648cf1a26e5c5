/*
 * Exercises the readers of numeric and on/off settings. Tables of texts go through the bare parser
 * first, with no environment involved, then through the two readers that look a variable up by
 * name. Those cases share one variable of the process, so each row sets it before the call and
 * each test unsets it at the end.
 */
#include "platform/host/env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace host;

constexpr const char* kName = "TOLVAR_ENV_TEST_SETTING";

// Sets the variable (nullptr: unsets it) for one case.
void set(const char* value) {
    // An empty string is not a null pointer, so it is stored as an empty value, a case apart from
    // unset.
    if (value)
        setenv(kName, value, 1);
    else
        unsetenv(kName);
}

TEST(Env, AWholeNumberIsDigitsAloneWithinItsRange) {
    const struct {
        const char* text;
        bool taken;
        int value;
    } cases[] = {
        {"40", true, 40},  {"10", true, 10},  {"500", true, 500}, {"0200", true, 200},
        {"9", false, 0},   {"501", false, 0}, {"-100", false, 0}, {"", false, 0},
        {"abc", false, 0}, {"40x", false, 0}, {" 40", false, 0},  {"40 ", false, 0},
        {"+40", false, 0}, {"4e1", false, 0}, {"40.0", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        // Starts at 0, the value listed for each refused row, so a partial result such as 40 from
        // "40x" would show.
        int v = 0;
        EXPECT_EQ(env::parse_whole(c.text, 10, 500, v), c.taken) << "'" << c.text << "'";
        EXPECT_EQ(v, c.value) << "'" << c.text << "': a refused text leaves the value alone";
    }
}

TEST(Env, AFlagIsSetByAnythingButNothingOrZero) {
    const struct {
        const char* value;
        bool set;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}};
    for (const auto& c : cases) {
        set(c.value);
        EXPECT_EQ(env::flag(kName), c.set) << (c.value ? c.value : "unset");
    }
    set(nullptr);
}

TEST(Env, ABadNumberFallsBackWithOneLineAndNoneIsQuiet) {
    // The bounds and the closing words are those passed to whole_number below.
    const std::string line = std::string("tolvar: ") + kName + " is not a whole number from 1 to 64; as usual\n";
    const struct {
        const char* value;
        int got;
        bool complains;
    } cases[] = {{nullptr, 7, false}, {"", 7, false},  {"1", 1, false},  {"64", 64, false},
                 {"0", 7, true},      {"65", 7, true}, {"two", 7, true}, {"3x", 7, true}};
    for (const auto& c : cases) {
        set(c.value);
        ::testing::internal::CaptureStderr();
        int got = env::whole_number(kName, 1, 64, 7, "as usual");
        // Compared whole, so a second line would fail too.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.complains ? line : "") << (c.value ? c.value : "unset");
        EXPECT_EQ(got, c.got) << (c.value ? c.value : "unset");
    }
    set(nullptr);
}

}  // namespace
