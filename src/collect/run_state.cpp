#include "collect/run_state.h"

#include <algorithm>

namespace lanque {

RunState RunStatus::State() const {
    std::lock_guard hold(m_mutex);
    return m_state;
}

bool RunStatus::Move(std::initializer_list<RunState> from, RunState to) {
    std::lock_guard order(m_order);
    {
        std::lock_guard hold(m_mutex);
        if (std::find(from.begin(), from.end(), m_state) == from.end()) {
            return false;
        }
        m_state = to;
    }
    m_listeners.Notify(to);
    {
        std::lock_guard hold(m_mutex);
        m_heard = to;
    }
    m_heardChange.notify_all();
    return true;
}

void RunStatus::WaitWhile(RunState state) const {
    std::unique_lock hold(m_mutex);
    m_heardChange.wait(hold, [&] { return m_heard != state; });
}

bool RunStatus::WaitWhileGoingOnFor(std::chrono::milliseconds timeout) const {
    const auto ending = [this] { return m_state == RunState::Stopping || m_state == RunState::Idle; };
    std::unique_lock hold(m_mutex);
    return !m_heardChange.wait_for(hold, timeout, ending);
}

bool RunStatus::WaitUntilIdleFor(std::chrono::milliseconds timeout) const {
    std::unique_lock hold(m_mutex);
    return m_heardChange.wait_for(hold, timeout, [&] { return m_heard == RunState::Idle; });
}

}  // namespace lanque
