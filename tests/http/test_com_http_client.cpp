// What only ComHttpClient does; what it shares with the other request functions is in
// test_request_functions.cpp.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/com_http_client.h"
#include "support/recording_server.h"
#include "text/encodings.h"

namespace lanque {
namespace {

using test::RecordingServer;
using test::ScriptedReply;

const std::string kAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

std::vector<std::string> Sent(const RecordingServer& server) {
    return server.LastRequest().LinesWithout({"Host", "Content-Length"});
}

TEST(ComHttpClient, ExtraHeaderLinesAreSetByNameAndValue) {
    RecordingServer server;
    struct Case {
        Text extra;
        bool complete;
        std::vector<std::string> expected;
    };
    const std::string url = server.BaseUrl() + "/k";
    const Case cases[] = {
        // one line without a line break is set as it is, keep-alive too
        {"Connection: keep-alive", false, {"Connection: keep-alive"}},
        {"x-b:  spaced  \r\n\r\nno colon line\r\nAccept: text/plain",
         true,
         {"X-B: spaced", "Accept: text/plain", "Referer: " + url, "Accept-Language: zh-cn", kAgent}},
        {"X-Empty:", false, {"X-Empty:"}},
    };
    for (const Case& c : cases) {
        ComHttpOptions options;
        options.extraHeaders = c.extra;
        options.completeHeaders = c.complete;
        ComHttpClient(url, options);
        EXPECT_EQ(Sent(server), c.expected) << c.extra;
    }
}

TEST(ComHttpClient, CookieArgumentLosesItsCookiePrefixInPlace) {
    RecordingServer server;
    const std::pair<std::optional<Text>, std::optional<Text>> cases[] = {
        {Text("Cookie: a=1; b=2"), Text(" a=1; b=2")},
        {Text("cookie:a=1"), Text("a=1")},
        {Text("a=1"), Text("a=1")},
        {Text(""), Text("")},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [sent, left] : cases) {
        ComHttpOptions options;
        options.sendCookies = sent;
        ComHttpReply reply;
        ComHttpClient(server.BaseUrl() + "/", options, reply);
        EXPECT_EQ(reply.sendCookies, left) << sent.value_or("(absent)");
    }
}

TEST(ComHttpClient, ProxyCredentials) {
    RecordingServer proxy;
    const std::string basic = "Basic " + Base64Encode("pu:pp");
    ComHttpOptions options;
    options.proxy = proxy.HostPort();
    options.proxyUser = "pu";
    options.proxyPassword = "pp";
    ComHttpClient("http://site.invalid/x", options);
    auto request = proxy.LastRequest();
    EXPECT_EQ(request.target, "http://site.invalid/x");
    EXPECT_EQ(request.Header("Proxy-Authorization"), basic);
    EXPECT_FALSE(request.HasHeader("Authorization"));

    options.credentialTarget = CredentialTarget::Server;
    ComHttpClient("http://site.invalid/x", options);
    EXPECT_FALSE(proxy.LastRequest().HasHeader("Proxy-Authorization"));
    EXPECT_EQ(proxy.LastRequest().Header("Authorization"), basic);

    RecordingServer direct;
    ComHttpOptions noProxy;
    noProxy.proxyUser = "pu";
    noProxy.proxyPassword = "pp";
    ComHttpClient(direct.BaseUrl() + "/", noProxy);
    EXPECT_FALSE(direct.LastRequest().HasHeader("Proxy-Authorization"));
    EXPECT_FALSE(direct.LastRequest().HasHeader("Authorization"));

    // an https address: the credentials go on the CONNECT and inside the tunnel
    proxy.Clear();
    options.credentialTarget = CredentialTarget::Proxy;
    proxy.Queue(ScriptedReply::Ok("inside"));
    EXPECT_EQ(ComHttpClient("https://site.invalid/s", options), "inside");
    auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "CONNECT");
    EXPECT_EQ(requests[0].Header("Proxy-Authorization"), basic);
    EXPECT_TRUE(requests[1].tunnelled);
    EXPECT_EQ(requests[1].Header("Proxy-Authorization"), basic);
}

TEST(ComHttpClient, StatusCodeAndHeaderLinesWithoutTheStatusLine) {
    RecordingServer server;
    server.Queue(ScriptedReply::Redirect(302, "http://article.invalid/s?id=1"));
    ComHttpOptions options;
    options.noRedirect = true;
    ComHttpReply reply;
    EXPECT_EQ(ComHttpClient(server.BaseUrl() + "/link", options, reply), "moved");
    EXPECT_EQ(reply.statusCode, 302);
    EXPECT_EQ(reply.returnedHeaders.rfind("Location: http://article.invalid/s?id=1\r\n", 0), 0u);

    ComHttpReply answered;
    ComHttpClient(server.BaseUrl() + "/", {}, answered);
    EXPECT_EQ(answered.statusCode, 200);

    ScriptedReply silent;
    silent.closeWithoutReply = true;
    server.Queue(silent);  // on the kept connection, which is then tried once more on a fresh one
    server.Queue(silent);
    ComHttpReply failed;
    failed.statusCode = 77;
    failed.returnedHeaders = "old";
    EXPECT_EQ(ComHttpClient(server.BaseUrl() + "/", {}, failed), "");
    EXPECT_EQ(failed.statusCode, 0);
    EXPECT_EQ(failed.returnedHeaders, "");
}

}  // namespace
}  // namespace lanque
