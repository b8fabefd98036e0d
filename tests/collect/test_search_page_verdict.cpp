/*
 * Checks how ClassifySearchAnswer sorts an answer from the search engine into results, empty,
 * blocked or unreachable, and when it reports a Retry-After delay. The answer is its status, its
 * raw header block and its body. Each table row is classified against the engine address kEngine
 * with the default block markers, and both the kind and the optional delay must match. A second
 * test shows that the block markers come from the argument passed in.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collect/search_page_verdict.h"
#include "services/pages.h"
#include "text/encodings.h"

namespace lanque {
namespace {

// Address the answers are judged against: a redirect to another port or host counts as blocked,
// while a bare path on this host does not.
constexpr const char* kEngine = "127.0.0.1:18603";

// One table row: the answer fed in, the kind expected, and the Retry-After delay expected, left
// empty where none should be read.
struct Case {
    const char* name;
    SearchAnswer answer;
    SearchPageKind kind;
    std::optional<std::chrono::seconds> retryAfter;
};

// A result page from the service pages, converted to GBK as the classifier expects. It is used as
// a plain hit and also behind a 503, where the status outweighs the content.
Text ResultPage() {
    return Utf8ToGbk(services::SearchResultPage("k", 0, "http://127.0.0.1:18603"));
}

TEST(SearchPageVerdict, EachAnswerIsSortedAsResultsEmptyBlockedOrUnreachable) {
    const Text verification = Utf8ToGbk(services::VerificationPage());
    // The rows show several rules. A status of 0 means no reply, and a body cut short before any
    // result (fourth field false) is unreachable rather than empty. A 404 counts as empty. Header
    // names match in any letter case, and only a whole-second Retry-After gives a delay: an HTTP
    // date gives none.
    const Case cases[] = {
        {"result page", {200, "HTTP/1.1 200 OK\r\n", ResultPage()}, SearchPageKind::Results, {}},
        {"page without results",
         {200, "HTTP/1.1 200 OK\r\n", "<html>nothing</html>"},
         SearchPageKind::Empty,
         {}},
        {"empty body", {200, "HTTP/1.1 200 OK\r\n", ""}, SearchPageKind::Empty, {}},
        {"not found", {404, "HTTP/1.1 404 Not Found\r\n", ""}, SearchPageKind::Empty, {}},
        {"no reply", {0, "", ""}, SearchPageKind::Unreachable, {}},
        {"cut off before any result",
         {200, "HTTP/1.1 200 OK\r\n", "<html>", false},
         SearchPageKind::Unreachable,
         {}},
        {"429 with Retry-After",
         {429, "HTTP/1.1 429 Too Many Requests\r\nretry-after: 7\r\n", ""},
         SearchPageKind::Blocked,
         std::chrono::seconds(7)},
        {"403 with a date for Retry-After",
         {403, "HTTP/1.1 403 Forbidden\r\nRetry-After: Wed, 21 Oct 2015 07:28:00 GMT\r\n", ""},
         SearchPageKind::Blocked,
         {}},
        {"503",
         {503, "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 2\r\n", ResultPage()},
         SearchPageKind::Blocked,
         std::chrono::seconds(2)},
        {"redirect off the host",
         {302, "HTTP/1.1 302 Found\r\nLocation: https://wappass.baidu.com/static/captcha\r\n", ""},
         SearchPageKind::Blocked,
         {}},
        {"redirect to another port",
         {302, "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/x\r\n", ""},
         SearchPageKind::Blocked,
         {}},
        {"scheme-relative redirect off the host",
         {302, "HTTP/1.1 302 Found\r\nLocation: //verify.invalid/x\r\n", ""},
         SearchPageKind::Blocked,
         {}},
        {"redirect on the host",
         {302, "HTTP/1.1 302 Found\r\nLocation: /s?wd=k\r\n", ""},
         SearchPageKind::Empty,
         {}},
        {"verification page", {200, "HTTP/1.1 200 OK\r\n", verification}, SearchPageKind::Blocked, {}},
    };
    for (const Case& c : cases) {
        const SearchPageVerdict verdict = ClassifySearchAnswer(c.answer, kEngine, DefaultBlockMarkers());
        EXPECT_EQ(verdict.kind, c.kind) << c.name;
        EXPECT_EQ(verdict.retryAfter, c.retryAfter) << c.name;
    }
}

TEST(SearchPageVerdict, TheMarkersAreTheSettingsOnes) {
    // With the default markers this title is no block sign and the page holds no results, so it is
    // Empty; a marker list holding its text turns the same answer into Blocked.
    const SearchAnswer answer{200, "HTTP/1.1 200 OK\r\n", "<title>请输入验证码</title>"};
    EXPECT_EQ(ClassifySearchAnswer(answer, kEngine, DefaultBlockMarkers()).kind, SearchPageKind::Empty);
    EXPECT_EQ(ClassifySearchAnswer(answer, kEngine, {"验证码"}).kind, SearchPageKind::Blocked);
}

}  // namespace
}  // namespace lanque
