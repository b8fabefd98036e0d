#include <chrono>

#include <gtest/gtest.h>

#include "collect/host_backoff.h"

namespace lanque {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const HostBackoff::Clock::time_point kStart{seconds(1000)};

BlockHandling Bounds() {
    BlockHandling bounds;
    bounds.firstWait = milliseconds(100);
    bounds.longestWait = milliseconds(1000);
    return bounds;
}

TEST(HostBackoff, EachBlockInARowDoublesTheWaitUpToTheLongest) {
    HostBackoff backoff([] { return 1.0; });  // the whole wait, no jitter taken off
    const milliseconds expected[] = {milliseconds(100), milliseconds(200),  milliseconds(400),
                                     milliseconds(800), milliseconds(1000), milliseconds(1000)};
    auto now = kStart;
    for (const milliseconds wait : expected) {
        EXPECT_EQ(backoff.Blocked("a", Bounds(), {}, now).wait, wait);
        now += wait;
    }
    // Another host has a row of its own; an answer ends the row.
    EXPECT_EQ(backoff.Blocked("b", Bounds(), {}, now).wait, milliseconds(100));
    backoff.Answered("a");
    EXPECT_EQ(backoff.Blocked("a", Bounds(), {}, now).wait, milliseconds(100));
}

TEST(HostBackoff, JitterTakesOffAtMostHalfAndRetryAfterIsHonouredWithinTheLongest) {
    HostBackoff none([] { return 0.0; });
    EXPECT_EQ(none.Blocked("a", Bounds(), {}, kStart).wait, milliseconds(50));
    HostBackoff asked([] { return 0.0; });
    EXPECT_EQ(asked.Blocked("a", Bounds(), seconds(0), kStart).wait, milliseconds(50));
    HostBackoff longer([] { return 0.0; });
    BlockHandling bounds = Bounds();
    bounds.longestWait = seconds(5);
    EXPECT_EQ(longer.Blocked("a", bounds, seconds(3), kStart).wait, seconds(3));
    HostBackoff capped([] { return 0.0; });
    EXPECT_EQ(capped.Blocked("a", Bounds(), seconds(3600), kStart).wait, milliseconds(1000));
}

TEST(HostBackoff, TheHostIsHeldUntilItsLatestWaitAndOverlapsCountOnce) {
    HostBackoff backoff([] { return 1.0; });
    EXPECT_LE(backoff.NotBefore("a"), kStart);
    backoff.Blocked("a", Bounds(), {}, kStart);                     // held until +100
    backoff.Blocked("a", Bounds(), {}, kStart + milliseconds(50));  // 200 from +50: until +250
    EXPECT_EQ(backoff.NotBefore("a"), kStart + milliseconds(250));
    EXPECT_EQ(backoff.HeldBack(), milliseconds(250));
    const auto step = backoff.Blocked("b", Bounds(), {}, kStart);  // another host, held in its own right
    EXPECT_EQ(step.heldBack, milliseconds(100));
    EXPECT_EQ(backoff.HeldBack(), milliseconds(350));
}

}  // namespace
}  // namespace lanque
