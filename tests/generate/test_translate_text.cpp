/*
 * Tests the Chinese-to-English-and-back round trip against one of two backends: the running
 * service fakes from test::RunningServices, or a RecordingServer that plays scripted replies and
 * records each request. ContextWith builds an AppContext whose endpoints point at a chosen
 * translation base URL and proxy address. ServicesContext points both at the running translation
 * service and forwarding proxy. TranslateText is given a WaitLog recorder so retry waits are
 * logged rather than slept, except in the timing test. Proxy tests first call UseProxy, which
 * checks the proxy box and fills in the order and secret on the context's board; TranslateText and
 * TranslateProxied then read them.
 */
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_context.h"
#include "generate/translation.h"
#include "services/forward_proxy.h"
#include "services/running_services.h"
#include "support/recording_server.h"
#include "support/test_support.h"

namespace lanque {
namespace {

using services::Service;
using test::RecordedRequest;
using test::RecordingServer;
using test::ScriptedReply;
using namespace std::chrono_literals;

const Text kSource = "我们的文章非常重要！";
const Text kEnglish = "we u7684 article very important! ";
const Text kBack = "咱们的文稿十分关键！";

// A translation reply of one segment, as the service writes it (UTF-8).
std::string OneSegment(std::u8string_view translated) {
    // The translated text becomes the first string of the only segment, and the other fields are
    // filler the reply reader skips. The view is u8 so the literal stays UTF-8 whatever the source
    // text encoding is.
    return "[[[\"" + test::Utf8(translated) + "\",\"x\",null,null,1]],null,\"en\"]";
}

bool IsEnglishStep(const RecordedRequest& request) {
    // Only Chinese-to-English addresses carry "&tl=en&"; English-to-Chinese ones carry tl=zh-CN,
    // so this tells the two steps apart by target alone.
    return request.target.find("&tl=en&") != std::string::npos;
}

// The output and status of a round trip that ended as expected.
void ExpectStep(const StepResult& result, StepOutcome outcome, const Text& output, const Text& status) {
    EXPECT_EQ(result.outcome, outcome);
    EXPECT_EQ(result.output, output);
    EXPECT_EQ(result.status, status);
}

// The waits a round trip asked for, instead of waiting.
struct WaitLog {
    std::vector<std::chrono::milliseconds> waits;
    // The lambda captures this, so the WaitLog must outlive every call that is handed the returned
    // RetryWait.
    RetryWait Recorder() {
        return [this](std::chrono::milliseconds wait) { waits.push_back(wait); };
    }
};

class TranslateTextTest : public test::RunningServices {
protected:
    // The default proxy is a closed loopback port, so a test that never checks the proxy box
    // cannot reach a real proxy by accident. The proxy is host:port with no scheme, unlike the
    // translation base URL.
    std::shared_ptr<AppContext> ContextWith(Text translate, Text proxy = "127.0.0.1:9") {
        Endpoints endpoints;
        endpoints.translate = std::move(translate);
        endpoints.proxy = std::move(proxy);
        return MakeAppContext(m_folder.path(), endpoints);
    }
    std::shared_ptr<AppContext> ServicesContext() {
        // Both backends come from the running services, so the whole round trip, proxied or
        // direct, runs without the recorder.
        return ContextWith(Base(Service::Translate), "127.0.0.1:" + std::to_string(Port(Service::Proxy)));
    }
    static void UseProxy(AppContext& context, const Text& order, const Text& secret) {
        // Checking the box is what routes requests through the proxy; the order and secret are
        // read from the board when a request is signed.
        context.board.SetChecked(kTranslationProxyBox, true);
        context.board.SetText(kProxyOrderBox, order);
        context.board.SetText(kProxySecretBox, secret);
    }

    test::TempDir m_folder;
    RecordingServer m_recorder;
};

TEST_F(TranslateTextTest, DirectTranslationBothWays) {
    auto context = ServicesContext();
    EXPECT_EQ(Translate(context->engine.endpoints, kSource, Direction::ChineseToEnglish), kEnglish);
    EXPECT_EQ(Translate(context->engine.endpoints, kEnglish, Direction::EnglishToChinese), kBack);
    // A Direction outside the enum gives an empty result rather than a request, as the
    // TranslationAddress test also shows.
    EXPECT_EQ(Translate(context->engine.endpoints, kSource, static_cast<Direction>(2)), "");
    // With the services stopped the request fails, and Translate reports that as empty text
    // instead of throwing.
    m_services.Stop();
    EXPECT_EQ(Translate(context->engine.endpoints, kSource, Direction::ChineseToEnglish), "");
}

TEST_F(TranslateTextTest, RoundTripSucceeds) {
    auto context = ServicesContext();
    WaitLog log;
    ExpectStep(TranslateText(context->engine.endpoints, *context->engine.settings, kSource, log.Recorder()),
               StepOutcome::Done, kBack, kChineseStepDone);
    // Both steps succeeded on their first attempt, so no wait was asked for.
    EXPECT_TRUE(log.waits.empty());
}

TEST_F(TranslateTextTest, ThreeEmptyEnglishResultsEndTheRoundTrip) {
    auto context = ContextWith(m_recorder.BaseUrl());
    // Every request gets an empty body, so the English step never yields text and the Chinese step
    // is never reached.
    m_recorder.SetHandler([](const RecordedRequest&) { return ScriptedReply::Ok(""); });
    WaitLog log;
    ExpectStep(TranslateText(context->engine.endpoints, *context->engine.settings, kSource, log.Recorder()),
               StepOutcome::Failed, "", kEnglishStepFailed);
    // Three attempts and three waits of 200ms: the step gives up after its third empty result
    // without a fourth request.
    EXPECT_EQ(log.waits, std::vector(3, 200ms));  // the third failure is followed by a wait too
    const auto requests = m_recorder.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_TRUE(IsEnglishStep(request)) << request.target;
    }
}

TEST_F(TranslateTextTest, OneEmptyEnglishResultIsRetriedOnce) {
    auto context = ContextWith(m_recorder.BaseUrl());
    // Queued replies are consumed in request order: the first English attempt fails, the retry
    // succeeds, then the Chinese step gets its reply.
    m_recorder.Queue(ScriptedReply::Ok(""));
    m_recorder.Queue(ScriptedReply::Ok(OneSegment(u8"hello ")));
    m_recorder.Queue(ScriptedReply::Ok(OneSegment(u8"您好")));
    WaitLog log;
    ExpectStep(TranslateText(context->engine.endpoints, *context->engine.settings, "你好", log.Recorder()),
               StepOutcome::Done, "您好", kChineseStepDone);
    EXPECT_EQ(log.waits, std::vector{200ms});
    const auto requests = m_recorder.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(IsEnglishStep(requests[0]));
    EXPECT_TRUE(IsEnglishStep(requests[1]));
    // The retry sends the same body as the first attempt: the source percent-encoded as UTF-8.
    EXPECT_EQ(requests[1].body, "q=%E4%BD%A0%E5%A5%BD");
    EXPECT_FALSE(IsEnglishStep(requests[2]));
    // The Chinese step sends the English result with its own token.
    EXPECT_EQ(requests[2].body, "q=hello%20");
    // The token is made from the English result including its trailing space, not from the
    // original Chinese text.
    EXPECT_NE(requests[2].target.find("&tk=" + MakeToken("hello ")), std::string::npos) << requests[2].target;
}

TEST_F(TranslateTextTest, FailedChineseStepKeepsNoOutput) {
    auto context = ContextWith(m_recorder.BaseUrl());
    m_recorder.Queue(ScriptedReply::Ok(OneSegment(u8"hello ")));
    // The single queued reply answers the English step. Every later request falls through to the
    // handler, whose HTML body holds no segments.
    m_recorder.SetHandler([](const RecordedRequest&) { return ScriptedReply::Ok("<html>busy</html>"); });
    WaitLog log;
    ExpectStep(TranslateText(context->engine.endpoints, *context->engine.settings, "你好", log.Recorder()),
               StepOutcome::Failed, "", kChineseStepFailed);
    // All three waits belong to the Chinese step, so the count is 1 English request plus 3 Chinese
    // attempts, 4 in all.
    EXPECT_EQ(log.waits, std::vector(3, 200ms));
    EXPECT_EQ(m_recorder.RequestCount(), 4u);
}

TEST_F(TranslateTextTest, TheProgramWaitsBetweenAttempts) {
    auto context = ContextWith(m_recorder.BaseUrl());
    m_recorder.SetHandler([](const RecordedRequest&) { return ScriptedReply::Ok(""); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TranslateText(context->engine.endpoints, *context->engine.settings, kSource).outcome,
              StepOutcome::Failed);
    // Without a recorder the default wait really sleeps, so three failed attempts take at least
    // three retry waits.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3 * kTranslationRetryWait);
}

TEST_F(TranslateTextTest, CheckedProxyBoxSendsTheSignedRequestThroughTheProxy) {
    // The recorder is both the translation service and the forwarding proxy: the request's form tells
    // which way it went.
    auto context = ContextWith(m_recorder.BaseUrl(), m_recorder.HostPort());
    // The first default order and its secret; the same pair is used to check the signature below.
    const auto [order, secret] = *services::DefaultProxyOrders().begin();
    UseProxy(*context, order, secret);
    m_recorder.Queue(ScriptedReply::Ok(OneSegment(u8"hello ")));
    EXPECT_EQ(TranslateProxied(context->engine.endpoints, *context->engine.settings, "你好",
                               Direction::ChineseToEnglish),
              "hello ");

    const RecordedRequest request = m_recorder.LastRequest();
    EXPECT_EQ(request.method, "POST");
    // A request sent through a forward proxy carries the absolute address as its target, so it
    // matches TranslationAddress in full, token included.
    EXPECT_EQ(request.target,
              TranslationAddress(context->engine.endpoints, Direction::ChineseToEnglish, MakeToken("你好")));
    EXPECT_EQ(request.body, TranslationBody("你好"));
    const std::string authorization = request.Header("Proxy-Authorization");
    // The header must pass the proxy's own check against the default orders at the current proxy
    // clock, so it is properly signed and recent.
    EXPECT_EQ(services::CheckProxyAuthorization(authorization, services::DefaultProxyOrders(),
                                                services::ProxyClockNow(), 300),
              services::ProxyAuthResult::Accepted)
        << authorization;
    // The order number appears in the header and is followed directly by the timestamp field.
    EXPECT_NE(authorization.find("&orderno=" + order + "&timestamp="), std::string::npos);

    // Unchecked, the same request goes direct, without the line.
    context->board.SetChecked(kTranslationProxyBox, false);
    m_recorder.Queue(ScriptedReply::Ok(OneSegment(u8"hello ")));
    EXPECT_EQ(TranslateProxied(context->engine.endpoints, *context->engine.settings, "你好",
                               Direction::ChineseToEnglish),
              "hello ");
    // Sent direct, the target is only the path and query, starting with "/translate_a/single?",
    // instead of the absolute address used through the proxy.
    EXPECT_EQ(m_recorder.LastRequest().target.rfind("/translate_a/single?", 0), 0u);
    EXPECT_FALSE(m_recorder.LastRequest().HasHeader("Proxy-Authorization"));
}

TEST_F(TranslateTextTest, RoundTripThroughTheForwardingProxy) {
    auto context = ServicesContext();
    const auto [order, secret] = *services::DefaultProxyOrders().begin();
    UseProxy(*context, order, secret);
    WaitLog log;
    ExpectStep(TranslateText(context->engine.endpoints, *context->engine.settings, kSource, log.Recorder()),
               StepOutcome::Done, kBack, kChineseStepDone);

    // A wrong secret is refused by the proxy: the request did not go direct.
    context->board.SetText(kProxySecretBox, "wrong");
    // With a wrong secret the English step fails with no output, so there is no fallback to a
    // direct request.
    ExpectStep(TranslateText(context->engine.endpoints, *context->engine.settings, kSource, log.Recorder()),
               StepOutcome::Failed, "", kEnglishStepFailed);
}

TEST_F(TranslateTextTest, ManyThreadsTranslateAtOnce) {
    auto context = ServicesContext();
    const auto [order, secret] = *services::DefaultProxyOrders().begin();
    UseProxy(*context, order, secret);
    constexpr int kThreads = 8;
    // Each thread writes only its own pre-sized slot, so the results need no lock. The no-op wait
    // keeps retries from sleeping.
    std::vector<StepResult> results(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
        threads.emplace_back([&, k] {
            results[k] =
                TranslateText(context->engine.endpoints, *context->engine.settings, kSource, [](auto) {});
        });
    }
    for (auto& thread : threads) {
        // Every thread is joined before any result is read.
        thread.join();
    }
    for (const StepResult& result : results) {
        ExpectStep(result, StepOutcome::Done, kBack, kChineseStepDone);
    }
}

}  // namespace
}  // namespace lanque
