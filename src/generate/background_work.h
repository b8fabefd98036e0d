#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Work the commands run off the window's thread: each task on a thread of its own, counted, so that
// whoever needs to (a test, a benchmark, a front end at exit) can wait until every task has ended.
namespace lanque {

class BackgroundWork {
public:
    BackgroundWork();

    // Runs the task on a new thread. The task's captures are released before the task counts as ended,
    // so a waiter never sees it end while it still holds what it captured. False when no thread could
    // be started (nothing runs then).
    [[nodiscard]] bool Start(std::function<void()> task);
    // Waits until every task started so far has ended.
    void WaitUntilIdle() const;
    // The same, at most for the given time; true when every task has ended.
    bool WaitUntilIdleFor(std::chrono::milliseconds timeout) const;
    int Running() const;

private:
    struct Tracker;
    std::shared_ptr<Tracker> m_tracker;
};

}  // namespace lanque
