/*
 * Splits a run's threads between the search and article pools. ThreadBalancer holds the current
 * split and shifts at most one thread per Tick, based on both sides' loads. BalancedPools first
 * creates both pools from the balancer's split and then, no more often than kTickInterval, reads
 * the pools' busy and queued counts into the balancer and writes the new split back as each pool's
 * thread limit. Create must succeed before Tick has any effect, because SetMaxThreads is ignored
 * unless a pool is running.
 */
#include "collect/thread_balancer.h"

#include <algorithm>

namespace lanque {

// Totals below 2 become 2, so each side starts with at least one thread; for example, a total of 7
// gives search 3 and article 4.
ThreadBalancer::ThreadBalancer(int total) : m_total(std::max(total, 2)) {
    m_split.search = m_total / 2;
    m_split.article = m_total - m_split.search;
}

ThreadSplit ThreadBalancer::Tick(PoolLoad search, int keywordsWaiting, PoolLoad article) {
    const int searchWork = search.busy + search.queued + keywordsWaiting;
    const bool articlesWait = article.queued > 0;
    const bool articleIdle = article.busy + article.queued < m_split.article;
    int move = 0;  // > 0: one thread to the article side; < 0: one to the search side
    // The max with 1 keeps a search side with no work from counting as oversized when it holds a
    // single thread. For example, 4 search threads with 1 busy and 1 keyword waiting is work 2, so
    // one thread moves to the article side.
    if (m_split.search > std::max(searchWork, 1)) {
        move = 1;  // more search threads than keywords left to search
    } else if (articlesWait) {
        move = 1;
    } else if (keywordsWaiting > 0 && articleIdle) {
        // This is only reached when neither rule above fires, so article demand wins over keyword
        // demand.
        move = -1;
    }
    if (move > 0 && m_split.search > 1) {
        --m_split.search;
        ++m_split.article;
    } else if (move < 0 && m_split.article > 1) {
        ++m_split.search;
        --m_split.article;
    }
    return m_split;
}

bool BalancedPools::Create() {
    const ThreadSplit split = m_balancer.Split();
    if (!m_search.Create(1, split.search)) {
        return false;
    }
    if (!m_article.Create(1, split.article)) {
        // Stops the already created search pool, so a failed Create leaves neither pool running.
        m_search.Stop(StopMode::DropQueued);
        return false;
    }
    return true;
}

bool BalancedPools::SearchRoom() const {
    // Compares against the limit rather than the live thread count, so a pool that can still grow
    // counts as having room.
    return m_search.QueuedTasks() == 0 && m_search.BusyTasks() < m_search.MaxThreads();
}

void BalancedPools::Tick(int keywordsWaiting, std::chrono::steady_clock::time_point now) {
    if (now - m_lastTick < kTickInterval) {
        return;
    }
    m_lastTick = now;
    const ThreadSplit split = m_balancer.Tick({m_search.BusyTasks(), m_search.QueuedTasks()}, keywordsWaiting,
                                              {m_article.BusyTasks(), m_article.QueuedTasks()});
    m_search.SetMaxThreads(split.search);
    m_article.SetMaxThreads(split.article);
}

}  // namespace lanque
