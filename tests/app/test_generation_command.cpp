/*
 * Tests the generation command, which sends the source box's text to a rewriting service for a set
 * number of passes and shows the last reply in the result and originality boxes. Install builds a
 * fresh app context each time it is called. Its rewrite endpoint points either at a recording
 * server that answers with queued scripted replies or at the service the fixture runs. Generate
 * then presses the button and waits until the run has ended.
 */
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/generation_command.h"
#include "app/generation_commands.h"
#include "generate/rewrite_client.h"
#include "services/running_services.h"
#include "support/blocker.h"
#include "support/gbk_assert.h"
#include "support/recording_server.h"
#include "support/test_support.h"

namespace lanque {
namespace {

using services::Service;
using test::RecordedRequest;
using test::RecordingServer;
using test::ScriptedReply;

const Text kSource = "我们的文章非常重要！";

// The form body the generation sends for a pass text.
std::string SignedBody(const Text& passText) {
    // The body is the user, the packed text and the sign of that text made with the secret. The
    // tests compare whole bodies against it.
    const Text packed = PackText(passText);
    return FormBody(kGenerationUser, packed, MakeSign(kGenerationSecret, packed));
}

class GenerationTest : public test::RunningServices {
protected:
    // A context whose rewriting service is the given one (the reference service when empty).
    void Install(const Text& rewrite = {}) {
        Endpoints endpoints;
        endpoints.rewrite = rewrite.empty() ? Base(Service::Rewrite) : rewrite;
        endpoints.translate = Base(Service::Translate);
        // The endpoints must be set before the context is made. The commands are installed on that
        // context before the source text is filled in.
        m_context = MakeAppContext(m_folder.path(), endpoints);
        m_commands = InstallGenerationCommands(m_context);
        Board().SetText(kSourceBox, kSource);
    }
    ControlBoard& Board() { return m_context->board; }
    // Presses "开始生成" and waits for the run to end.
    void Generate() {
        ASSERT_TRUE(Board().Click(kGenerateButton));
        ASSERT_TRUE(m_commands->WaitUntilIdleFor(test::kTestWaitBound));
    }

    test::TempDir m_folder;
    RecordingServer m_recorder;
    std::shared_ptr<AppContext> m_context;
    std::shared_ptr<GenerationCommands> m_commands;
};

TEST_F(GenerationTest, NoPassCountSendsNothingAndEmptiesTheResults) {
    // IntegerValue reads each of these counts as 0 or below, so no pass runs, yet the four boxes
    // are still emptied. Each round gets a fresh context but shares one recorder.
    for (const Text count : {"0", "", "abc", "-2"}) {
        Install(m_recorder.BaseUrl());
        for (const char* box : {kResultBox, kOriginalityBox, kEnglishBox, kChineseBox}) {
            Board().SetText(box, "old");
        }
        Board().SetText(kPassCountBox, count);
        Generate();
        for (const char* box : {kResultBox, kOriginalityBox, kEnglishBox, kChineseBox}) {
            EXPECT_GBK_EQ(Board().GetText(box), "") << count << " " << box;
        }
    }
    // Across all four counts the recorder saw no request at all.
    EXPECT_EQ(m_recorder.RequestCount(), 0u);
}

TEST_F(GenerationTest, EveryPassSendsTheSourceAndTheLastReplyIsShown) {
    Install(m_recorder.BaseUrl());
    Board().SetText(kPassCountBox, "3");
    for (const char* box : {kResultBox, kOriginalityBox, kEnglishBox, kChineseBox}) {
        Board().SetText(box, "old");
    }
    std::vector<Text> changes;
    std::mutex changesMutex;
    // Records text changes of every box but the pass count. The mutex guards the list in case
    // changes are reported off the test thread.
    Board().Subscribe([&](const Text& name, ControlField field) {
        if (field == ControlField::Text && name != kPassCountBox) {
            std::lock_guard lock(changesMutex);
            changes.push_back(name);
        }
    });
    m_recorder.Queue(ScriptedReply::Ok(R"({"code":0,"str":"one","ck":1})"));
    m_recorder.Queue(ScriptedReply::Ok(R"({"code":0,"str":"two","ck":2})"));
    // In the JSON, "\\n" is a backslash and an n, which the command turns into CRLF. "ck" may be a
    // number or a string.
    m_recorder.Queue(ScriptedReply::Ok(test::Utf8(u8R"({"code":0,"str":"三\\n四","ck":"85%"})")));
    Generate();

    const auto requests = m_recorder.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api.php");
        EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
        // Every pass sends the original source, not the previous reply.
        EXPECT_EQ(request.body, SignedBody(kSource));
    }
    EXPECT_GBK_EQ(Board().GetText(kResultBox), "三\r\n四");
    EXPECT_GBK_EQ(Board().GetText(kOriginalityBox), "85%");
    // Cleared first, then the originality data, then the result.
    EXPECT_GBK_EQ(changes,
                  (std::vector<Text>{kResultBox, kEnglishBox, kChineseBox, kOriginalityBox, kResultBox}));
}

TEST_F(GenerationTest, RoundTripTextIsWhatTheRequestCarries) {
    Install(m_recorder.BaseUrl());
    Board().SetText(kPassCountBox, "2");
    Board().SetChecked(kRoundTripBox, true);
    Generate();
    // With the round trip on, the English and Chinese boxes show the two translation steps. Both
    // passes then send the Chinese result instead of the source.
    EXPECT_GBK_EQ(Board().GetText(kEnglishBox), "we u7684 article very important! ");
    EXPECT_GBK_EQ(Board().GetText(kChineseBox), "咱们的文稿十分关键！");
    const auto requests = m_recorder.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.body, SignedBody("咱们的文稿十分关键！"));
    }
}

TEST_F(GenerationTest, RewrittenByTheServiceWithLineBreaks) {
    Install();
    // In this literal "\\n" is a backslash and an n inside the box's text, and it comes back as a
    // line break.
    Board().SetText(kSourceBox, "非常好\r\n十分好\\n完");
    Board().SetText(kPassCountBox, "1");
    Generate();
    // The service swapped its word pairs; every backslash-n came back as a line break.
    EXPECT_GBK_EQ(Board().GetText(kResultBox), "十分好\r\n非常好\r\n完");
    EXPECT_NE(Board().GetText(kOriginalityBox), "");
}

TEST_F(GenerationTest, ReplyWithoutOriginalityData) {
    Install(m_recorder.BaseUrl());
    Board().SetText(kPassCountBox, "1");
    Board().SetText(kOriginalityBox, "old");
    m_recorder.Queue(ScriptedReply::Ok(R"({"code":0,"str":"x\\nb"})"));
    Generate();
    EXPECT_GBK_EQ(Board().GetText(kResultBox), "x\r\nb");
    EXPECT_GBK_EQ(Board().GetText(kOriginalityBox), "");
}

TEST_F(GenerationTest, RefusedOrFailedRequestLeavesEmptyResults) {
    services::ServiceConfig config;
    // The service's only account has a secret other than the program's, so it refuses the signed
    // request.
    config.accounts = {{"admin", "not-the-program-secret"}};
    StartWith(config);
    Install();
    Board().SetText(kPassCountBox, "1");
    Board().SetText(kResultBox, "old");
    Generate();
    EXPECT_GBK_EQ(Board().GetText(kResultBox), "");
    EXPECT_GBK_EQ(Board().GetText(kOriginalityBox), "");

    // A last pass that gets no reply at all empties the boxes too.
    Install(m_recorder.BaseUrl());
    Board().SetText(kPassCountBox, "2");
    m_recorder.Queue(ScriptedReply::Ok(R"({"code":0,"str":"one","ck":1})"));
    // The server closes the connection without answering. Even though the first pass succeeded,
    // the failed last pass empties the boxes.
    ScriptedReply cut;
    cut.closeWithoutReply = true;
    m_recorder.Queue(cut);
    Generate();
    EXPECT_GBK_EQ(Board().GetText(kResultBox), "");
    EXPECT_GBK_EQ(Board().GetText(kOriginalityBox), "");
}

TEST_F(GenerationTest, PressWhileARunIsUnderWayDoesNothing) {
    Install(m_recorder.BaseUrl());
    Board().SetText(kPassCountBox, "1");
    test::Blocker blocker;
    m_recorder.SetHandler([&](const RecordedRequest&) {
        blocker.Enter();
        return ScriptedReply::Ok(R"({"code":0,"str":"done","ck":1})");
    });
    // The handler waits at the blocker, so the run stays under way until Open.
    ASSERT_TRUE(Board().Click(kGenerateButton));  // returns while the request is under way
    ASSERT_TRUE(blocker.WaitArrived(1));
    // While the run is under way the button is disabled, and both a click and a direct
    // StartGeneration are refused.
    EXPECT_FALSE(Board().IsEnabled(kGenerateButton));
    EXPECT_FALSE(Board().Click(kGenerateButton));
    EXPECT_FALSE(m_commands->StartGeneration(m_context));
    blocker.Open();
    ASSERT_TRUE(m_commands->WaitUntilIdleFor(test::kTestWaitBound));
    // The refused presses sent nothing; only the first run's request arrived.
    EXPECT_EQ(m_recorder.RequestCount(), 1u);
    EXPECT_GBK_EQ(Board().GetText(kResultBox), "done");
    EXPECT_TRUE(Board().IsEnabled(kGenerateButton));
    Generate();  // enabled again: the next press runs
    EXPECT_EQ(m_recorder.RequestCount(), 2u);
}

}  // namespace
}  // namespace lanque
