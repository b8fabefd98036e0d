#include "http/transfer_limits.h"

#include <algorithm>

namespace lanque {

TransferLimits PhaseLimits(long phaseMs, std::size_t maxReplyBytes) {
    TransferLimits limits;
    limits.connectMs = phaseMs;
    limits.idleSeconds = std::max(1L, (phaseMs + 999) / 1000);
    limits.totalMs = phaseMs * 4;
    limits.maxReplyBytes = maxReplyBytes;
    return limits;
}

}  // namespace lanque
