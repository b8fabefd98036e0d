#include <gtest/gtest.h>

#include "collect/thread_balancer.h"

namespace lanque {
namespace {

TEST(ThreadBalancer, TheFirstSplitHalvesTheTotal) {
    EXPECT_EQ(ThreadBalancer(12).Split(), (ThreadSplit{6, 6}));
    EXPECT_EQ(ThreadBalancer(7).Split(), (ThreadSplit{3, 4}));
    EXPECT_EQ(ThreadBalancer(0).Split(), (ThreadSplit{1, 1}));  // at least one a side
}

struct Tick {
    PoolLoad search;
    int keywordsWaiting;
    PoolLoad article;
    ThreadSplit after;
};

TEST(ThreadBalancer, EachTickMovesAtMostOneThreadTowardTheWorkThatWaits) {
    ThreadBalancer balancer(6);  // 3 + 3
    const Tick ticks[] = {
        {{3, 0}, 10, {3, 4}, {2, 4}},                                // article jobs wait: one thread over
        {{2, 0}, 10, {4, 2}, {1, 5}}, {{1, 0}, 10, {5, 1}, {1, 5}},  // the search side keeps its last thread
        {{1, 0}, 10, {2, 0}, {2, 4}},  // keywords wait and article threads idle: one back
        {{2, 0}, 10, {4, 0}, {2, 4}},  // both sides busy, nothing waits: as it is
        {{1, 0}, 0, {1, 0}, {1, 5}},   // no keyword left: the search thread without work goes over
        {{1, 0}, 0, {0, 0}, {1, 5}},
    };
    int n = 0;
    for (const Tick& t : ticks) {
        EXPECT_EQ(balancer.Tick(t.search, t.keywordsWaiting, t.article), t.after) << "tick " << n;
        ++n;
    }
}

}  // namespace
}  // namespace lanque
