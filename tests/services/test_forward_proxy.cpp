/*
 * Tests the signing forward proxy of the reference services. CheckProxyAuthorization is called
 * directly with header values built by the program's own ProxySignatureAt. The live proxy is
 * driven through libcurl, both as a plain absolute-form request and as a CONNECT tunnel. A signed
 * request reaches the loopback services. A missing, wrong, unknown-order or stale line gets 407, a
 * target off loopback gets 403 and an unreachable one gets 502. An extra order passed in the
 * service configuration is accepted with its own secret.
 */
#include <string>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "http/proxy_signature.h"
#include "running_services.h"
#include "services/forward_proxy.h"
#include "text/encodings.h"

namespace lanque {
namespace {

using services::CheckProxyAuthorization;
using services::ProxyAuthResult;

constexpr const char* kOrder = "ZF3125947360QwTbNe";
constexpr const char* kSecret = "lanque-demo-secret";

std::string Stamp(int64_t seconds) {
    return std::to_string(seconds);
}

// The value part of the program's header line (after "Proxy-Authorization:").
std::string ValueOf(const Text& line) {
    // Without a colon find gives npos, and npos + 1 wraps to 0, so the whole line comes back.
    return line.substr(line.find(':') + 1);
}

TEST(ProxyAuthorization, ChecksSignOrderAndTimeStamp) {
    const services::ProxyOrders orders = services::DefaultProxyOrders();
    // A fixed clock keeps the cases repeatable; the window passed to the check is 300 seconds each
    // way.
    const int64_t now = 1765400000;
    const std::string good = ValueOf(ProxySignatureAt(kOrder, kSecret, Stamp(now)));
    const std::string lowerSign = [&] {
        std::string v = good;
        // The value starts with "sign=", five characters, so positions 5 to 36 are the 32 sign
        // characters; lowering them must give BadSign, so the sign is compared case for case.
        for (size_t i = 5; i < 37; ++i)
            v[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(v[i])));
        return v;
    }();
    // Exactly 300 seconds old is accepted, and 301 in either direction is stale. An empty secret
    // is just a wrong secret. A stamp with extra digits is malformed rather than stale, an empty
    // sign is malformed, and an empty value is missing. A leading blank is allowed.
    struct Case {
        std::string value;
        ProxyAuthResult expected;
    } const cases[] = {
        {good, ProxyAuthResult::Accepted},
        {" " + good, ProxyAuthResult::Accepted},
        {ValueOf(ProxySignatureAt(kOrder, kSecret, Stamp(now - 300))), ProxyAuthResult::Accepted},
        {ValueOf(ProxySignatureAt(kOrder, kSecret, Stamp(now - 301))), ProxyAuthResult::Stale},
        {ValueOf(ProxySignatureAt(kOrder, kSecret, Stamp(now + 301))), ProxyAuthResult::Stale},
        {ValueOf(ProxySignatureAt(kOrder, "wrong", Stamp(now))), ProxyAuthResult::BadSign},
        {ValueOf(ProxySignatureAt(kOrder, "", Stamp(now))), ProxyAuthResult::BadSign},
        {lowerSign, ProxyAuthResult::BadSign},
        {ValueOf(ProxySignatureAt("OTHER", kSecret, Stamp(now))), ProxyAuthResult::UnknownOrder},
        {ValueOf(ProxySignatureAt(kOrder, kSecret, Stamp(now) + "123")), ProxyAuthResult::Malformed},
        {"sign=&orderno=" + std::string(kOrder), ProxyAuthResult::Malformed},
        {"", ProxyAuthResult::Missing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckProxyAuthorization(c.value, orders, now, 300), c.expected) << c.value;
    }
}

TEST(ProxyAuthorization, ProgramClockAgreesWithTheProxyClock) {
    // TimestampText(true) is the program's stamp in seconds; staying within two seconds of the
    // proxy clock keeps the program's own signatures from being judged stale.
    const Text stamp = TimestampText(true);
    const int64_t proxyNow = services::ProxyClockNow();
    EXPECT_LE(std::llabs(std::stoll(stamp) - proxyNow), 2) << stamp;
}

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
};

// libcurl write callback; returning anything other than size*count aborts the transfer, so the
// whole chunk is appended and reported.
size_t Collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// A GET through the proxy, as an absolute-form request or (tunnel) through CONNECT.
Fetched FetchThrough(const std::string& url, int proxyPort, const std::string& headerLine, bool tunnel) {
    Fetched fetched;
    CURL* curl = curl_easy_init();
    // With no header line a null list means no extra headers, and curl_slist_free_all accepts the
    // null list at the end.
    curl_slist* headers = headerLine.empty() ? nullptr : curl_slist_append(nullptr, headerLine.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, ("127.0.0.1:" + std::to_string(proxyPort)).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, tunnel ? 1L : 0L);
    // Through a tunnel the line belongs to the CONNECT request only, as the program sends it.
    curl_easy_setopt(curl, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
    // The same list goes to the CONNECT request when tunnelling, or to the request itself
    // otherwise.
    curl_easy_setopt(curl, tunnel ? CURLOPT_PROXYHEADER : CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetched.body);
    // A ten-second cap keeps a hung proxy from blocking the test; NOSIGNAL stops libcurl from
    // using signals for its time-outs.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    fetched.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
    long connectCode = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    // Replacing the status with the CONNECT code lets tunnel and plain requests be checked against
    // the same numbers.
    if (tunnel && connectCode != 200) {
        fetched.status = connectCode;  // the proxy's answer to CONNECT
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return fetched;
}

class ForwardProxyTest : public test::RunningServices {
protected:
    std::string NoticeUrl() const { return Base(services::Service::Notice) + "/notice"; }
    int ProxyPort() const { return Port(services::Service::Proxy); }
};

TEST_F(ForwardProxyTest, ForwardsASignedRequest) {
    // Both forms must be forwarded: first the absolute-form request, then the tunnel.
    for (bool tunnel : {false, true}) {
        const Fetched fetched = FetchThrough(NoticeUrl(), ProxyPort(),
                                             ProxySignatureAt(kOrder, kSecret, TimestampText(true)), tunnel);
        EXPECT_EQ(fetched.code, CURLE_OK) << tunnel;
        EXPECT_EQ(fetched.status, 200) << tunnel;
        EXPECT_NE(Utf8ToGbk(fetched.body).find("本地参考服务"), std::string::npos) << tunnel;
    }
}

TEST_F(ForwardProxyTest, ForwardsASearchPageWithItsQuery) {
    // pn=10 asks for the second page, and the proxy must pass the query through unchanged.
    const std::string url = Base(services::Service::Search) + "/s?ie=utf-8&wd=site%3Ahost%20" +
                            UrlEncode("中国", {.keepUnreserved = true, .asUtf8 = true}) + "&pn=10";
    const Fetched fetched =
        FetchThrough(url, ProxyPort(), ProxySignatureAt(kOrder, kSecret, TimestampText(true)), false);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_NE(Utf8ToGbk(fetched.body).find("<title>中国_搜索结果</title>"), std::string::npos);
    EXPECT_NE(fetched.body.find("id=\"11\""), std::string::npos);  // page 2 starts with result 11
}

TEST_F(ForwardProxyTest, RefusesABadLineWith407) {
    const std::string lines[] = {
        "",
        ProxySignatureAt(kOrder, "wrong", TimestampText(true)),
        ProxySignatureAt("UNKNOWN", kSecret, TimestampText(true)),
        ProxySignatureAt(kOrder, kSecret, "1000000000"),
    };
    for (const std::string& line : lines) {
        for (bool tunnel : {false, true}) {
            const Fetched fetched = FetchThrough(NoticeUrl(), ProxyPort(), line, tunnel);
            // The 407 comes from the proxy in both modes, and no service body gets through.
            EXPECT_EQ(fetched.status, 407) << line << " tunnel " << tunnel;
            EXPECT_EQ(fetched.body.find("本地参考服务"), std::string::npos);
        }
    }
}

TEST_F(ForwardProxyTest, ForwardsOnlyToLoopback) {
    const Text line = ProxySignatureAt(kOrder, kSecret, TimestampText(true));
    // An address outside loopback and a public host name are both answered 403, in absolute form
    // and through a tunnel.
    EXPECT_EQ(FetchThrough("http://192.0.2.1/notice", ProxyPort(), line, false).status, 403);
    EXPECT_EQ(FetchThrough("http://example.com/", ProxyPort(), line, true).status, 403);
}

TEST_F(ForwardProxyTest, UnreachableServiceGives502) {
    const Text line = ProxySignatureAt(kOrder, kSecret, TimestampText(true));
    // Port 1 on loopback has no listener.
    EXPECT_EQ(FetchThrough("http://127.0.0.1:1/", ProxyPort(), line, false).status, 502);
}

TEST_F(ForwardProxyTest, ExtraOrdersAreAccepted) {
    // The services restart with ORDER2 signed by its own secret.
    services::ServiceConfig config;
    config.orders["ORDER2"] = "s2";
    StartWith(config);
    EXPECT_EQ(
        FetchThrough(NoticeUrl(), ProxyPort(), ProxySignatureAt("ORDER2", "s2", TimestampText(true)), false)
            .status,
        200);
}

}  // namespace
}  // namespace lanque
