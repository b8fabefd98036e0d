/*
 * Turns a fault-setting text into a FaultPlan, then decides request by request which fault or
 * block a service meets. ParseFaultPlan checks each comma-separated key=value item against its
 * range and changes the caller's plan only when every item and the share total pass. A
 * FaultInjector draws each decision from the seed mixed with a running counter. Next and NextBlock
 * keep separate counters, and NextBlock also keeps a one-second window of recent result pages
 * under its own mutex. Pause and Cancel share a mutex and condition variable, so one Cancel ends
 * every wait, present and later.
 */
#include "services/faults.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <thread>
#include <utility>

#include "services/service_text.h"

namespace lanque::services {

namespace {

// from_chars rejects a leading '+', blanks and trailing text; "-5" parses but fails the lower
// bound, and a value past int's range fails with an error. value is left untouched on any failure.
bool ParseInt(std::string_view text, int maximum, int& value) {
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < 0 || parsed > maximum) {
        return false;
    }
    value = parsed;
    return true;
}

bool ParseShare(std::string_view text, double& value) {
    try {
        size_t used = 0;
        // stod skips leading blanks and throws on an empty or non-numeric text, which the catch
        // turns into false; used catches trailing text such as "0.5x".
        const double parsed = std::stod(std::string(text), &used);
        // Written as a negated range test so that "nan" also fails, since every comparison with
        // NaN is false.
        if (used != text.size() || !(parsed >= 0.0 && parsed <= 1.0)) {
            return false;
        }
        value = parsed;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseSeed(std::string_view text, uint64_t& value) {
    // Rejects a sign, an empty text and anything past the range of uint64_t; on those failures
    // value is not assigned.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Exact, case-sensitive key match; an unknown key returns false, which the caller reports like a
// bad value.
bool ParseItem(std::string_view key, std::string_view value, FaultPlan& plan) {
    if (key == "latency")
        return ParseInt(value, kMaxLatencyMs, plan.latencyMs);
    if (key == "rtt")
        return ParseInt(value, kMaxRoundTripMs, plan.roundTripMs);
    if (key == "slow")
        return ParseInt(value, kMaxSlowBodyMs, plan.slowBodyMs);
    if (key == "stall")
        return ParseInt(value, kMaxStallMs, plan.stallMs);
    if (key == "huge")
        return ParseShare(value, plan.hugeShare);
    if (key == "trickle")
        return ParseShare(value, plan.trickleShare);
    if (key == "empty")
        return ParseShare(value, plan.emptyShare);
    if (key == "garbage")
        return ParseShare(value, plan.garbageShare);
    if (key == "reset")
        return ParseShare(value, plan.resetShare);
    if (key == "block")
        return ParseShare(value, plan.blockShare);
    if (key == "burst")
        return ParseInt(value, kMaxBurstPerSecond, plan.burstPerSecond);
    if (key == "seed")
        return ParseSeed(value, plan.seed);
    return false;
}

}  // namespace

// The seed does not count: a plan that only sets seed is inactive.
bool FaultPlan::Active() const {
    return latencyMs > 0 || roundTripMs > 0 || slowBodyMs > 0 || stallMs > 0 || emptyShare > 0 ||
           garbageShare > 0 || resetShare > 0 || hugeShare > 0 || trickleShare > 0 || blockShare > 0 ||
           burstPerSecond > 0;
}

bool ParseFaultPlan(std::string_view text, FaultPlan& plan, std::string& error) {
    // Items are applied to a copy, so a failing text leaves the caller's plan as it was; keys the
    // text omits keep the caller's values, and a repeated key keeps its last value.
    FaultPlan parsed = plan;
    size_t start = 0;
    // An empty text has no items and succeeds unchanged. A trailing comma ends the loop cleanly,
    // but a leading or doubled comma yields an empty item without '=' and fails.
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view item = text.substr(start, end - start);
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos ||
            !ParseItem(item.substr(0, equals), item.substr(equals + 1), parsed)) {
            error = "bad fault setting \"" + std::string(item) + "\" (latency=0.." +
                    std::to_string(kMaxLatencyMs) + ", rtt=0.." + std::to_string(kMaxRoundTripMs) +
                    ", slow=0.." + std::to_string(kMaxSlowBodyMs) + ", stall=0.." +
                    std::to_string(kMaxStallMs) + ", empty/garbage/reset/huge/trickle/block=0..1, burst=0.." +
                    std::to_string(kMaxBurstPerSecond) + ", seed=N)";
            return false;
        }
        start = end + 1;
    }
    // blockShare is left out because NextBlock draws it on its own. The small tolerance lets
    // rounding pass, as in 0.1 + 0.2 + 0.7.
    if (parsed.emptyShare + parsed.garbageShare + parsed.resetShare + parsed.hugeShare + parsed.trickleShare >
        1.0 + 1e-9) {
        error = "the shares of empty, garbage, reset, huge and trickled replies add up to more than 1";
        return false;
    }
    plan = parsed;
    return true;
}

FaultInjector::FaultInjector(FaultPlan plan) : m_plan(plan) {}

FaultKind FaultInjector::Next() {
    // Incremented before the zero-share check, so Served counts every call, including ones that
    // return None.
    const uint64_t n = m_counter.fetch_add(1);
    const std::pair<double, FaultKind> shares[] = {
        {m_plan.resetShare, FaultKind::Reset},     {m_plan.emptyShare, FaultKind::Empty},
        {m_plan.garbageShare, FaultKind::Garbage}, {m_plan.hugeShare, FaultKind::Huge},
        {m_plan.trickleShare, FaultKind::Trickle},
    };
    if (std::all_of(std::begin(shares), std::end(shares),
                    [](const auto& share) { return share.first <= 0; })) {
        return FaultKind::None;
    }
    // A uniform draw in [0, 1) from the seed and the request's number.
    const double draw = static_cast<double>(Mix64(m_plan.seed * 0x2545F4914F6CDD1DULL ^ n) >> 11) * 0x1.0p-53;
    // Cumulative bounds in the array's order. With reset 0.1 and empty 0.2: a draw of 0.05 gives
    // Reset, 0.25 gives Empty, and 0.5 gives None.
    double bound = 0;
    for (const auto& [share, kind] : shares) {
        bound += share;
        if (draw < bound)
            return kind;
    }
    return FaultKind::None;
}

BlockKind FaultInjector::NextBlock() {
    if (m_plan.burstPerSecond > 0) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(m_burstMutex);
        // Drops page times a second old or more, so the deque holds only the pages of the last
        // second.
        while (!m_recentPages.empty() && now - m_recentPages.front() >= std::chrono::seconds(1)) {
            m_recentPages.pop_front();
        }
        // A refused page is not recorded, so refusals do not extend the burst. With burstPerSecond
        // 2, a third page within one second is refused, and pages are let through again once the
        // first has aged out.
        if (static_cast<int>(m_recentPages.size()) >= m_plan.burstPerSecond) {
            return BlockKind::Refusal;
        }
        m_recentPages.push_back(now);
    }
    if (m_plan.blockShare <= 0) {
        return BlockKind::None;
    }
    const uint64_t n = m_blockCounter.fetch_add(1);
    // A different counter and different mixing from Next, so block decisions do not follow the
    // fault sequence.
    const uint64_t mixed = Mix64((m_plan.seed + 0x9E3779B97F4A7C15ULL) * 0xD1342543DE82EF95ULL ^ n);
    const double draw = static_cast<double>(mixed >> 11) * 0x1.0p-53;
    if (draw >= m_plan.blockShare) {
        return BlockKind::None;
    }
    // The kind comes from the same mixed value as the draw, three ways alike.
    switch (mixed % 3) {
        case 0:
            return BlockKind::VerifyPage;
        case 1:
            return BlockKind::OffHostRedirect;
        default:
            return BlockKind::Refusal;
    }
}

std::string FaultInjector::GarbageBody(uint64_t n) const {
    uint64_t state = Mix64(m_plan.seed ^ (n + 0x5851F42D4C957F2DULL));
    // Gives a length from 64 to 511 bytes; the loop always runs, because the fixed prefix is
    // shorter than 64.
    const size_t length = 64 + state % 448;
    std::string body = "\xFF\xFE<{";
    while (body.size() < length) {
        state = Mix64(state);
        body.push_back(static_cast<char>(0x80 | (state & 0x7F)));  // no ASCII, never valid on its own
    }
    return body;
}

bool FaultInjector::Pause(int ms) {
    std::unique_lock lock(m_mutex);
    // The predicate is checked before waiting, so after Cancel every Pause returns false at once.
    // A negative ms is treated as zero.
    return !m_cancelled.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                                 [this] { return m_cancel; });
}

void FaultInjector::Cancel() {
    {
        // Setting the flag under the mutex keeps a waiter from missing the notification between
        // its predicate check and its wait.
        std::lock_guard lock(m_mutex);
        m_cancel = true;
    }
    m_cancelled.notify_all();
}

// Not cancellable, unlike FaultInjector::Pause; zero or negative returns at once.
void PauseMs(int ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

}  // namespace lanque::services
