#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

// Fault injection for tests and benchmarks: one plan per service, switched on from the command line.
// Every decision comes from the seed and the running number of the request, so a run with the same seed
// and the same order of requests meets the same faults.
namespace lanque::services {

enum class FaultKind { None, Empty, Garbage, Reset, Huge, Trickle };

// How the search engine turns a result-page request away: a verification page (status 200), a redirect
// to a verification host that is not the engine's, or a refusal (403, 429 or 503 with Retry-After).
enum class BlockKind { None, VerifyPage, OffHostRedirect, Refusal };

struct FaultPlan {
    int latencyMs = 0;        // added before every reply, at most kMaxLatencyMs
    int slowBodyMs = 0;       // pause between the body's chunks, at most kMaxSlowBodyMs
    double emptyShare = 0;    // share of replies with an empty body
    double garbageShare = 0;  // share of replies with bytes that are no valid reply
    double resetShare = 0;    // share of connections cut before the reply is complete
    double hugeShare = 0;     // share of replies whose body runs on to kHugeBodyBytes, with no length given
    double trickleShare = 0;  // share of replies sent one byte a second
    int stallMs = 0;          // after the headers and half the body, a pause this long; at most kMaxStallMs
    // A network's round trip, at most kMaxRoundTripMs: a new connection waits one before its first byte,
    // and every byte takes half of one each way (a RoundTripRelay in front of the service).
    int roundTripMs = 0;
    // The search engine's blocks: this share of result-page requests is turned away (drawn apart from the
    // shares above, the three kinds alike), and past burstPerSecond result-page requests within one
    // second every further one is refused with 429 (0: no limit).
    double blockShare = 0;
    int burstPerSecond = 0;
    uint64_t seed = 1;

    bool Active() const;
};

inline constexpr int kMaxLatencyMs = 10000;
inline constexpr int kMaxSlowBodyMs = 1000;
inline constexpr int kMaxStallMs = 60000;
inline constexpr int kMaxRoundTripMs = 10000;
inline constexpr size_t kHugeBodyBytes = size_t{100} << 20;
inline constexpr int kTrickleByteMs = 1000;
inline constexpr int kMaxBurstPerSecond = 100000;
// A slow body is sent in chunks of this many bytes.
inline constexpr size_t kSlowChunkBytes = 256;

// Reads
// "latency=MS,rtt=MS,slow=MS,stall=MS,empty=SHARE,garbage=SHARE,reset=SHARE,huge=SHARE,trickle=SHARE,
//  block=SHARE,burst=N,seed=N"
// (any subset, any order).
// False, with a message, for an unknown key, a value out of range or shares adding up to more than 1.
bool ParseFaultPlan(std::string_view text, FaultPlan& plan, std::string& error);

// Hands out the faults of one service, request after request; safe from several threads.
class FaultInjector {
public:
    explicit FaultInjector(FaultPlan plan = {});
    const FaultPlan& Plan() const { return m_plan; }
    // The fault of the next request.
    FaultKind Next();
    // Whether and how the next result-page request is turned away: the burst limit first, then the share.
    BlockKind NextBlock();
    // Deterministic bytes for a garbage reply of request number n: not JSON, not UTF-8, not markup.
    std::string GarbageBody(uint64_t n) const;
    uint64_t Served() const { return m_counter.load(); }
    // Waits the given milliseconds, or less once Cancel was called; false when it was cut short.
    bool Pause(int ms);
    // Ends every pause, present and future: a stopping service does not wait out its stalls.
    void Cancel();

private:
    FaultPlan m_plan;
    std::atomic<uint64_t> m_counter{0};
    std::atomic<uint64_t> m_blockCounter{0};
    std::mutex m_burstMutex;
    std::deque<std::chrono::steady_clock::time_point> m_recentPages;  // within the last second
    std::mutex m_mutex;
    std::condition_variable m_cancelled;
    bool m_cancel = false;
};

// Waits the given milliseconds (the added latency and the slow-body pauses).
void PauseMs(int ms);

}  // namespace lanque::services
