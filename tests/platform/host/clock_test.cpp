#include <gtest/gtest.h>

#include <cstdint>

#include "platform/host/clock.h"
#include "support/run.h"

// A wait for ever on the real clock has to block: if the unsigned gap wrapped to a negative
// duration the sleep would return at once and every "until woken" wait would spin. The child is
// expected to be still asleep when its short time-out kills it.
TEST(RealClock, SleepUntilTheEndOfTimeBlocks) {
    support::RunResult r = support::run([] { host::clock::real().sleep_until(UINT64_MAX); }, {.timeout_ms = 300});
    EXPECT_TRUE(r.timed_out) << "sleep_until(UINT64_MAX) returned, exit status " << r.status;
}
