// What the four request functions do alike and where they differ, as one table of cases by request
// function: the same arguments go to each, against the recording server, and each row says what each one
// sends and gives back. What only one of them does is tested in its own file.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/com_http_client.h"
#include "http/http_client.h"
#include "http/wininet_client.h"
#include "support/recording_server.h"

namespace lanque {
namespace {

using test::RecordedRequest;
using test::RecordingServer;
using test::ScriptedReply;

// One value per request function, in the same order as the PerEntry fields.
enum class Entry { HttpClient, ProxiedHttpClient, WinInetClient, ComHttpClient };
constexpr std::array kEntries = {Entry::HttpClient, Entry::ProxiedHttpClient, Entry::WinInetClient,
                                 Entry::ComHttpClient};

// One expectation per request function.
template <typename T>
struct PerEntry {
    T httpClient;
    T proxiedHttpClient;
    T winInetClient;
    T comHttpClient;

    // The ComHttpClient case falls through to the return after the switch, so every path returns a
    // field.
    const T& operator[](Entry entry) const {
        switch (entry) {
            case Entry::HttpClient:
                return httpClient;
            case Entry::ProxiedHttpClient:
                return proxiedHttpClient;
            case Entry::WinInetClient:
                return winInetClient;
            case Entry::ComHttpClient:
                break;
        }
        return comHttpClient;
    }
};

// Names a function in failure messages; a value outside the four gives an empty name.
const char* NameOf(Entry entry) {
    switch (entry) {
        case Entry::HttpClient:
            return "HttpClient";
        case Entry::ProxiedHttpClient:
            return "ProxiedHttpClient";
        case Entry::WinInetClient:
            return "WinInetClient";
        case Entry::ComHttpClient:
            return "ComHttpClient";
    }
    return "";
}

// The arguments all four take. An absent cookie text is HttpClient's empty one.
struct Call {
    Method method = Method::Get;
    Text postText;
    Bytes postBytes;
    std::optional<Text> cookies;
    Text extraHeaders;
    bool completeHeaders = true;
    bool noRedirect = false;
    bool mergeCookies = true;
    Text proxy;
    std::optional<int> timeoutSeconds;  // absent: each one's own default
    std::size_t maxReplyBytes = kDefaultMaxReplyBytes;
};

// The outputs all four give.
struct Outcome {
    Bytes result;  // HttpClient's text, the others' bytes
    Text returnedHeaders;
    Text returnedCookies;
};

// Copies the arguments every options type shares. The time-out is written only when the call gives
// one, so an absent value leaves each options type's own default. Cookies are set by the callers
// below, because the types differ.
template <typename Options>
Options CommonOptions(const Call& call) {
    Options options;
    options.method = call.method;
    options.postText = call.postText;
    options.postBytes = call.postBytes;
    options.extraHeaders = call.extraHeaders;
    options.completeHeaders = call.completeHeaders;
    options.noRedirect = call.noRedirect;
    options.mergeCookies = call.mergeCookies;
    options.proxy = call.proxy;
    if (call.timeoutSeconds)
        options.timeoutSeconds = *call.timeoutSeconds;
    options.maxReplyBytes = call.maxReplyBytes;
    return options;
}

// HttpClient's cookie text cannot be absent, so an absent one becomes the empty text.
HttpClientOptions HttpOptions(const Call& call) {
    HttpClientOptions options = CommonOptions<HttpClientOptions>(call);
    options.sendCookies = call.cookies.value_or("");
    return options;
}

// WinInetClient and ComHttpClient take the cookie text as optional and get it as it stands, so an
// absent text and an empty one can differ.
template <typename Options>
Options WithCookies(const Call& call) {
    Options options = CommonOptions<Options>(call);
    options.sendCookies = call.cookies;
    return options;
}

// Calls one function and gathers its result, returned headers and returned cookies. HttpClient's
// text result is stored as bytes, so all four compare alike.
Outcome Send(Entry entry, const std::string& url, const Call& call) {
    switch (entry) {
        case Entry::HttpClient:
        case Entry::ProxiedHttpClient: {
            HttpClientReply reply;
            Text text = entry == Entry::HttpClient ? HttpClient(url, HttpOptions(call), reply)
                                                   : ProxiedHttpClient(url, HttpOptions(call), reply);
            return {text, reply.returnedHeaders, reply.returnedCookies};
        }
        case Entry::WinInetClient: {
            WinInetReply reply;
            Bytes body = WinInetClient(url, WithCookies<WinInetOptions>(call), reply);
            return {body, reply.returnedHeaders, reply.returnedCookies};
        }
        case Entry::ComHttpClient: {
            ComHttpReply reply;
            Bytes body = ComHttpClient(url, WithCookies<ComHttpOptions>(call), reply);
            return {body, reply.returnedHeaders, reply.returnedCookies};
        }
    }
    // Reached only for a value outside the four; gives an empty outcome.
    return {};
}

// Builds the request a function would send without sending it, so its time-outs can be read
// without a server.
HttpRequest Describe(Entry entry, const std::string& url, const Call& call) {
    switch (entry) {
        case Entry::HttpClient:
            return HttpClientRequest(url, HttpOptions(call));
        case Entry::ProxiedHttpClient:
            return ProxiedHttpClientRequest(url, HttpOptions(call));
        case Entry::WinInetClient:
            return WinInetRequest(url, WithCookies<WinInetOptions>(call));
        case Entry::ComHttpClient:
            return ComHttpRequest(url, WithCookies<ComHttpOptions>(call));
    }
    return {};
}

using Lines = std::vector<std::string>;

// The default header lines of each function.
const std::string kAgent4 = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
// HttpClient and ProxiedHttpClient add these lines, in this order, for a GET that asks for
// complete headers.
const Lines kWinHttpDefaults = {
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)",
    "Accept: text/html, application/xhtml+xml, */*", "Accept-Encoding: gbk, GB2312", "Accept-Language: zh-cn",
    "Cache-Control: no-cache"};
const std::string kFormType = "Content-Type: application/x-www-form-urlencoded";

// Takes the first list by value and returns it with the second appended.
Lines Plus(Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// The WinHttp defaults with the form type before Cache-Control, as a POST sends them.
Lines WinHttpPostDefaults() {
    // All defaults but the last, then the form type, then Cache-Control, which gives agent,
    // Accept, Accept-Encoding, Accept-Language, form type, Cache-Control.
    Lines lines(kWinHttpDefaults.begin(), kWinHttpDefaults.end() - 1);
    lines.push_back(kFormType);
    lines.push_back(kWinHttpDefaults.back());
    return lines;
}

struct HeaderCase {
    const char* name;
    Call call;
    PerEntry<Lines> sent;  // the header lines after Host, without Content-Length
};

// The URL is needed because WinInetClient and ComHttpClient send it back as the Referer. Every
// case except the two default cases and the content-type case clears completeHeaders. What remains
// is the lines the case brings, plus WinInetClient's agent where the caller gives none.
std::vector<HeaderCase> HeaderCases(const std::string& url) {
    const Lines winInet = {kAgent4, "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn"};
    const Lines com = {"Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kAgent4};
    Call post;
    post.method = Method::Post;
    post.postText = "k=v";
    Call keepAlive;
    keepAlive.extraHeaders = "Connection: keep-alive\r\nX-A: 1";
    keepAlive.completeHeaders = false;
    Call agent;
    agent.extraHeaders = "user-agent: X";
    agent.completeHeaders = false;
    Call ownType = post;
    ownType.extraHeaders = "content-type: multipart/form-data; boundary=x";
    const std::string multipart = "Content-Type: multipart/form-data; boundary=x";
    Call cookies;
    cookies.cookies = "a=1; b=2";
    cookies.completeHeaders = false;
    Call cookieLine = cookies;
    cookieLine.cookies = "Cookie: a=1";
    Call emptyCookies = cookies;
    emptyCookies.cookies = "";
    Call noCookies = cookies;
    noCookies.cookies = std::nullopt;
    Call callersCookie = cookies;
    callersCookie.extraHeaders = "cookie: z=9";
    // Only WinInetClient passes a Connection line through. A caller's "user-agent" replaces the
    // default as "User-Agent". A caller's content type comes before the other defaults and takes
    // the place of the form type. ComHttpClient alone sends a bare "Cookie:" for empty cookies,
    // and two blanks after the colon for a whole cookie line. With a caller's cookie line,
    // HttpClient sends only that line, WinInetClient adds the given cookies after it and
    // ComHttpClient adds them before it.
    return {
        {"defaults of a GET", {}, {kWinHttpDefaults, kWinHttpDefaults, winInet, com}},
        {"defaults of a POST",
         post,
         {WinHttpPostDefaults(), WinHttpPostDefaults(), Plus(winInet, {kFormType}), Plus(com, {kFormType})}},
        {"a keep-alive line",
         keepAlive,
         {{"X-A: 1"}, {"X-A: 1"}, {kAgent4, "Connection: keep-alive", "X-A: 1"}, {"X-A: 1"}}},
        {"the caller's agent",
         agent,
         {{"User-Agent: X"}, {"User-Agent: X"}, {"User-Agent: X"}, {"User-Agent: X"}}},
        {"the caller's content type",
         ownType,
         {Plus({multipart}, kWinHttpDefaults),
          Plus({multipart}, kWinHttpDefaults),
          {kAgent4, multipart, "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn"},
          {multipart, "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kAgent4}}},
        {"cookies",
         cookies,
         {{"Cookie: a=1; b=2"}, {"Cookie: a=1; b=2"}, {kAgent4, "Cookie: a=1; b=2"}, {"Cookie: a=1; b=2"}}},
        {"a whole cookie line",
         cookieLine,
         {{"Cookie: a=1"}, {"Cookie: a=1"}, {kAgent4, "Cookie: a=1"}, {"Cookie:  a=1"}}},
        {"empty cookies", emptyCookies, {Lines{}, Lines{}, {kAgent4}, {"Cookie:"}}},
        {"no cookies", noCookies, {Lines{}, Lines{}, {kAgent4}, Lines{}}},
        {"the caller's cookie line and cookies",
         callersCookie,
         {{"Cookie: z=9"},
          {"Cookie: z=9"},
          {kAgent4, "Cookie: z=9", "Cookie: a=1; b=2"},
          {"Cookie: a=1; b=2", "Cookie: z=9"}}},
    };
}

// Host must come first for every function; the remaining lines are compared in order once Host and
// Content-Length are taken out.
TEST(RequestFunctions, HeaderLinesOnTheWire) {
    RecordingServer server;
    const std::string url = server.BaseUrl() + "/x";
    for (const HeaderCase& c : HeaderCases(url)) {
        for (Entry entry : kEntries) {
            Send(entry, url, c.call);
            RecordedRequest request = server.LastRequest();
            EXPECT_EQ(request.headerLines.at(0), "Host: " + server.HostPort());
            EXPECT_EQ(request.LinesWithout({"Host", "Content-Length"}), c.sent[entry])
                << c.name << ", " << NameOf(entry);
        }
    }
}

// The method is a plain int so that codes outside the Method values can be tried.
struct BodyCase {
    int method;
    Text postText;
    Bytes postBytes;
    std::string sentMethod;
    PerEntry<std::optional<std::string>> body;  // absent: no body, no Content-Length
};

TEST(RequestFunctions, MethodAndBody) {
    const std::string big(3000, 'r');
    // Non-empty postBytes win over postText. Code -1 with empty texts goes out as a GET with no
    // body and no Content-Length. A POST with empty texts still sends Content-Length and an empty
    // body.
    const BodyCase cases[] = {
        // a GET carries its body, except WinInetClient's; a code outside the methods is a GET
        {0, "a=1", "", "GET", {"a=1", "a=1", std::nullopt, "a=1"}},
        {0, "a=1", "bytes", "GET", {"bytes", "bytes", std::nullopt, "bytes"}},
        {9, "a=1", "", "GET", {"a=1", "a=1", std::nullopt, "a=1"}},
        {-1, "", "", "GET", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {1, "a=1", "", "POST", {"a=1", "a=1", "a=1", "a=1"}},
        {1, "a=1", "b", "POST", {"b", "b", "b", "b"}},
        {1, "", "", "POST", {"", "", "", ""}},
        {5, "d", "", "DELETE", {"d", "d", "d", "d"}},
        {3, "", big, "PUT", {big, big, big, big}},
    };
    RecordingServer server;
    for (const BodyCase& c : cases) {
        for (Entry entry : kEntries) {
            Call call;
            call.method = static_cast<Method>(c.method);
            call.postText = c.postText;
            call.postBytes = c.postBytes;
            Send(entry, server.BaseUrl() + "/m", call);
            RecordedRequest request = server.LastRequest();
            const std::optional<std::string>& body = c.body[entry];
            // Tags every failure in the rest of the loop body with the method code, the post text
            // and the function.
            SCOPED_TRACE(std::to_string(c.method) + " " + c.postText + ", " + NameOf(entry));
            EXPECT_EQ(request.method, c.sentMethod);
            EXPECT_EQ(request.HasHeader("Content-Length"), body.has_value());
            EXPECT_EQ(request.body, body.value_or(""));
            // a body goes out at once, with no "Expect: 100-continue" round trip, and only a POST is
            // given the form type
            EXPECT_FALSE(request.HasHeader("Expect"));
            EXPECT_EQ(request.HasHeader("Content-Type"), c.sentMethod == "POST");
        }
    }
}

TEST(RequestFunctions, RedirectFollowedOrReturned) {
    for (bool noRedirect : {true, false}) {
        for (Entry entry : kEntries) {
            SCOPED_TRACE(std::string(noRedirect ? "not followed, " : "followed, ") + NameOf(entry));
            RecordingServer server;
            // The redirect sets a cookie. When it is not followed, the 302's body "moved", its
            // Location line and its cookie come back after one request. When it is followed, a
            // second request lands, and the returned cookies are empty because the final reply
            // sets none.
            ScriptedReply redirect = ScriptedReply::Redirect(302, "/next");
            redirect.headers.emplace_back("Set-Cookie: r=1; path=/");
            server.Queue(redirect);
            server.Queue(ScriptedReply::Ok("landed"));
            Call call;
            call.noRedirect = noRedirect;
            Outcome outcome = Send(entry, server.BaseUrl() + "/start", call);
            EXPECT_EQ(outcome.result, noRedirect ? "moved" : "landed");
            EXPECT_EQ(outcome.returnedHeaders.find("Location: /next\r\n") != Text::npos, noRedirect);
            EXPECT_EQ(outcome.returnedCookies, noRedirect ? "r=1" : "");
            EXPECT_EQ(server.RequestCount(), noRedirect ? 1u : 2u);
        }
    }
}

// The sent cookies, whether to merge them, and the returned cookies each function should give.
struct CookieCase {
    std::optional<Text> sent;
    bool merge;
    PerEntry<Text> returned;
};

TEST(RequestFunctions, RepliedCookiesMergeWithTheSentOnes) {
    // Merged: the reply's cookies come first, a sent cookie the reply set or deleted is left out, and so
    // is the deleted one.
    const Text unmerged = "sid=9; a=deleted";
    // Only HttpClient takes the blank out of "x y" when merging, and "a=1" is dropped because the
    // reply deletes a. Unmerged, or with nothing sent, all four return the reply's cookies as they
    // are, the deleted one included.
    const CookieCase cases[] = {
        {Text("a=1; k=x y"), true, {"sid=9; k=xy", "sid=9; k=x y", "sid=9; k=x y", "sid=9; k=x y"}},
        {Text("a=1; k=x y"), false, {unmerged, unmerged, unmerged, unmerged}},
        {std::nullopt, true, {unmerged, unmerged, unmerged, unmerged}},
    };
    RecordingServer server;
    ScriptedReply reply = ScriptedReply::Ok("x");
    reply.headers = {"Set-Cookie: sid=9; path=/", "Set-Cookie: a=deleted; path=/"};
    // The handler answers every request with the same two cookies, so each case and each function
    // sees the same reply.
    server.SetHandler([reply](const RecordedRequest&) { return reply; });
    for (const CookieCase& c : cases) {
        for (Entry entry : kEntries) {
            Call call;
            call.cookies = c.sent;
            call.mergeCookies = c.merge;
            Outcome outcome = Send(entry, server.BaseUrl() + "/", call);
            EXPECT_EQ(outcome.returnedCookies, c.returned[entry])
                << c.sent.value_or("(absent)") << (c.merge ? "" : ", not merged") << ", " << NameOf(entry);
        }
    }
}

// Through a proxy, a plain http address is sent whole as the target. The caller's
// Proxy-Authorization line reaches the proxy unchanged, and no Proxy-Connection line is added.
TEST(RequestFunctions, PlainAddressThroughAProxyIsSentInAbsoluteForm) {
    RecordingServer proxy;
    // WinInetClient lower-cases the host it connects to.
    const PerEntry<std::string> targets = {"http://Site.invalid/P?q=1", "http://Site.invalid/P?q=1",
                                           "http://site.invalid/P?q=1", "http://Site.invalid/P?q=1"};
    for (Entry entry : kEntries) {
        Call call;
        call.proxy = proxy.HostPort();
        call.extraHeaders = "Proxy-Authorization:sign=ABC";
        Send(entry, "http://Site.invalid/P?q=1", call);
        RecordedRequest request = proxy.LastRequest();
        EXPECT_EQ(request.target, targets[entry]) << NameOf(entry);
        EXPECT_EQ(request.Header("Proxy-Authorization"), "sign=ABC") << NameOf(entry);
        EXPECT_FALSE(request.HasHeader("Proxy-Connection")) << NameOf(entry);
    }
}

TEST(RequestFunctions, HttpsAddressIsTunnelledWithTheProxyLineOnTheConnect) {
    // The tunnel's certificate is self-signed: HttpClient, which checks it, sends nothing through it.
    const PerEntry<Bytes> results = {"", "tunnelled", "tunnelled", "tunnelled"};
    // An https address first sends a CONNECT for host:port carrying the caller's
    // Proxy-Authorization line. The request inside the tunnel uses TLS, has the path as its target
    // and the Host with its port, and carries the same line again.
    for (Entry entry : kEntries) {
        SCOPED_TRACE(NameOf(entry));
        RecordingServer proxy;  // a proxy of its own: a kept tunnel would carry the next entry's request
        proxy.Queue(ScriptedReply::Ok("tunnelled"));
        Call call;
        call.proxy = proxy.HostPort();
        call.extraHeaders = "Proxy-Authorization:sign=ABC";
        EXPECT_EQ(Send(entry, "https://site.invalid:8443/t", call).result, results[entry]);
        std::vector<RecordedRequest> requests = proxy.Requests();
        // HttpClient stops after the CONNECT, so its proxy records one request; the others record
        // two.
        ASSERT_EQ(requests.size(), results[entry].empty() ? 1u : 2u);
        EXPECT_EQ(requests[0].method, "CONNECT");
        EXPECT_EQ(requests[0].target, "site.invalid:8443");
        EXPECT_EQ(requests[0].Header("Proxy-Authorization"), "sign=ABC");
        if (requests.size() == 2) {
            EXPECT_TRUE(requests[1].tunnelled);
            EXPECT_TRUE(requests[1].tls);
            EXPECT_EQ(requests[1].target, "/t");
            EXPECT_EQ(requests[1].Header("Host"), "site.invalid:8443");
            EXPECT_EQ(requests[1].Header("Proxy-Authorization"), "sign=ABC");
        }
    }
}

TEST(RequestFunctions, EachKeepsItsConnectionForTheNextRequest) {
    // Three calls with a keep-alive line each reuse one connection, whether or not the function
    // passes that line on.
    for (Entry entry : kEntries) {
        RecordingServer server;
        Call call;
        call.extraHeaders = "Connection: keep-alive";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Send(entry, server.BaseUrl() + "/", call).result, "ok") << NameOf(entry);
        EXPECT_EQ(server.ConnectionCount(), 1u) << NameOf(entry);
    }
}

TEST(RequestFunctions, SelfSignedCertificateIsRefusedOnlyByHttpClient) {
    RecordingServer server(true);
    server.SetHandler([](const RecordedRequest&) { return ScriptedReply::Ok("secret page"); });
    const PerEntry<Bytes> results = {"", "secret page", "secret page", "secret page"};
    for (Entry entry : kEntries)
        EXPECT_EQ(Send(entry, server.BaseUrl() + "/", {}).result, results[entry]) << NameOf(entry);
}

// A scripted failure and the reply cap it is sent with; the default cap applies unless a case
// gives one.
struct FaultCase {
    const char* name;
    ScriptedReply reply;
    std::size_t maxReplyBytes = kDefaultMaxReplyBytes;
};

TEST(RequestFunctions, FailuresGiveAnEmptyResult) {
    ScriptedReply silent;
    silent.closeWithoutReply = true;
    ScriptedReply slow = ScriptedReply::Ok("late");
    slow.delayMs = 4000;
    ScriptedReply cut = ScriptedReply::Ok(std::string(4000, 'a'));
    cut.closeMidBody = true;
    ScriptedReply big = ScriptedReply::Ok(std::string(101, 'b'));
    ScriptedReply bigChunked = big;
    bigChunked.chunked = true;
    const FaultCase cases[] = {
        {"no reply", silent},
        {"a reply slower than the time-out", slow},
        {"a body that breaks off", cut},
        {"a body past the cap", big, 100},
        {"a chunked body past the cap", bigChunked, 100},
    };
    // The cookies of a failed request: the sent ones where the function merges them on any outcome.
    const PerEntry<Text> cookies = {"", "", "a=1", "a=1"};
    RecordingServer server;
    // Each failure is queued once per function. The slow reply takes 4 s against a one-second
    // time-out, and the capped bodies are 101 bytes against a cap of 100.
    for (const FaultCase& c : cases) {
        for (Entry entry : kEntries) {
            server.Queue(c.reply);
            Call call;
            call.cookies = "a=1";
            call.timeoutSeconds = 1;
            call.maxReplyBytes = c.maxReplyBytes;
            Outcome outcome = Send(entry, server.BaseUrl() + "/", call);
            EXPECT_EQ(outcome.result, "") << c.name << ", " << NameOf(entry);
            EXPECT_EQ(outcome.returnedCookies, cookies[entry]) << c.name << ", " << NameOf(entry);
        }
    }
    int closedPort;
    {
        // The server is destroyed at the end of the block, so nothing listens on its port when the
        // functions connect there.
        RecordingServer gone;
        closedPort = gone.Port();
    }
    for (Entry entry : kEntries)
        EXPECT_EQ(Send(entry, "http://127.0.0.1:" + std::to_string(closedPort) + "/", {}).result, "")
            << NameOf(entry);

    // a body exactly at the cap is whole
    ScriptedReply fits = ScriptedReply::Ok(std::string(100, 'c'));
    // A chunked body of exactly 100 bytes under a cap of 100 comes back whole from every function,
    // so only a body past the cap fails.
    fits.chunked = true;
    for (Entry entry : kEntries) {
        server.Queue(fits);
        Call call;
        call.maxReplyBytes = 100;
        EXPECT_EQ(Send(entry, server.BaseUrl() + "/", call).result, std::string(100, 'c')) << NameOf(entry);
    }
}

struct TimeoutCase {
    std::optional<int> seconds;
    PerEntry<long> phaseMs;  // to connect; every other phase as long, rounded up to whole seconds
};

TEST(RequestFunctions, TimeoutArgumentGivesEachPhase) {
    // When absent, HttpClient and ProxiedHttpClient connect within 30 s, WinInetClient within 60 s
    // and ComHttpClient within 15 s. With 0 or -5, the defaults stay except for WinInetClient,
    // which takes one second. A positive value counts in seconds for all four: 60 gives 60000 ms
    // to connect, an idle limit of 60 s and a total of 240000 ms.
    const TimeoutCase cases[] = {
        {std::nullopt, {30000, 30000, 60000, 15000}},
        {0, {30000, 30000, 1000, 15000}},
        {-5, {30000, 30000, 1000, 15000}},
        {1, {1000, 1000, 1000, 1000}},
        {60, {60000, 60000, 60000, 60000}},
    };
    for (const TimeoutCase& c : cases) {
        for (Entry entry : kEntries) {
            Call call;
            call.timeoutSeconds = c.seconds;
            RequestTimeouts timeouts = Describe(entry, "http://h/", call).timeouts;
            long phase = c.phaseMs[entry];
            SCOPED_TRACE(std::to_string(c.seconds.value_or(999)) + ", " + NameOf(entry));
            // Connect is in milliseconds and idle in seconds, so idle is the phase divided by
            // 1000. The total is four phases as long as the connect one.
            EXPECT_EQ(timeouts.connect.count(), phase);
            EXPECT_EQ(timeouts.idle.count(), phase / 1000);
            EXPECT_EQ(timeouts.total.count(), 4 * phase);
        }
    }
    // -1 leaves the request object's own: 60 s to connect, 30 s for each other phase
    Call objectDefaults;
    objectDefaults.timeoutSeconds = -1;
    // The total is 60000 ms to connect plus three phases of 30000 ms, which makes 150000 ms.
    RequestTimeouts timeouts = Describe(Entry::ComHttpClient, "http://h/", objectDefaults).timeouts;
    EXPECT_EQ(timeouts.connect.count(), 60000);
    EXPECT_EQ(timeouts.idle.count(), 30);
    EXPECT_EQ(timeouts.total.count(), 150000);
}

}  // namespace
}  // namespace lanque
