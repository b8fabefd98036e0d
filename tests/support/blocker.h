#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Helpers for tests that hold threads at a known point: every wait is bounded, so a fault fails the test
// instead of hanging it.
namespace lanque::test {

inline constexpr std::chrono::seconds kTestWaitBound{20};

// Holds the threads that enter it until it is opened, and lets a test wait until a number have arrived.
class Blocker {
public:
    void Enter();
    // False when fewer than count threads arrived within the bound.
    bool WaitArrived(int count, std::chrono::milliseconds bound = kTestWaitBound);
    void Open();
    int Arrived();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    bool m_open = false;
};

// Polls a condition until it holds or the bound has passed (a bound, not a delay: it returns as soon as
// it holds).
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = kTestWaitBound);

}  // namespace lanque::test
