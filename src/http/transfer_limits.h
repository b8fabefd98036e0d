#pragma once

#include <chrono>
#include <cstddef>

// The bounds of one request: how long it may take and how large its reply may grow.
namespace lanque {

// Replies larger than this fail cleanly instead of filling memory.
inline constexpr std::size_t kDefaultMaxReplyBytes = std::size_t{64} << 20;

// Time bounds of one request. connect also bounds name resolution; a reply that stays silent for idle
// fails; total bounds the whole call.
struct RequestTimeouts {
    std::chrono::milliseconds connect{30000};
    std::chrono::seconds idle{30};
    std::chrono::milliseconds total{120000};

    bool operator==(const RequestTimeouts&) const = default;
};

// The same time-out for each phase (resolve and connect, send, receive); the whole call is bounded by the
// sum of the four phases.
RequestTimeouts PhaseTimeouts(std::chrono::milliseconds phase);

}  // namespace lanque
