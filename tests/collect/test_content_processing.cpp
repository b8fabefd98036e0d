#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collect/content_processing.h"
#include "collect_fixture.h"
#include "generate/rewrite_client.h"
#include "services/rewrite_service.h"
#include "services/service_text.h"
#include "services/translate_service.h"
#include "support/gbk_assert.h"
#include "support/recording_server.h"
#include "text/cutters.h"
#include "text/encodings.h"

namespace lanque {
namespace {

using test::RecordedRequest;
using test::RecordingServer;
using test::ScriptedReply;

// The "str" field of a form request.
Text SentText(const RecordedRequest& request) {
    return TextBetween(request.body, "&str=", "&num=");
}

// The rewriting service's answer with the given GBK "str"; in JSON a backslash is written twice.
ScriptedReply Answer(const std::string& str) {
    return ScriptedReply::Ok(GbkToUtf8(R"({"code":0,"str":")" + str + R"(","ck":"90"})"));
}

ScriptedReply ServerError() {
    ScriptedReply reply;
    reply.status = 500;
    reply.body = "not json";
    return reply;
}

ScriptedReply Refusal() {
    return ScriptedReply::Ok(R"({"code":403,"msg":"sign"})");
}

// The reference rewriting service behind a recording server, so the requests' bytes can be read.
void AnswerAsTheService(RecordingServer& server) {
    server.SetHandler([](const RecordedRequest& request) {
        return ScriptedReply::Ok(services::AnswerForm(request.body, services::DefaultAccounts()));
    });
}

// A rewriting service that sends every text back as it came but for the line breaks at its end, which it
// trims.
void AnswerTrimmingTrailingLineBreaks(RecordingServer& server) {
    server.SetHandler([](const RecordedRequest& request) {
        std::string packed;
        std::string text;
        services::FormField(request.body, "str", packed);
        services::Base64Decode(packed, text);
        while (text.ends_with("\\n")) {
            text.resize(text.size() - 2);
        }
        return ScriptedReply::Ok(R"({"code":0,"str":)" + services::JsonString(text) + "}");
    });
}

Text Span(const Text& text) {
    return "<p><span class=\"bjh-p\">" + text + "</span></p>";
}

class ContentProcessingTest : public test::CollectTest {
protected:
    // The rewriting or translation requests go to the recording server.
    void RewriteThrough(const RecordingServer& server) {
        Endpoints endpoints = ServiceEndpoints();
        endpoints.rewrite = server.BaseUrl();
        Remake(endpoints);
    }
    void TranslateThrough(const RecordingServer& server) {
        Endpoints endpoints = ServiceEndpoints();
        endpoints.translate = server.BaseUrl();
        Remake(endpoints);
    }

    // Keeps a step's output and status for the checks that follow; its outcome.
    StepOutcome Keep(StepResult result) {
        m_output = std::move(result.output);
        m_status = std::move(result.status);
        return result.outcome;
    }

    Text m_output = "old";
    Text m_status = "old";
};

TEST(SegmentBody, NonBlankSpansBecomeNumberedPlaceholders) {
    const struct {
        Text body;
        Text markup;
        std::vector<Text> paragraphs;
    } cases[] = {
        {"<div>" + Span("一") + "<span>   </span>" + Span("二") + "</div>",
         "<div>" + Span("[txt1]") + "<span>   </span>" + Span("[txt2]") + "</div>",
         {"一\r\n", "二"}},
        // A blank (here full-width) last span: every paragraph carries its line end.
        {"<span>a</span><span>b</span><span>　</span>",
         "<span>[txt1]</span><span>[txt2]</span><span>　</span>",
         {"a\r\n", "b\r\n"}},
        // Equal spans are numbered in page order.
        {"<span>x</span><span>x</span>", "<span>[txt1]</span><span>[txt2]</span>", {"x\r\n", "x"}},
        {"<p>no spans</p>", "<p>no spans</p>", {}},
        // A span start inside another span's text makes no paragraph of its own: the text is the outer one's.
        {"<span class=a>甲<span>乙</span><span>丙</span>",
         "<span class=a>甲<span>[txt1]</span><span>[txt2]</span>",
         {"乙\r\n", "丙"}},
    };
    for (const auto& c : cases) {
        const BodySegments segmented = SegmentBody(c.body);
        EXPECT_GBK_EQ(segmented.markup, c.markup);
        EXPECT_GBK_EQ(segmented.paragraphs, c.paragraphs);
    }
}

TEST_F(ContentProcessingTest, RewriteTextUsesTheWindowsAccount) {
    EXPECT_EQ(Keep(RewriteText(Engine(), "这非常重要", 1)), StepOutcome::Done);
    EXPECT_GBK_EQ(m_output, "这十分关键");
    EXPECT_GBK_EQ(m_status, "成功");

    Context().board.SetText(kRewriteSecretBox, "0000");
    EXPECT_EQ(Keep(RewriteText(Engine(), "这非常重要", 1)), StepOutcome::Failed);
    EXPECT_GBK_EQ(m_output, "");
    EXPECT_GBK_EQ(m_status, "失败");
}

TEST_F(ContentProcessingTest, EachPassRewritesTheResultOfTheOneBefore) {
    RecordingServer server;
    RewriteThrough(server);
    Context().board.SetText(kRewriteUserBox, "u1");
    Context().board.SetText(kRewriteSecretBox, "s1");
    const struct {
        int passes;
        std::size_t requests;
    } cases[] = {{2, 2}, {3, 3}, {1, 1}, {0, 1}, {-5, 1}};
    for (const auto& c : cases) {
        server.Clear();
        int answered = 0;
        server.SetHandler(
            [&answered](const RecordedRequest&) { return Answer("r" + std::to_string(++answered)); });
        EXPECT_EQ(Keep(RewriteText(Engine(), "原文", c.passes)), StepOutcome::Done);
        EXPECT_EQ(m_output, "r" + std::to_string(c.requests));
        const std::vector<RecordedRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), c.requests) << c.passes;
        const Text packed = PackText("原文");
        EXPECT_EQ(requests[0].body, FormBody("u1", packed, MakeSign("s1", packed)));
        EXPECT_EQ(requests[0].target, "/api.php");
        for (std::size_t i = 1; i < requests.size(); ++i) {
            EXPECT_EQ(SentText(requests[i]), PackText("r" + std::to_string(i)));
        }
    }
}

TEST_F(ContentProcessingTest, RewriteTextTriesThreeTimes) {
    RecordingServer server;
    RewriteThrough(server);
    server.Queue(Refusal());
    server.Queue(ServerError());
    server.Queue(Answer("第三次"));
    EXPECT_EQ(Keep(RewriteText(Engine(), "原文", 1)), StepOutcome::Done);
    EXPECT_GBK_EQ(m_output, "第三次");
    EXPECT_EQ(server.RequestCount(), 3u);

    server.Clear();
    server.SetHandler([](const RecordedRequest&) { return Refusal(); });
    EXPECT_EQ(Keep(RewriteText(Engine(), "原文", 2)), StepOutcome::Failed);
    EXPECT_GBK_EQ(m_status, "失败");
    EXPECT_EQ(m_output, "");
    EXPECT_EQ(server.RequestCount(), 3u);
}

TEST_F(ContentProcessingTest, NothingToProcessSendsNothing) {
    RecordingServer server;
    Endpoints endpoints = ServiceEndpoints();
    endpoints.rewrite = endpoints.translate = server.BaseUrl();
    Remake(endpoints);
    EXPECT_EQ(Keep(RewriteText(Engine(), "", 3)), StepOutcome::Done);
    EXPECT_EQ(m_output, "");
    EXPECT_GBK_EQ(m_status, "成功");
    const Text body = "<div><p>没有段落</p><span>  </span></div>";
    EXPECT_EQ(Keep(RewriteBody(Engine(), body, 1)), StepOutcome::Done);
    EXPECT_GBK_EQ(m_output, body);
    m_status = "old";
    EXPECT_EQ(Keep(TranslateBody(Engine(), body)), StepOutcome::Done);
    EXPECT_GBK_EQ(m_output, body);
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(ContentProcessingTest, ParagraphsGoInChunksOfAboutAThousandBytes) {
    const struct {
        std::vector<std::size_t> sizes;
        std::vector<std::vector<std::size_t>> chunks;  // the paragraphs of each request
    } cases[] = {
        {{600, 600, 600}, {{0}, {1, 2}}},
        {{600, 600}, {{0, 1}}},
        {{300, 300, 300, 300, 300}, {{0, 1, 2}, {3, 4}}},
        {{2000, 10}, {{0, 1}}},  // the last paragraph always joins the chunk at hand
        {{10, 2000, 10}, {{0}, {1, 2}}},
        {{1500}, {{0}}},
    };
    RecordingServer server;
    AnswerAsTheService(server);
    RewriteThrough(server);
    for (const auto& c : cases) {
        server.Clear();
        std::vector<Text> paragraphs;
        Text body = "<div class=\"x\">";
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            paragraphs.push_back(Text(c.sizes[i] - 1, static_cast<char>('a' + i)) + "!");
            body += Span(paragraphs.back());
        }
        body += "</div>";
        EXPECT_EQ(Keep(RewriteBody(Engine(), body, 1)), StepOutcome::Done);
        EXPECT_GBK_EQ(m_output, body);  // the reference service keeps these letters as they are

        const std::vector<RecordedRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), c.chunks.size()) << c.sizes.size();
        for (std::size_t k = 0; k < c.chunks.size(); ++k) {
            Text chunk;
            for (std::size_t i : c.chunks[k]) {
                chunk += paragraphs[i] + (i + 1 < paragraphs.size() ? "\r\n\r\n" : "");
            }
            EXPECT_EQ(SentText(requests[k]), PackText(chunk)) << k;
        }
    }
}

TEST_F(ContentProcessingTest, RewrittenPiecesFillTheirParagraphsByPosition) {
    RecordingServer server;
    RewriteThrough(server);
    const Text body = "<div>" + Span("一") + "<span> </span>" + Span("二") + "</div>";
    server.Queue(Answer(R"(first\\nsecond)"));
    EXPECT_EQ(Keep(RewriteBody(Engine(), body, 1)), StepOutcome::Done);
    EXPECT_GBK_EQ(m_output, "<div>" + Span("first") + "<span> </span>" + Span("second") + "</div>");
    // A piece that holds a placeholder's text keeps it, and the placeholder's own piece still goes to its
    // place.
    server.Queue(Answer(R"(see [txt2]\\nsecond)"));
    EXPECT_EQ(Keep(RewriteBody(Engine(), body, 1)), StepOutcome::Done);
    EXPECT_GBK_EQ(m_output, "<div>" + Span("see [txt2]") + "<span> </span>" + Span("second") + "</div>");
    EXPECT_GBK_EQ(m_status, "成功");

    // More or fewer pieces than paragraphs would shift text into the wrong paragraphs or drop it.
    for (const std::string answer : {R"(only one)", R"(a\\nb\\nc)"}) {
        server.Queue(Answer(answer));
        EXPECT_EQ(Keep(RewriteBody(Engine(), body, 1)), StepOutcome::Failed) << answer;
        EXPECT_EQ(m_output, "");
        EXPECT_GBK_EQ(m_status, "失败");
    }
    // Separators the service may add or leave out at an answer's end, and the capital form, change nothing.
    for (const std::string answer :
         {R"(first\\nsecond\\n\\n)", R"(first\\N\\Nsecond)", R"(\\nfirst\\n\\nsecond\r\n)"}) {
        server.Queue(Answer(answer));
        EXPECT_EQ(Keep(RewriteBody(Engine(), body, 1)), StepOutcome::Done) << answer;
        EXPECT_GBK_EQ(m_output, "<div>" + Span("first") + "<span> </span>" + Span("second") + "</div>");
    }
    // A chunk that fails fails the body.
    server.SetHandler([](const RecordedRequest&) { return Refusal(); });
    EXPECT_EQ(Keep(RewriteBody(Engine(), body, 1)), StepOutcome::Failed);
    EXPECT_GBK_EQ(m_status, "失败");
}

TEST_F(ContentProcessingTest, PiecesAreCountedPerRequest) {
    RecordingServer server;
    RewriteThrough(server);
    const Text body = Span(Text(600, 'a')) + Span(Text(600, 'b')) + Span(Text(600, 'c'));
    // Three pieces for three paragraphs, but two for the first request's one: the second request's
    // first paragraph would get the first one's text.
    server.Queue(Answer(R"(x\\n\\ny\\n\\n)"));
    server.Queue(Answer(R"(z)"));
    EXPECT_EQ(Keep(RewriteBody(Engine(), body, 1)), StepOutcome::Failed);
    EXPECT_EQ(m_output, "");
    EXPECT_GBK_EQ(m_status, "失败");
}

TEST_F(ContentProcessingTest, AnAnswerTrimmedOfItsLastLineBreaksStillLinesUp) {
    RecordingServer server;
    AnswerTrimmingTrailingLineBreaks(server);
    RewriteThrough(server);
    // Two requests; the first ends in the line breaks after its paragraph, which come back trimmed.
    const Text body = Span(Text(600, 'a')) + Span(Text(600, 'b')) + Span(Text(600, 'c'));
    EXPECT_EQ(Keep(RewriteBody(Engine(), body, 1)), StepOutcome::Done);
    EXPECT_GBK_EQ(m_output, body);
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(ContentProcessingTest, BackslashesAndLineBreaksOfAParagraphStayInIt) {
    // The reference service keeps letters and signs as they are and swaps its word pairs.
    const struct {
        Text text;
        Text rewritten;
    } cases[] = {
        {R"(C:\Windows)", R"(C:\Windows)"},
        {R"(C:\new\Name and \N 非常重要)", R"(C:\new\Name and \N 十分关键)"},
        {R"(two \\ and one at the end \)", R"(two \\ and one at the end \)"},
        {"誠信", "誠信"},  // the second byte of the first character is a backslash
        // A line break in a span's text is a space on the page.
        {"第一行\r\n第二行\n第三行", "第一行 第二行 第三行"},
        // A span of nothing but white space has nothing to rewrite.
        {"\r\n", "\r\n"},
    };
    for (const auto& c : cases) {
        const Text body = Span("甲") + Span(c.text) + Span("乙");
        EXPECT_EQ(Keep(RewriteBody(Engine(), body, 1)), StepOutcome::Done) << GbkToUtf8(c.text);
        EXPECT_GBK_EQ(m_output, Span("甲") + Span(c.rewritten) + Span("乙"));
        EXPECT_GBK_EQ(m_status, "成功");
    }
}

TEST_F(ContentProcessingTest, RewriteBodyThroughTheService) {
    const Text body = "<div>" + Span("我们非常重要，因为方法简单，所以快速。") + "<span>　</span>" +
                      Span("现在开始。") + "</div>";
    EXPECT_EQ(Keep(RewriteBody(Engine(), body, 1)), StepOutcome::Done);
    EXPECT_GBK_EQ(m_output, "<div>" + Span("由于办法简便，咱们十分关键，因此迅速。") + "<span>　</span>" +
                                Span("如今着手。") + "</div>");
}

TEST_F(ContentProcessingTest, TranslateBodyTranslatesEveryParagraph) {
    const auto roundTrip = [](const Text& text) {
        return Utf8ToGbk(
            services::TranslateUtf8(services::TranslateUtf8(GbkToUtf8(text), services::TranslateTo::English),
                                    services::TranslateTo::Chinese));
    };
    const Text body = "<div>" + Span("我们的文章") + "<span> </span>" + Span("非常重要") + "</div>";
    EXPECT_EQ(Keep(TranslateBody(Engine(), body)), StepOutcome::Done);
    // Each paragraph goes with its line end, which is not put back into the span.
    EXPECT_GBK_EQ(m_output, "<div>" + Span(roundTrip("我们的文章")) + "<span> </span>" +
                                Span(roundTrip("非常重要")) + "</div>");
    EXPECT_NE(m_output, body);
    EXPECT_GBK_EQ(m_status, "岚雀AI2.0 中 处理成功");

    RecordingServer server;
    server.SetHandler([](const RecordedRequest&) { return ServerError(); });
    TranslateThrough(server);
    EXPECT_EQ(Keep(TranslateBody(Engine(), body)), StepOutcome::Failed);
    EXPECT_EQ(m_output, "");
    EXPECT_GBK_EQ(m_status, "岚雀AI2.0英处理失败");
}

}  // namespace
}  // namespace lanque
