#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>

#include "concurrency/listeners.h"

namespace lanque {

// Where a collection run stands. Idle between runs; Starting while the pools are made; Running (or
// Paused, the search held) while keywords are searched; Stopping while the pools drain and the run's
// last lines are written.
enum class RunState { Idle, Starting, Running, Paused, Stopping };

// The run's state, the one truth a front end shows and waits on. Listeners hear every change on the
// thread that made it, in the order the changes were made; a waiter wakes only once the listeners have
// heard the change it waits for.
class RunStatus {
public:
    using Listener = std::function<void(RunState)>;

    RunState State() const;
    // Moves to `to` when the state is one of `from`; false (and no change) otherwise.
    bool Move(std::initializer_list<RunState> from, RunState to);
    int Subscribe(Listener listener) { return m_listeners.Subscribe(std::move(listener)); }
    void Unsubscribe(int id) { m_listeners.Unsubscribe(id); }

    // Waits while the state (as the listeners have heard it) is `state`.
    void WaitWhile(RunState state) const;
    // Waits while the run goes on (Starting, Running or Paused), at most for the timeout; false when it
    // is stopping or idle, at once when the stop comes during the wait.
    bool WaitWhileGoingOnFor(std::chrono::milliseconds timeout) const;
    // Waits until the state is Idle, at most for the timeout; true when it is.
    bool WaitUntilIdleFor(std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any mutable m_heardChange;
    RunState m_state = RunState::Idle;
    RunState m_heard = RunState::Idle;
    std::mutex m_order;  // one change and its notification at a time
    Listeners<Listener> m_listeners;
};

}  // namespace lanque
