#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "http/com_http_client.h"
#include "http/http_client.h"
#include "http/wininet_client.h"
#include "running_services.h"
#include "services/faults.h"

// The request functions against a service that misbehaves: each call ends within its own time bound and
// fails as a clean, empty result; none waits out a stall or a trickle, none holds a huge body.
namespace lanque {
namespace {

using Clock = std::chrono::steady_clock;
using services::Service;

// Each request function with a one-second phase: its whole call is bounded by four phases.
constexpr int kPhaseSeconds = 1;
constexpr auto kCallBound = std::chrono::seconds(4 * kPhaseSeconds + 2);

struct Caller {
    const char* name;
    std::function<Bytes(const std::string&)> call;
};

// Each function with every option at its default but the phase time-out.
template <typename Options>
Options WithPhase() {
    Options options;
    options.timeoutSeconds = kPhaseSeconds;
    return options;
}

const Caller kCallers[] = {
    {"HttpClient", [](const std::string& url) { return HttpClient(url, WithPhase<HttpClientOptions>()); }},
    {"WinInetClient", [](const std::string& url) { return WinInetClient(url, WithPhase<WinInetOptions>()); }},
    {"ComHttpClient", [](const std::string& url) { return ComHttpClient(url, WithPhase<ComHttpOptions>()); }},
};

class RequestFaults : public test::RunningServices {
protected:
    void StartWithFault(const char* text) {
        services::FaultPlan plan;
        std::string error;
        ASSERT_TRUE(services::ParseFaultPlan(text, plan, error)) << error;
        services::ServiceConfig config;
        config.faults[Service::Article] = plan;
        StartWith(config);
    }
    std::string Article() const { return Base(Service::Article) + "/s?id=77"; }
};

TEST_F(RequestFaults, EveryFaultEndsWithinTheBoundAsAnEmptyResult) {
    // A stall of ten seconds after half the body, a byte a second, a body that passes the reply cap
    // (100 MiB against 64 MiB), a connection cut mid-body.
    for (const char* plan : {"stall=10000", "trickle=1", "huge=1", "reset=1"}) {
        StartWithFault(plan);
        for (const Caller& caller : kCallers) {
            const auto start = Clock::now();
            const Bytes body = caller.call(Article());
            EXPECT_LT(Clock::now() - start, kCallBound) << caller.name << " " << plan;
            EXPECT_TRUE(body.empty()) << caller.name << " " << plan << ": " << body.size() << " bytes";
        }
    }
}

TEST_F(RequestFaults, AStallShorterThanThePhaseIsWaitedOut) {
    StartWithFault("stall=300");
    for (const Caller& caller : kCallers)
        EXPECT_NE(caller.call(Article()).find("article-content"), std::string::npos) << caller.name;
}

}  // namespace
}  // namespace lanque
