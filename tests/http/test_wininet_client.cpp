// What only WinInetClient does; what it shares with the other request functions is in
// test_request_functions.cpp.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/wininet_client.h"
#include "support/recording_server.h"

namespace lanque {
namespace {

using test::RecordingServer;
using test::ScriptedReply;

// The server stands in as the proxy, so any host name can be asked for and the request line shows what
// the function made of the address.
class WinInetThroughProxy : public ::testing::Test {
protected:
    // Sets the recording server as the proxy, so the request reaches it whatever host the address
    // names; options are taken by value, so the caller's copy keeps no proxy.
    Bytes Get(std::string_view url, WinInetOptions options, WinInetReply& reply) {
        options.proxy = m_proxy.HostPort();
        return WinInetClient(url, options, reply);
    }
    test::RecordedRequest Last() const { return m_proxy.LastRequest(); }

    // Each test gets its own server, so Last() only sees that test's requests.
    RecordingServer m_proxy;
};

// The reply's extraHeaders and postBytes are overwritten on each call with what was actually sent,
// so one reply object is reused across the three requests.
TEST_F(WinInetThroughProxy, InAndOutArgumentsReceiveWhatWasSent) {
    WinInetReply reply;
    EXPECT_EQ(Get("http://h/x", {}, reply), "ok");
    EXPECT_EQ(reply.extraHeaders, "Accept: */*\r\nReferer: http://h/x\r\nAccept-Language: zh-cn");
    EXPECT_EQ(reply.postBytes, "");

    // A postText with no Content-Type of its own gets the form type appended after the default
    // headers.
    WinInetOptions post;
    post.method = Method::Post;
    post.postText = "a=1";
    Get("http://h/x", post, reply);
    EXPECT_EQ(reply.extraHeaders,
              "Accept: */*\r\nReferer: http://h/x\r\nAccept-Language: zh-cn\r\n"
              "Content-Type: application/x-www-form-urlencoded");
    EXPECT_EQ(reply.postBytes, "a=1");

    // A header given in lower case is sent first, with its name in the canonical case, and
    // replaces the form type; postBytes wins over the postText still set.
    post.extraHeaders = "content-type: multipart/form-data; boundary=x";
    post.postBytes = "--x--";
    Get("http://h/up", post, reply);
    EXPECT_EQ(reply.extraHeaders,
              "Content-Type: multipart/form-data; boundary=x\r\nAccept: */*\r\nReferer: http://h/up\r\n"
              "Accept-Language: zh-cn");
    EXPECT_EQ(reply.postBytes, "--x--");
}

TEST_F(WinInetThroughProxy, UserAgentFromTheHeaderText) {
    // Either spelling yields one User-Agent line: with the standard headers removed, nothing else
    // remains, so the header is not sent twice.
    for (const char* extra : {"User-Agent: X", "user-agent: X"}) {
        WinInetOptions options;
        options.extraHeaders = extra;
        WinInetReply reply;
        Get("http://h/a", options, reply);
        auto request = Last();
        EXPECT_EQ(request.Header("User-Agent"), "X") << extra;
        EXPECT_EQ(request.LinesWithout({"Host", "Accept", "Referer", "Accept-Language"}),
                  std::vector<std::string>{"User-Agent: X"});
    }
    // The value is trimmed, so "Bot 1 " gives "Bot 1", and text without the header gives the
    // default agent.
    EXPECT_EQ(WinInetUserAgent("A: 1\r\nUser-Agent: Bot 1 \r\nB: 2"), "Bot 1");
    EXPECT_EQ(WinInetUserAgent("A: 1"), "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    // "User-Agent:" found ignoring case, but not in the exact case: the text after the first colon
    EXPECT_EQ(WinInetUserAgent("user-Agent: Q"), "Q");
}

TEST_F(WinInetThroughProxy, AddressesWithoutSchemeOrInUpperCase) {
    struct Case {
        const char* url;
        const char* target;
    };
    const Case cases[] = {
        {"host/a?b=1", "http://host/a?b=1"},
        {"HTTP://Host/Path", "http://host/Path"},
        {"http://host:8080", "http://host:8080/"},
    };
    for (const Case& c : cases) {
        WinInetReply reply;
        Get(c.url, {}, reply);
        EXPECT_EQ(Last().target, c.target) << c.url;
    }
}

TEST(WinInetClient, HeaderBlockOfFiveThousandBytesIsNotRead) {
    RecordingServer server;
    for (std::size_t padding : {4000u, 5000u}) {
        ScriptedReply reply = ScriptedReply::Ok("body");
        reply.headers = {"Set-Cookie: sid=9", "X-Pad: " + std::string(padding, 'p')};
        server.Queue(reply);
        WinInetReply out;
        // "old" shows the field is overwritten rather than left as it was.
        out.returnedHeaders = "old";
        EXPECT_EQ(WinInetClient(server.BaseUrl() + "/", {}, out), "body");
        // A block padded with 4000 bytes comes back whole with its cookie, but one padded with
        // 5000 comes back empty with no cookies.
        EXPECT_EQ(out.returnedHeaders.empty(), padding == 5000u);
        EXPECT_EQ(out.returnedCookies, padding == 5000u ? "" : "sid=9");
        if (padding == 4000u) {
            // the raw block: status line first, the empty line last
            EXPECT_EQ(out.returnedHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
            EXPECT_EQ(out.returnedHeaders.substr(out.returnedHeaders.size() - 4), "\r\n\r\n");
        }
    }
}

TEST(WinInetClient, FailedRequestClearsTheHeaders) {
    RecordingServer server;
    ScriptedReply silent;
    // The server closes the connection without answering, so the body is empty and the stale
    // headers are cleared.
    silent.closeWithoutReply = true;
    server.Queue(silent);
    WinInetReply out;
    out.returnedHeaders = "old";
    EXPECT_EQ(WinInetClient(server.BaseUrl() + "/", {}, out), "");
    EXPECT_EQ(out.returnedHeaders, "");
}

}  // namespace
}  // namespace lanque
