#pragma once

#include <cstddef>

// The bounds of one request, shared by the request functions' option structs without their libcurl
// plumbing.
namespace lanque {

// Replies larger than this fail cleanly instead of filling memory.
inline constexpr std::size_t kDefaultMaxReplyBytes = std::size_t{64} << 20;

// Time bounds of one request. connectMs also bounds name resolution; a reply that stays silent for
// idleSeconds fails; totalMs bounds the whole call.
struct TransferLimits {
    long connectMs = 30000;
    long idleSeconds = 30;
    long totalMs = 120000;
    std::size_t maxReplyBytes = kDefaultMaxReplyBytes;
};

// The same time-out for each phase (resolve and connect, send, receive); the whole call is bounded by the
// sum of the four phases.
TransferLimits PhaseLimits(long phaseMs, std::size_t maxReplyBytes);

}  // namespace lanque
