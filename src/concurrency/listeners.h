#pragma once

#include <map>
#include <mutex>
#include <utility>

namespace lanque {

// The listeners of a model that any thread may change. Notify calls them on the changing thread, in
// the order they subscribed; a listener may subscribe or unsubscribe from inside its call. Once
// Unsubscribe has returned, that listener is never called again (it waits for a call in progress).
// A listener's failure does not stop the others.
template <typename Listener>
class Listeners {
public:
    int Subscribe(Listener listener) {
        std::lock_guard lock(m_mutex);
        const int id = m_nextId++;
        m_listeners.emplace(id, std::move(listener));
        return id;
    }

    void Unsubscribe(int id) {
        std::lock_guard lock(m_mutex);
        m_listeners.erase(id);
    }

    template <typename... Args>
    void Notify(const Args&... args) {
        std::lock_guard lock(m_mutex);
        // Stepping by id keeps the walk valid when a listener subscribes or unsubscribes from inside.
        for (auto it = m_listeners.begin(); it != m_listeners.end();) {
            const int id = it->first;
            Listener listener = it->second;
            try {
                listener(args...);
            } catch (...) {
            }
            it = m_listeners.upper_bound(id);
        }
    }

private:
    std::recursive_mutex m_mutex;
    std::map<int, Listener> m_listeners;
    int m_nextId = 1;
};

}  // namespace lanque
