#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "generate/engine_settings.h"
#include "text/text.h"

namespace lanque {

// When each search engine may be asked again after it blocked a request. Every search thread of a run
// shares it: a host that blocked one of them is left alone by all of them until its wait is over. The
// wait doubles with each block of the host in a row (an answer that is no block ends the row), from the
// first wait up to the longest, is drawn between half and all of that (so threads blocked together do
// not come back together), is at least what the engine asked for with Retry-After, and never more than
// the longest wait. Times are given, not read, so tests run on explicit moments.
class HostBackoff {
public:
    using Clock = std::chrono::steady_clock;
    // A draw in [0, 1) for the jitter.
    using Draw = std::function<double()>;

    explicit HostBackoff(Draw draw = {});

    struct Step {
        std::chrono::milliseconds wait;      // from now until the host is asked again
        std::chrono::milliseconds heldBack;  // how much longer the host is now held back than it was
    };
    // A block from the host at `now`.
    Step Blocked(const Text& host, const BlockHandling& bounds,
                 std::optional<std::chrono::seconds> retryAfter, Clock::time_point now);
    // An answer that was no block.
    void Answered(const Text& host);
    // The moment before which the host is not asked; a past moment when it may be asked now.
    Clock::time_point NotBefore(const Text& host) const;
    // The time during which some host was held back, overlaps of one host counted once.
    std::chrono::milliseconds HeldBack() const;

private:
    struct HostState {
        int blocksInRow = 0;
        Clock::time_point notBefore{};
    };

    Draw m_draw;
    mutable std::mutex m_mutex;
    std::map<Text, HostState> m_hosts;
    std::chrono::milliseconds m_heldBack{0};
};

}  // namespace lanque
