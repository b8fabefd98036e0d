/*
 * These tests drive HttpClient, ProxiedHttpClient and the header builder against a
 * RecordingServer, and check ReplyText on its own. A call takes HttpClientOptions and fills an
 * HttpClientReply with the status text, the full header block, the raw body and the last Location.
 * It returns the body in GBK, converted per its declared charset. A failure returns empty and
 * writes a numbered message to statusText, or leaves it as it was.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "http/http_client.h"
#include "http/reply_charset.h"
#include "support/gbk_assert.h"
#include "support/recording_server.h"
#include "support/test_support.h"
#include "text/encodings.h"
#include "text/gbk.h"

namespace lanque {
namespace {

using test::RecordingServer;
using test::ScriptedReply;
using test::Utf8;

// This is the complete block for a POST with no extra lines. Only the POST block has the
// Content-Type line: defaultsAfterA, built for method 0, has none.
const Text kDefaultPostHeaders =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "Cache-Control: no-cache";

// When completing, the caller's lines are normalised and a default is added for each name the
// caller did not give with ": ". That is why "User-Agent:X" still gets the default agent. A
// keep-alive line is dropped when it comes first or when completing. Cookies are appended as a
// "Cookie: " line ending in CRLF, without doubling the prefix.
TEST(HttpClientHeaderText, CompletesNormalisesAndAddsCookies) {
    struct Case {
        int method;
        Text extra;
        Text cookies;
        bool complete;
        Text expected;
    };
    // This starts with CRLF so it follows the caller's last line directly.
    const Text defaultsAfterA =
        "\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"
        "\r\nAccept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: gbk, GB2312"
        "\r\nAccept-Language: zh-cn\r\nCache-Control: no-cache";
    const Case cases[] = {
        {1, "", "", true, kDefaultPostHeaders},
        // no space after the colon: the default agent is still added
        {0, "User-Agent:X", "", true,
         "User-Agent:X\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"
         "\r\nAccept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: gbk, GB2312"
         "\r\nAccept-Language: zh-cn\r\nCache-Control: no-cache"},
        {0, "user-agent: X", "", true,
         "User-Agent: X\r\nAccept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: gbk, GB2312"
         "\r\nAccept-Language: zh-cn\r\nCache-Control: no-cache"},
        {0, "Connection: keep-alive\r\nA: 1", "", false, "A: 1"},
        {0, "A: 1\r\nConnection: keep-alive", "", false, "A: 1\r\nConnection: keep-alive"},
        {0, "A: 1\r\nConnection: keep-alive", "", true, "A: 1" + defaultsAfterA},
        {0, "A: 1", "a=1; b=2", false, "A: 1\r\nCookie: a=1; b=2\r\n"},
        {0, "A: 1", "Cookie: a=1", false, "A: 1\r\nCookie: a=1\r\n"},
        {0, "cookie: z=9", "a=1", false, "Cookie: z=9"},  // the caller's line wins
        {0, "", "", false, ""},
    };
    for (const Case& c : cases) {
        HttpClientOptions options;
        options.method = static_cast<Method>(c.method);
        options.extraHeaders = c.extra;
        options.sendCookies = c.cookies;
        options.completeHeaders = c.complete;
        EXPECT_EQ(HttpClientHeaderText(options), c.expected) << c.extra;
    }
}

// The target keeps path and query. statusText is the code and reason. returnedHeaders, unlike
// ComHttpReply's, begins with the status line and keeps the closing blank line, and replyBytes
// holds the raw body.
TEST(HttpClient, AnsweredRequestGivesStatusHeaderBlockAndBody) {
    RecordingServer server;
    server.Queue(ScriptedReply::Ok("done"));
    HttpClientOptions options;
    options.method = Method::Post;
    options.postText = "q=1&r=2";
    HttpClientReply reply;
    EXPECT_EQ(HttpClient(server.BaseUrl() + "/api.php?x=1", options, reply), "done");
    EXPECT_EQ(server.LastRequest().target, "/api.php?x=1");
    EXPECT_EQ(reply.statusText, "200 OK");
    EXPECT_EQ(reply.returnedHeaders, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n");
    EXPECT_EQ(reply.replyBytes, "done");
}

TEST(HttpClient, QueryWithoutPathIsDropped) {
    RecordingServer server;
    // A query with no path before it is dropped, and the target becomes "/".
    HttpClient(server.BaseUrl() + "?ignored=1");
    EXPECT_EQ(server.LastRequest().target, "/");
}

// With noRedirect the redirect itself is the last reply, and of its two Location lines the later
// one is kept.
TEST(HttpClient, StatusTextAndLocationOfTheLastReply) {
    RecordingServer server;
    ScriptedReply redirect = ScriptedReply::Redirect(302, "/first");
    redirect.headers.emplace_back("Location: /second");
    server.Queue(redirect);
    HttpClientOptions options;
    options.noRedirect = true;
    HttpClientReply reply;
    reply.location = "before";
    HttpClient(server.BaseUrl() + "/start", options, reply);
    EXPECT_EQ(reply.statusText, "302 Found");
    EXPECT_EQ(reply.location, "/second");  // the last of two lines

    // When the 301 is followed, the final 200 has no Location, so reply.location keeps the
    // caller's "kept" instead of being cleared.
    server.Queue(ScriptedReply::Redirect(301, "/final"));
    server.Queue(ScriptedReply::Ok("landed"));
    HttpClientReply followed;
    followed.location = "kept";
    EXPECT_EQ(HttpClient(server.BaseUrl() + "/start", {}, followed), "landed");
    EXPECT_EQ(followed.statusText, "200 OK");
    EXPECT_EQ(followed.location, "kept");  // the last reply has no Location line
}

// Authorization is sent only when both userName and password are set. Proxy credentials go to
// Proxy-Authorization, and the proxy receives the absolute address as target.
TEST(HttpClient, BasicCredentialsOnlyWithBothParts) {
    RecordingServer server;
    HttpClientOptions options;
    options.userName = "user";
    HttpClient(server.BaseUrl() + "/", options);
    EXPECT_FALSE(server.LastRequest().HasHeader("Authorization"));

    options.password = "pw";
    HttpClient(server.BaseUrl() + "/", options);
    EXPECT_EQ(server.LastRequest().Header("Authorization"), "Basic " + Base64Encode("user:pw"));

    RecordingServer proxy;
    // Resetting the options keeps the server credentials above off the proxied request.
    options = {};
    options.proxy = proxy.HostPort();
    options.proxyUser = "pu";
    options.proxyPassword = "pp";
    HttpClient("http://origin.invalid/page", options);
    auto request = proxy.LastRequest();
    EXPECT_EQ(request.target, "http://origin.invalid/page");
    EXPECT_EQ(request.Header("Proxy-Authorization"), "Basic " + Base64Encode("pu:pp"));
}

// Each row scripts one failure; "untouched" is the sentinel written into the reply before the
// call.
struct FailureCase {
    const char* name;
    std::optional<ScriptedReply> reply;  // absent: the address alone fails
    Text url;                            // the address when there is no reply
    const char* message;                 // the status text; "untouched" when it is left as it was
    std::optional<Bytes> replyBytes;     // the body kept; absent: not checked
};

// The codes are these: 701 for an address that cannot be parsed, 711 when sending fails, 712 for
// no reply in time, and 713 when the body cannot be read or is over the cap. A header block closed
// before its blank line leaves both reply fields as they were.
TEST(HttpClient, FailuresGiveTheirNumberedMessages) {
    int closedPort;
    {
        RecordingServer gone;
        closedPort = gone.Port();
    }
    ScriptedReply silent;
    silent.closeWithoutReply = true;
    ScriptedReply slow = ScriptedReply::Ok("late");
    // 4000 ms is well past the one-second timeout set in the loop.
    slow.delayMs = 4000;
    ScriptedReply cut = ScriptedReply::Ok(std::string(1000, 'a'));
    // The case expects 500 of the 1000 bytes in replyBytes, so the bytes read before the break are
    // kept.
    cut.closeMidBody = true;
    // 1001 bytes is one over the 1000-byte maxReplyBytes. The chunked copy shows the cap applies
    // to chunked bodies too.
    ScriptedReply big = ScriptedReply::Ok(std::string(1001, 'b'));
    ScriptedReply bigChunked = big;
    bigChunked.chunked = true;
    ScriptedReply headerEnd;  // the connection closes where the header block's empty line should come
    headerEnd.raw = "HTTP/1.0 200 OK\r\nX-A: 1\r\n";
    headerEnd.closeAfter = true;
    const FailureCase cases[] = {
        {"another scheme", std::nullopt, "ftp://127.0.0.1/x", "701 解析URL地址失败!", "untouched"},
        {"no host", std::nullopt, "http://", "701 解析URL地址失败!", "untouched"},
        {"a port past 65535", std::nullopt, "http://127.0.0.1:99999/", "701 解析URL地址失败!", "untouched"},
        {"no scheme", std::nullopt, "127.0.0.1/x", "701 解析URL地址失败!", "untouched"},
        {"nobody listens", std::nullopt, "http://127.0.0.1:" + std::to_string(closedPort) + "/",
         "711 发送请求失败!", "untouched"},
        {"no reply", silent, "", "712 服务器未响应!", "untouched"},
        {"a reply slower than the time-out", slow, "", "712 服务器未响应!", "untouched"},
        {"a body that breaks off", cut, "", "713 读取数据失败!", std::string(500, 'a')},
        {"a body past the cap", big, "", "713 读取数据失败!", std::nullopt},
        {"a chunked body past the cap", bigChunked, "", "713 读取数据失败!", std::nullopt},
        {"a header block without its end", headerEnd, "", "untouched", "untouched"},
    };
    RecordingServer server;
    // One server serves every case, and each case queues at most one reply. Cases with no reply
    // use their own url instead.
    for (const FailureCase& c : cases) {
        HttpClientOptions options;
        options.timeoutSeconds = 1;
        options.maxReplyBytes = 1000;
        if (c.reply)
            server.Queue(*c.reply);
        HttpClientReply reply;
        reply.statusText = "untouched";
        reply.replyBytes = "untouched";
        EXPECT_EQ(HttpClient(c.reply ? server.BaseUrl() + "/" : c.url, options, reply), "") << c.name;
        EXPECT_GBK_EQ(reply.statusText, c.message) << c.name;
        if (c.replyBytes) {
            EXPECT_EQ(reply.replyBytes, *c.replyBytes) << c.name;
        }
    }

    // The self-signed certificate is refused and reported as a send failure, 711.
    RecordingServer secure(true);  // its certificate is self-signed
    HttpClientReply reply;
    EXPECT_EQ(HttpClient(secure.BaseUrl() + "/", {}, reply), "");
    EXPECT_GBK_EQ(reply.statusText, "711 发送请求失败!");
}

// The caller's line goes out as the second header line, right after Host, without normalising. The
// missing space after the colon stays, and the POST body arrives intact.
TEST(ProxiedHttpClient, SignedLineGoesOutUnchangedRightAfterHost) {
    RecordingServer proxy;
    const Text line = "Proxy-Authorization:sign=ABC&orderno=O1&timestamp=1234567890";
    HttpClientOptions options;
    options.method = Method::Post;
    options.postText = "q=1";
    options.extraHeaders = line;
    options.proxy = proxy.HostPort();
    ProxiedHttpClient("http://translate.invalid/translate_a/single", options);
    auto request = proxy.LastRequest();
    EXPECT_EQ(request.target, "http://translate.invalid/translate_a/single");
    EXPECT_EQ(request.headerLines.at(1), line);
    EXPECT_EQ(request.body, "q=1");
}

TEST(ReplyText, DecodesTheDeclaredCharset) {
    const Text chinese = "中文";  // GBK bytes
    const std::string utf8 = Utf8(u8"中文");
    const std::string pad(1100, ' ');
    struct Case {
        Bytes body;
        Text expected;
    };
    // A UTF-8 declaration, in any case and quoted or not, converts the rest to GBK, while gb2312
    // and unknown charsets pass through. A declaration behind 1100 bytes of padding is not seen,
    // and the text ends at the first NUL byte.
    const Case cases[] = {
        {"<meta charset=utf-8>" + utf8, "<meta charset=utf-8>" + chinese},
        {"<META charset=\"UTF-8\">" + utf8, "<META charset=\"UTF-8\">" + chinese},
        {"<meta http-equiv=Content-Type content=text/html;charset=gb2312>" + chinese,
         "<meta http-equiv=Content-Type content=text/html;charset=gb2312>" + chinese},
        {"<meta charset=GB2312>" + chinese, "<meta charset=GB2312>" + chinese},
        {pad + "<meta charset=utf-8>" + utf8, pad + "<meta charset=utf-8>" + utf8},
        {"<p>" + chinese + std::string(1, '\0') + "tail", "<p>" + chinese},
        {"<meta charset=x-no-such-set>" + chinese, "<meta charset=x-no-such-set>" + chinese},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplyText(c.body), c.expected) << c.body.substr(0, 40);
}

// The returned text is GBK, while replyBytes keeps the original UTF-8 bytes.
TEST(HttpClient, UtfPageComesBackAsGbk) {
    RecordingServer server;
    const std::string page = "<html><meta charset='utf-8'>" + Utf8(u8"岚雀") + "</html>";
    server.Queue(ScriptedReply::Ok(page));
    HttpClientReply reply;
    EXPECT_GBK_EQ(HttpClient(server.BaseUrl() + "/", {}, reply), "<html><meta charset='utf-8'>岚雀</html>");
    EXPECT_EQ(reply.replyBytes, page);
}

}  // namespace
}  // namespace lanque
