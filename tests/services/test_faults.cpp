/*
 * Tests fault plans for the reference services at three levels. The text parser fills a FaultPlan
 * or refuses it. The FaultInjector draws fault and block kinds from a seeded generator, which must
 * repeat for a seed and come close to the configured shares. The running services apply a plan to
 * every reply, and empty, garbage and reset replies, slow and huge bodies, and stalls and trickles
 * are each checked from the client side. PartReader reads a page in its own thread so that the
 * test can stop the services while a reply is still arriving.
 */
#include <atomic>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "running_services.h"
#include "services/faults.h"
#include "services/service_text.h"

namespace lanque {
namespace {

using services::FaultInjector;
using services::FaultKind;
using services::FaultPlan;
using services::ParseFaultPlan;

TEST(FaultPlanText, ParsesAndRefuses) {
    FaultPlan plan;
    std::string error;
    // Keys are comma-separated name=value pairs; shares are fractions, and latency, slow and stall
    // are times in milliseconds.
    ASSERT_TRUE(ParseFaultPlan("latency=20,slow=5,empty=0.25,garbage=0.25,reset=0.5,seed=9", plan, error))
        << error;
    EXPECT_EQ(plan.latencyMs, 20);
    EXPECT_EQ(plan.slowBodyMs, 5);
    EXPECT_DOUBLE_EQ(plan.emptyShare, 0.25);
    EXPECT_DOUBLE_EQ(plan.garbageShare, 0.25);
    EXPECT_DOUBLE_EQ(plan.resetShare, 0.5);
    EXPECT_EQ(plan.seed, 9u);
    FaultPlan slow;
    ASSERT_TRUE(ParseFaultPlan("stall=10000,huge=0.5,trickle=0.5", slow, error)) << error;
    EXPECT_EQ(slow.stallMs, 10000);
    EXPECT_DOUBLE_EQ(slow.hugeShare, 0.5);
    EXPECT_DOUBLE_EQ(slow.trickleShare, 0.5);
    // Refused here: times out of range, a share above one, shares that sum above one, non-numbers,
    // an unknown key and a key without a value. A refused parse sets the error and leaves the plan
    // inactive.
    for (const char* bad : {"latency=-1", "latency=20000", "slow=2000", "empty=1.5", "empty=x", "jitter=1",
                            "empty", "empty=0.6,reset=0.6", "stall=70000", "huge=0.6,trickle=0.6"}) {
        FaultPlan unchanged;
        EXPECT_FALSE(ParseFaultPlan(bad, unchanged, error)) << bad;
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(unchanged.Active()) << bad;
    }
}

// Each call builds a fresh injector, so two calls with the same plan start from the same seed.
std::vector<FaultKind> Draw(const FaultPlan& plan, int count) {
    FaultInjector injector(plan);
    std::vector<FaultKind> kinds;
    for (int i = 0; i < count; ++i)
        kinds.push_back(injector.Next());
    return kinds;
}

TEST(FaultInjectorDraws, SameSeedSameFaultsAndSharesHold) {
    FaultPlan plan;
    plan.emptyShare = 0.2;
    plan.garbageShare = 0.1;
    plan.resetShare = 0.1;
    plan.seed = 42;
    // The same seed gives the same 2000 draws and another seed a different sequence. The counts
    // are then checked against share times count, for example 0.2 × 2000 = 400 empty replies,
    // within a tolerance.
    const std::vector<FaultKind> first = Draw(plan, 2000);
    EXPECT_EQ(first, Draw(plan, 2000));
    plan.seed = 43;
    EXPECT_NE(first, Draw(plan, 2000));
    int empty = 0, garbage = 0, reset = 0;
    for (FaultKind kind : first) {
        empty += kind == FaultKind::Empty;
        garbage += kind == FaultKind::Garbage;
        reset += kind == FaultKind::Reset;
    }
    EXPECT_NEAR(empty, 400, 80);
    EXPECT_NEAR(garbage, 200, 60);
    EXPECT_NEAR(reset, 200, 60);
}

TEST(FaultInjectorDraws, BlocksComeInTheirShareInEveryShapeAndPastTheBurst) {
    FaultPlan plan;
    std::string error;
    // A block share of 0.3 over 3000 draws leaves about 2100 unblocked and splits the other 900
    // evenly, about 300 for each of the three block kinds.
    ASSERT_TRUE(ParseFaultPlan("block=0.3,seed=5", plan, error)) << error;
    EXPECT_TRUE(plan.Active());
    FaultInjector injector(plan);
    std::map<services::BlockKind, int> kinds;
    for (int i = 0; i < 3000; ++i)
        ++kinds[injector.NextBlock()];
    EXPECT_NEAR(kinds[services::BlockKind::None], 2100, 100);
    for (auto kind : {services::BlockKind::VerifyPage, services::BlockKind::OffHostRedirect,
                      services::BlockKind::Refusal})
        EXPECT_NEAR(kinds[kind], 300, 60);
    // Past the burst, every request of the same second is refused.
    FaultPlan burst;
    ASSERT_TRUE(ParseFaultPlan("burst=3", burst, error)) << error;
    // burst=3 lets three draws through; the fourth follows at once, so it falls in the same
    // second.
    FaultInjector bursty(burst);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bursty.NextBlock(), services::BlockKind::None);
    EXPECT_EQ(bursty.NextBlock(), services::BlockKind::Refusal);
    FaultPlan unchanged;
    for (const char* bad : {"block=1.5", "burst=-1", "burst=x"})
        EXPECT_FALSE(ParseFaultPlan(bad, unchanged, error)) << bad;
}

TEST(FaultInjectorDraws, GarbageIsNeitherJsonNorUtf8) {
    // A default injector is enough. Each garbage body depends only on n, is at least 64 bytes long
    // and is not valid UTF-8.
    const FaultInjector injector;
    for (uint64_t n = 0; n < 50; ++n) {
        const std::string body = injector.GarbageBody(n);
        EXPECT_GE(body.size(), 64u);
        EXPECT_FALSE(services::IsUtf8(body));
        EXPECT_EQ(body, injector.GarbageBody(n));
    }
}

class FaultyServices : public test::RunningServices {
protected:
    void StartWithFault(const char* text) {
        FaultPlan plan;
        std::string error;
        ASSERT_TRUE(ParseFaultPlan(text, plan, error)) << error;
        services::ServiceConfig config;
        // The same plan is set on every service, not only the one a test calls.
        for (services::Service service : services::kAllServices)
            config.faults[service] = plan;
        StartWith(config);
    }
    httplib::Result GetNotice() { return Client(services::Service::Notice).Get("/notice"); }
};

TEST_F(FaultyServices, EmptyReplies) {
    // A share of 1 makes every reply faulty; an empty reply still carries status 200.
    StartWithFault("empty=1");
    auto reply = GetNotice();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_TRUE(reply->body.empty());
}

TEST_F(FaultyServices, GarbageReplies) {
    StartWithFault("garbage=1");
    auto reply = Client(services::Service::Article).Get("/s?id=1");
    ASSERT_TRUE(reply);
    EXPECT_FALSE(services::IsUtf8(reply->body));
    EXPECT_EQ(reply->body.find("article-title"), std::string::npos);
}

TEST_F(FaultyServices, ResetsCutTheReply) {
    StartWithFault("reset=1");
    // A reset closes the connection, so httplib returns a failed Result for both services.
    EXPECT_FALSE(Client(services::Service::Article).Get("/s?id=1"));
    EXPECT_FALSE(Client(services::Service::Notice).Get("/"));
}

TEST_F(FaultyServices, SlowBodiesArriveWhole) {
    // Fetched before the restart as the baseline; the slow body must exceed one chunk so that it
    // really arrives in pieces.
    const auto whole = Client(services::Service::Article).Get("/s?id=77");
    ASSERT_TRUE(whole);
    StartWithFault("slow=1,latency=1");
    const auto slow = Client(services::Service::Article).Get("/s?id=77");
    ASSERT_TRUE(slow);
    EXPECT_GT(slow->body.size(), services::kSlowChunkBytes);
    // The port changed, and so did the page's own links; the article itself did not.
    EXPECT_EQ(slow->body.size(), whole->body.size());
}

// Reads the article page in a thread of its own; the promise is kept once `bytes` bytes have arrived.
class PartReader {
public:
    PartReader(httplib::Client client, size_t bytes) : m_client(std::move(client)), m_wanted(bytes) {
        // The thread starts in the constructor body, after every member is initialised, and the
        // destructor joins it before any member it uses is destroyed.
        m_thread = std::thread([this] {
            m_client.Get("/s?id=77", [this](const char*, size_t length) {
                // fetch_add returns the count before this chunk, so adding length gives the new
                // total. exchange lets set_value run once only, since a second call on a promise
                // throws.
                if (m_received.fetch_add(length) + length >= m_wanted && !m_signalled.exchange(true))
                    m_arrived.set_value();
                // Returning true keeps reading past the wanted count until the reply ends or the
                // connection closes.
                return true;
            });
        });
    }
    ~PartReader() { Join(); }
    void WaitForPart() { m_arrived.get_future().wait(); }
    // Returns the bytes received once the thread has ended; joinable guards against a second join,
    // so the destructor after Join does nothing.
    size_t Join() {
        if (m_thread.joinable())
            m_thread.join();
        return m_received.load();
    }

private:
    httplib::Client m_client;
    size_t m_wanted;
    std::atomic<size_t> m_received{0};
    std::atomic<bool> m_signalled{false};
    std::promise<void> m_arrived;
    std::thread m_thread;
};

TEST_F(FaultyServices, AHugeBodyRunsOnWithoutALength) {
    // With no Content-Length the client reads until the connection ends, and the count must equal
    // kHugeBodyBytes exactly.
    StartWithFault("huge=1");
    size_t received = 0;
    auto reply = Client(services::Service::Article).Get("/s?id=1", [&](const char*, size_t length) {
        received += length;
        return true;
    });
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->has_header("Content-Length"));
    EXPECT_EQ(received, services::kHugeBodyBytes);
}

TEST_F(FaultyServices, StallsAndTricklesEndWhenTheServicesStop) {
    const auto whole = Client(services::Service::Article).Get("/s?id=77");
    ASSERT_TRUE(whole);
    for (const char* plan : {"stall=60000", "trickle=1"}) {
        StartWithFault(plan);
        // For the stall the reader waits for half the body, which arrives before the stall begins;
        // for the trickle a single byte is enough.
        const size_t part = std::string(plan) == "trickle=1" ? 1 : whole->body.size() / 2;
        PartReader reader(Client(services::Service::Article), part);
        reader.WaitForPart();
        // The stall (a minute) and the trickle (a byte a second) are cut short by the stop.
        m_services.Stop();
        const size_t received = reader.Join();
        // Received must be at least the part waited for and less than the whole page.
        EXPECT_GE(received, part) << plan;
        EXPECT_LT(received, whole->body.size()) << plan;
    }
}

}  // namespace
}  // namespace lanque
