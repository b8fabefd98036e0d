#pragma once

// The automatic split of a run's threads between searching and articles. The run gives a total; at
// every tick the balancer looks at both sides' work and moves at most one thread from one side to the
// other: to the article side while article jobs wait for a thread, back to the search side while
// keywords wait and article threads stand idle, and to the article side when the search side has more
// threads than work left. Each side keeps at least one thread.
#include <chrono>

#include "concurrency/thread_pool.h"

namespace lanque {

struct PoolLoad {
    int busy = 0;    // tasks at work
    int queued = 0;  // tasks waiting for a thread
};

struct ThreadSplit {
    int search = 1;
    int article = 1;
    bool operator==(const ThreadSplit&) const = default;
};

class ThreadBalancer {
public:
    // total: threads in all, at least 2. The first split gives each side half (the search side the
    // smaller half).
    explicit ThreadBalancer(int total);

    ThreadSplit Split() const { return m_split; }
    // One tick: keywordsWaiting are the keywords not yet handed to the search side. The split after it.
    ThreadSplit Tick(PoolLoad search, int keywordsWaiting, PoolLoad article);

private:
    int m_total;
    ThreadSplit m_split;
};

// A run's two pools under a balancer: made with one permanent thread each and the balancer's split as
// their limits, which each tick sets anew (a pool grows to its limit while work waits, and threads over
// it leave after their task).
class BalancedPools {
public:
    static constexpr std::chrono::milliseconds kTickInterval{100};

    BalancedPools(ThreadPool& search, ThreadPool& article, int total)
        : m_search(search), m_article(article), m_balancer(total) {}

    [[nodiscard]] bool Create();
    // Whether the search pool takes one more keyword now.
    bool SearchRoom() const;
    // A tick when the last one is kTickInterval past.
    void Tick(int keywordsWaiting,
              std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    ThreadSplit Split() const { return m_balancer.Split(); }

private:
    ThreadPool& m_search;
    ThreadPool& m_article;
    ThreadBalancer m_balancer;
    std::chrono::steady_clock::time_point m_lastTick{};
};

}  // namespace lanque
