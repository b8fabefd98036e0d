/*
 * Holds test threads at a point and lets a test count them. Enter raises an arrival count and then
 * blocks until Open. WaitArrived waits for that count to reach a number. One mutex and one
 * condition variable serve both waits, and every wait is bounded except Enter's.
 */
#include "support/blocker.h"

#include <thread>

namespace lanque::test {

void Blocker::Enter() {
    std::unique_lock lock(m_mutex);
    ++m_arrived;
    // Notifies before blocking, so a WaitArrived already waiting sees the new count.
    m_changed.notify_all();
    // Open is never undone, so a thread that enters after Open returns at once.
    m_changed.wait(lock, [this] { return m_open; });
}

bool Blocker::WaitArrived(int count, std::chrono::milliseconds bound) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, bound, [&] { return m_arrived >= count; });
}

void Blocker::Open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
}

int Blocker::Arrived() {
    std::lock_guard lock(m_mutex);
    return m_arrived;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        // The deadline is checked only after the condition fails, so a condition already true
        // returns true even with a zero bound; otherwise it polls every millisecond.
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace lanque::test
