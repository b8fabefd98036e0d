/*
 * Runs each task on its own detached thread and counts the tasks that have not yet ended. The
 * count lives in a `Tracker` shared by the object and every thread, and a mutex guards it. The
 * condition variable wakes the waiters when the count drops to zero.
 */
#include "generate/background_work.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace lanque {

// Shared with every task's thread, so a thread still finishing never touches freed memory.
struct BackgroundWork::Tracker {
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    int running = 0;

    void Ended() {
        std::lock_guard lock(mutex);
        if (--running == 0) {
            idle.notify_all();
        }
    }
};

BackgroundWork::BackgroundWork() : m_tracker(std::make_shared<Tracker>()) {}

bool BackgroundWork::Start(std::function<void()> task) {
    {
        std::lock_guard lock(m_tracker->mutex);
        // Counted before the thread exists, so a waiter cannot see zero between Start and the
        // task's start.
        ++m_tracker->running;
    }
    try {
        std::thread([tracker = m_tracker, task = std::move(task)]() mutable {
            task();
            task = nullptr;
            tracker->Ended();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        // Undoes the count when std::thread fails to start.
        m_tracker->Ended();
        return false;
    }
}

void BackgroundWork::WaitUntilIdle() const {
    std::unique_lock lock(m_tracker->mutex);
    // The predicate is checked under the lock, so spurious wakeups and a count already at zero are
    // handled.
    m_tracker->idle.wait(lock, [this] { return m_tracker->running == 0; });
}

bool BackgroundWork::WaitUntilIdleFor(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_tracker->mutex);
    return m_tracker->idle.wait_for(lock, timeout, [this] { return m_tracker->running == 0; });
}

int BackgroundWork::Running() const {
    std::lock_guard lock(m_tracker->mutex);
    return m_tracker->running;
}

}  // namespace lanque
