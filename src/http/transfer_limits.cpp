/*
 * Derives connect, idle and total bounds from one per-phase time-out.
 */
#include "http/transfer_limits.h"

#include <algorithm>

namespace lanque {

RequestTimeouts PhaseTimeouts(std::chrono::milliseconds phase) {
    RequestTimeouts timeouts;
    timeouts.connect = phase;
    // Whole seconds rounded up, at least one: 1500 ms gives 2 s.
    timeouts.idle = std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(phase));
    timeouts.total = phase * 4;
    return timeouts;
}

}  // namespace lanque
