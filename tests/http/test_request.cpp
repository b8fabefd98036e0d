// The request core: what a description puts on the wire and how a reply, or its failure, comes back.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/request.h"
#include "support/recording_server.h"
#include "text/encodings.h"

namespace lanque {
namespace {

using test::RecordedRequest;
using test::RecordingServer;
using test::ScriptedReply;

// Every phase gets one second, so the slow and silent replies in the failure cases end quickly
// instead of waiting out a longer default.
HttpRequest Get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.timeouts = PhaseTimeouts(std::chrono::seconds(1));
    return request;
}

// Only Host, the agent, the caller's lines in their order and Content-Length go out. A line
// holding a CR or LF is dropped whole, as are lines with no name, no colon or no text. An empty
// value keeps its colon and trailing blanks are cut, so "X-Blank:   " becomes "X-Blank:".
TEST(SendRequest, HeaderLinesGoOutInOrderWithNothingOfLibcurlsOwn) {
    RecordingServer server;
    HttpRequest request = Get(server.BaseUrl() + "/h");
    request.method = Method::Post;
    request.body = "x=1";
    request.userAgent = "Agent 1";
    request.headers = {
        "B: 2",     "A: 1",     "X-Empty:", "X-Blank:   ", "Bad: 1\rInjected: 2", "Bad: 1\nInjected: 2",
        ":no name", "no colon", ""};
    HttpReply reply = SendRequest(request);
    EXPECT_TRUE(reply.ok());
    const std::vector<std::string> expected = {
        "Host: " + server.HostPort(), "User-Agent: Agent 1", "B: 2", "A: 1", "X-Empty:", "X-Blank:",
        "Content-Length: 3"};
    EXPECT_EQ(server.LastRequest().headerLines, expected);
    EXPECT_EQ(server.LastRequest().body, "x=1");

    // a header line naming the agent takes the place of the one given apart
    request.headers = {"user-agent: Own"};
    // With Host and Content-Length left out, the caller's lower-case agent line is the only one
    // left, so no second User-Agent is added.
    SendRequest(request);
    EXPECT_EQ(server.LastRequest().LinesWithout({"Host", "Content-Length"}),
              std::vector<std::string>{"user-agent: Own"});
}

TEST(SendRequest, ReplyIsTheLastOneUnlessRedirectsStop) {
    RecordingServer server;
    // With Follow, the body and header block are the final 200 reply's; with Stop, they are the
    // 302's own, whose body is "moved". Either way the header block holds that one reply's lines,
    // from its status line to the closing empty line.
    for (RedirectPolicy policy : {RedirectPolicy::Follow, RedirectPolicy::Stop}) {
        server.Queue(ScriptedReply::Redirect(302, "/there"));
        server.Queue(ScriptedReply::Ok("arrived"));
        HttpRequest request = Get(server.BaseUrl() + "/here");
        request.redirects = policy;
        HttpReply reply = SendRequest(request);
        bool follows = policy == RedirectPolicy::Follow;
        EXPECT_TRUE(reply.ok());
        EXPECT_EQ(reply.status, follows ? 200 : 302);
        EXPECT_EQ(reply.body, follows ? "arrived" : "moved");
        EXPECT_EQ(reply.headerBlock.rfind(follows ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 302 Found\r\n", 0), 0u);
        EXPECT_EQ(reply.headerBlock.substr(reply.headerBlock.size() - 4), "\r\n\r\n");
        server.Clear();
    }
}

// One failure: what the server does, the reply cap, the error expected and whether a header block
// is kept.
struct FailureCase {
    const char* name;
    std::optional<ScriptedReply> reply;  // absent: nobody listens
    std::size_t maxReplyBytes;
    RequestError error;
    bool headerBlock;  // the reply's header block is kept
};

TEST(SendRequest, EachFailureHasItsError) {
    ScriptedReply silent;
    silent.closeWithoutReply = true;
    ScriptedReply slow = ScriptedReply::Ok("late");
    slow.delayMs = 4000;
    ScriptedReply cut = ScriptedReply::Ok(std::string(4000, 'a'));
    cut.closeMidBody = true;
    ScriptedReply big = ScriptedReply::Ok(std::string(101, 'b'));
    ScriptedReply bigChunked = big;
    bigChunked.chunked = true;
    ScriptedReply headerCut;
    headerCut.raw = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    headerCut.closeAfter = true;
    ScriptedReply headerEnd;  // the connection closes where the empty line should come
    headerEnd.raw = "HTTP/1.0 200 OK\r\nX-A: 1\r\n";
    headerEnd.closeAfter = true;
    const FailureCase cases[] = {
        {"nobody listens", std::nullopt, 100, RequestError::NotSent, false},
        {"no reply", silent, 100, RequestError::NoReply, false},
        {"a reply slower than the time-out", slow, 100, RequestError::NoReply, false},
        {"a header block that breaks off", headerCut, 100, RequestError::NoReply, false},
        {"a header block without its end", headerEnd, 100, RequestError::NoHeaderBlock, false},
        {"a body that breaks off", cut, kDefaultMaxReplyBytes, RequestError::BodyBrokeOff, true},
        {"a body past the cap", big, 100, RequestError::TooLarge, false},
        {"a chunked body past the cap", bigChunked, 100, RequestError::TooLarge, true},
    };
    // A header block that breaks off after an HTTP/1.1 status line counts as no reply, while one
    // ending after an HTTP/1.0 status line gives NoHeaderBlock. A 101-byte body over a cap of 100
    // gives TooLarge: the plain one loses its header block and the chunked one keeps it.
    for (const FailureCase& c : cases) {
        RecordingServer server;
        std::string url = server.BaseUrl() + "/";
        if (c.reply) {
            server.Queue(*c.reply);
        } else {
            // This server is destroyed when the block ends, so the URL points at a port where
            // nothing listens and the request is never sent.
            RecordingServer gone;
            url = gone.BaseUrl() + "/";
        }
        HttpRequest request = Get(url);
        request.maxReplyBytes = c.maxReplyBytes;
        HttpReply reply = SendRequest(request);
        EXPECT_EQ(reply.error, c.error) << c.name;
        EXPECT_EQ(!reply.headerBlock.empty(), c.headerBlock) << c.name;
    }
    // An empty address gives BadAddress.
    EXPECT_EQ(SendRequest(Get("")).error, RequestError::BadAddress);
}

TEST(SendRequest, BodyThatBrokeOffKeepsWhatArrived) {
    RecordingServer server;
    ScriptedReply cut = ScriptedReply::Ok(std::string(4000, 'a'));
    cut.closeMidBody = true;
    server.Queue(cut);
    // Of the 4000-byte body, the 2000 bytes that arrived stay in the reply along with the 200
    // status, even though the request failed.
    HttpReply reply = SendRequest(Get(server.BaseUrl() + "/"));
    EXPECT_EQ(reply.error, RequestError::BodyBrokeOff);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, std::string(2000, 'a'));
}

TEST(SendRequest, CertificateCheck) {
    RecordingServer server(true);
    server.SetHandler([](const RecordedRequest&) { return ScriptedReply::Ok("page"); });
    // The server's certificate does not pass verification, so Verify fails with NotSent while both
    // ignore settings get the page.
    const std::pair<CertificateCheck, RequestError> cases[] = {
        {CertificateCheck::Verify, RequestError::NotSent},
        {CertificateCheck::IgnoreSite, RequestError::None},
        {CertificateCheck::IgnoreSiteAndProxy, RequestError::None},
    };
    for (const auto& [check, error] : cases) {
        HttpRequest request = Get(server.BaseUrl() + "/");
        request.certificates = check;
        EXPECT_EQ(SendRequest(request).error, error) << static_cast<int>(check);
    }
}

TEST(SendRequest, BasicCredentialsForTheServerAndTheProxy) {
    RecordingServer proxy;
    HttpRequest request = Get("http://site.invalid/c");
    request.proxy = proxy.HostPort();
    request.serverCredentials = BasicCredentials{"user", "pw"};
    request.proxyCredentials = BasicCredentials{"pu", "pp"};
    // Through a proxy the target is the absolute address, and each credential pair goes out in its
    // own header as "Basic " plus the Base64 of user:password.
    SendRequest(request);
    RecordedRequest sent = proxy.LastRequest();
    EXPECT_EQ(sent.target, "http://site.invalid/c");
    EXPECT_EQ(sent.Header("Authorization"), "Basic " + Base64Encode("user:pw"));
    EXPECT_EQ(sent.Header("Proxy-Authorization"), "Basic " + Base64Encode("pu:pp"));
}

TEST(SendRequest, ConnectionIsKeptForTheNextRequestUnlessItsLinesAskToClose) {
    struct Case {
        const char* name;
        std::vector<Text> headers;
        std::size_t connections;  // for three requests
    } const cases[] = {
        {"no Connection line", {}, 1},
        {"Connection: keep-alive", {"Connection: keep-alive"}, 1},
        {"Connection: close", {"connection: Close"}, 3},
    };
    // Three requests share one connection by default and with keep-alive. The lower-case
    // "connection: Close" still counts, so each request then opens its own connection.
    for (const Case& c : cases) {
        RecordingServer server;
        HttpRequest request = Get(server.BaseUrl() + "/");
        request.headers = c.headers;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(SendRequest(request).ok()) << c.name;
        EXPECT_EQ(server.RequestCount(), 3u) << c.name;
        EXPECT_EQ(server.ConnectionCount(), c.connections) << c.name;
    }
}

TEST(SendRequest, KeptConnectionClosedByTheServerIsRetriedOnceOnAFreshOne) {
    for (Method method : {Method::Get, Method::Post}) {
        RecordingServer server;
        HttpRequest request = Get(server.BaseUrl() + "/");
        request.method = method;
        if (method == Method::Post)
            request.body = "x=1";
        ASSERT_TRUE(SendRequest(request).ok());
        ScriptedReply dropped;  // the server reads the next request and closes the kept connection
        dropped.closeWithoutReply = true;
        server.Queue(dropped);
        server.Queue(ScriptedReply::Ok("again"));
        // The queued drop closes the kept connection after reading the request. The same head and
        // body are sent again on a new connection, which gets "again", making two connections and
        // three recorded requests.
        HttpReply reply = SendRequest(request);
        EXPECT_TRUE(reply.ok()) << MethodName(method);
        EXPECT_EQ(reply.body, "again") << MethodName(method);
        EXPECT_EQ(server.ConnectionCount(), 2u) << MethodName(method);
        std::vector<RecordedRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[2].head, requests[1].head) << MethodName(method);
        EXPECT_EQ(requests[2].body, requests[1].body) << MethodName(method);

        // A fresh connection closed without a reply is no kept one: it fails without a retry.
        server.Queue(dropped);
        // The first drop hits the kept connection and is retried. The retry on a fresh connection
        // meets the second drop and fails, leaving "third" unused in the queue.
        server.Queue(dropped);
        server.Queue(ScriptedReply::Ok("third"));
        EXPECT_EQ(SendRequest(request).error, RequestError::NoReply) << MethodName(method);
    }
}

TEST(HeaderLines, SplitsAtEachLineBreak) {
    // Lines split only at CRLF: a lone CR or LF stays inside a line, an empty line between two
    // breaks is kept, and a final CRLF adds no empty line.
    EXPECT_EQ(HeaderLines(""), std::vector<Text>{});
    EXPECT_EQ(HeaderLines("A: 1"), std::vector<Text>{"A: 1"});
    EXPECT_EQ(HeaderLines("A: 1\r\n\r\nB: 2\r\n"), (std::vector<Text>{"A: 1", "", "B: 2"}));
    EXPECT_EQ(HeaderLines("A: 1\nB\r2"), std::vector<Text>{"A: 1\nB\r2"});
}

TEST(ReturnedCookies, MergeAsTheRequestSays) {
    const Text headers = "HTTP/1.1 200 OK\r\nSet-Cookie: b=3; path=/\r\nSet-Cookie: d=deleted\r\n\r\n";
    struct Case {
        std::optional<Text> sent;
        CookieMerge merge;
        Text expected;
    };
    // The reply's cookies come first. An absent sent text, or None, returns them as they are,
    // "d=deleted" included. With a merge, the sent cookies that the reply set or deleted are
    // dropped, and so is the deleted one itself. Compact also takes the blanks out of values, so
    // "x y" becomes "xy".
    const Case cases[] = {
        {std::nullopt, CookieMerge::KeepBlanks, "b=3; d=deleted"},
        {Text("a=x y; b=2; d=1"), CookieMerge::None, "b=3; d=deleted"},
        {Text("a=x y; b=2; d=1"), CookieMerge::KeepBlanks, "b=3; a=x y"},
        {Text("a=x y; b=2; d=1"), CookieMerge::Compact, "b=3; a=xy"},
        {Text(""), CookieMerge::KeepBlanks, "b=3"},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        request.cookies = c.sent;
        request.cookieMerge = c.merge;
        EXPECT_EQ(ReturnedCookies(headers, request), c.expected) << c.sent.value_or("(absent)");
    }
}

}  // namespace
}  // namespace lanque
