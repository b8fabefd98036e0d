/*
 * Spaces out retries to search hosts that blocked a request, shared by every search thread under
 * one mutex. Blocked raises a host's count of blocks in a row and pushes its notBefore out;
 * Answered resets only the count; NotBefore and HeldBack only read.
 */
#include "collect/host_backoff.h"

#include <algorithm>
#include <random>

namespace lanque {

namespace {

double RandomDraw() {
    // One engine per thread, seeded once, so concurrent draws need no lock.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

}  // namespace

HostBackoff::HostBackoff(Draw draw) : m_draw(draw ? std::move(draw) : Draw(RandomDraw)) {}

HostBackoff::Step HostBackoff::Blocked(const Text& host, const BlockHandling& bounds,
                                       std::optional<std::chrono::seconds> retryAfter,
                                       Clock::time_point now) {
    using std::chrono::milliseconds;
    // A longest wait below the first wait is raised to it. Example: first 1000 ms, longest 8000
    // ms, third block in a row gives full 4000 ms; a draw of 0.5 gives 3000 ms; Retry-After of 5 s
    // lifts it to 5000 ms.
    const milliseconds longest = std::max(bounds.longestWait, bounds.firstWait);
    std::lock_guard hold(m_mutex);
    HostState& state = m_hosts[host];
    state.blocksInRow = std::min(state.blocksInRow + 1, 62);
    milliseconds full = bounds.firstWait;
    for (int i = 1; i < state.blocksInRow && full < longest; ++i) {
        full *= 2;
    }
    full = std::min(full, longest);
    const double share = 0.5 + 0.5 * std::clamp(m_draw(), 0.0, 1.0);
    milliseconds wait(static_cast<long long>(static_cast<double>(full.count()) * share));
    if (retryAfter) {
        wait = std::max<milliseconds>(wait, *retryAfter);
    }
    wait = std::min(wait, longest);
    const Clock::time_point until = now + wait;
    // Only the part beyond an existing hold is added, so overlapping blocks of one host count once
    // in HeldBack; a shorter wait leaves notBefore as it was.
    const Clock::time_point heldFrom = std::max(state.notBefore, now);
    milliseconds added{0};
    if (until > heldFrom) {
        added = std::chrono::duration_cast<milliseconds>(until - heldFrom);
        m_heldBack += added;
        state.notBefore = until;
    }
    return {wait, added};
}

void HostBackoff::Answered(const Text& host) {
    std::lock_guard hold(m_mutex);
    if (const auto found = m_hosts.find(host); found != m_hosts.end()) {
        found->second.blocksInRow = 0;
    }
}

HostBackoff::Clock::time_point HostBackoff::NotBefore(const Text& host) const {
    std::lock_guard hold(m_mutex);
    const auto found = m_hosts.find(host);
    return found == m_hosts.end() ? Clock::time_point{} : found->second.notBefore;
}

std::chrono::milliseconds HostBackoff::HeldBack() const {
    std::lock_guard hold(m_mutex);
    return m_heldBack;
}

}  // namespace lanque
