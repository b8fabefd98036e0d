/*
 * Turns request options into an HttpRequest and sends it through SendRequest. Describe assembles
 * the URL, method, body, headers, cookies, proxy, credentials, time-outs and redirect policy,
 * writing the headers and cookies it used back into the reply. Request then copies into the reply
 * the answer's headers without the status line, its status and its cookies, and returns the body,
 * or empty bytes with status 0 when the answer is not ok. ComHttpRequest returns the description
 * without sending, and ComHttpClient turns any thrown std::exception into an empty result.
 */
#include "http/com_http_client.h"

#include <chrono>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "http/header_helpers.h"
#include "http/request.h"
#include "text/cutters.h"
#include "text/encodings.h"
#include "text/gbk.h"

namespace lanque {

namespace {

// Each phase of a request whose time-out argument is below 1.
constexpr std::chrono::seconds kDefaultPhase{15};
// The time-out argument that leaves the request object's own time-outs: 60 s to connect, 30 s to send and
// to receive.
constexpr int kObjectDefaults = -1;
constexpr std::chrono::seconds kObjectConnect{60};
constexpr std::chrono::seconds kObjectWait{30};

// Each missing header is appended after a CRLF, so empty input gives text starting with CRLF,
// whose empty first line RequestHeaders skips when splitting; Content-Type is added only for POST.
Text CompletedHeaders(Text headers, std::string_view url, Method method) {
    if (!GbkContains(headers, "Accept:", true))
        headers += "\r\nAccept: */*";
    if (!GbkContains(headers, "Referer:", true))
        headers += "\r\nReferer: " + Text(url);
    if (!GbkContains(headers, "Accept-Language:", true))
        headers += "\r\nAccept-Language: zh-cn";
    if (!GbkContains(headers, "User-Agent:", true))
        headers += "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    if (method == Method::Post && !GbkContains(headers, "Content-Type:", true)) {
        headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    return headers;
}

// A header as the request object sets it by name and value; a header without a name is not set.
void AddHeader(std::vector<Text>& headers, std::string_view name, std::string_view value) {
    if (!name.empty())
        headers.push_back(Text(name) + ": " + Text(value));
}

// The header lines after the status line.
Text HeadersWithoutStatusLine(const Text& headerBlock) {
    // Without a CRLF the block is only a status line, so no headers remain.
    std::size_t lineEnd = headerBlock.find("\r\n");
    return lineEnd == Text::npos ? Text() : headerBlock.substr(lineEnd + 2);
}

// The headers in the order the request object sets them: the proxy's Basic line, the cookies, then the
// caller's lines completed and normalised. Writes the in-and-out arguments as the call leaves them.
std::vector<Text> RequestHeaders(std::string_view url, const ComHttpOptions& options, ComHttpReply& reply) {
    Text extra = options.extraHeaders;
    if (options.completeHeaders)
        extra = CompletedHeaders(std::move(extra), url, options.method);
    if (options.normaliseHeaderNames)
        extra = NormaliseHeaderNames(extra);
    reply.extraHeaders = extra;

    std::vector<Text> headers;
    // Proxy credentials become a Basic header only when a proxy and a user are given and the
    // target is the proxy; Describe handles the server target.
    if (!options.proxy.empty() && !options.proxyUser.empty() &&
        options.credentialTarget == CredentialTarget::Proxy) {
        AddHeader(headers, "Proxy-Authorization",
                  "Basic " + Base64Encode(options.proxyUser + ":" + options.proxyPassword));
    }
    reply.sendCookies = options.sendCookies;
    // Any "Cookie:" inside the caller's cookie text is removed before one Cookie header is built,
    // and that header is sent even when the cookie text is empty.
    if (reply.sendCookies) {
        Text& cookies = *reply.sendCookies;
        if (!cookies.empty() && GbkContains(cookies, "Cookie:", true))
            cookies = GbkReplaceAll(cookies, "Cookie:", "", true);
        headers.push_back("Cookie: " + cookies);
    }
    // Text with no CRLF is one header split at its colon; empty text has no name and sets nothing.
    if (GbkFind(extra, kCrLf) == kNoPos) {
        AddHeader(headers, TextBeforeColon(extra), TextAfterColon(extra));
        return headers;
    }
    for (const Text& line : GbkSplit(extra, kCrLf)) {
        if (line.empty())
            continue;
        Text name = TextBeforeColon(line);
        Text value = TextAfterColon(line);
        // A "Connection: keep-alive" line is dropped rather than set.
        if (name == "Connection" && value == "keep-alive")
            continue;
        AddHeader(headers, name, value);
    }
    return headers;
}

RequestTimeouts Timeouts(int timeoutSeconds) {
    // -1 keeps the object's own limits: 30-second phases, 60 seconds to connect and 60 + 3 × 30 =
    // 150 seconds in all. Any other value below 1, such as 0, gives 15-second phases, while 20
    // gives 20-second phases.
    if (timeoutSeconds == kObjectDefaults) {
        RequestTimeouts timeouts = PhaseTimeouts(kObjectWait);
        timeouts.connect = kObjectConnect;
        timeouts.total = kObjectConnect + 3 * kObjectWait;
        return timeouts;
    }
    return PhaseTimeouts(timeoutSeconds < 1 ? kDefaultPhase : std::chrono::seconds(timeoutSeconds));
}

HttpRequest Describe(std::string_view url, const ComHttpOptions& options, ComHttpReply& sent) {
    HttpRequest request;
    request.url = Text(url);
    request.method = options.method;
    request.body = BodyUnlessBareGet(options.method, options.postText, options.postBytes);
    request.headers = RequestHeaders(url, options, sent);
    request.cookies = sent.sendCookies;
    request.cookieMerge = options.mergeCookies ? CookieMerge::KeepBlanks : CookieMerge::None;
    request.proxy = options.proxy;
    if (!options.proxy.empty() && !options.proxyUser.empty() &&
        options.credentialTarget == CredentialTarget::Server) {
        request.serverCredentials = BasicCredentials{options.proxyUser, options.proxyPassword};
    }
    request.timeouts = Timeouts(options.timeoutSeconds);
    request.certificates = CertificateCheck::IgnoreSite;
    request.redirects = options.noRedirect ? RedirectPolicy::Stop : RedirectPolicy::Follow;
    request.maxReplyBytes = options.maxReplyBytes;
    return request;
}

Bytes Request(std::string_view url, const ComHttpOptions& options, ComHttpReply& reply) {
    const HttpRequest request = Describe(url, options, reply);
    HttpReply answer = SendRequest(request);
    // Failures are not told apart: they leave the reply empty.
    bool ok = answer.ok();
    reply.returnedHeaders = ok ? HeadersWithoutStatusLine(answer.headerBlock) : Text();
    reply.statusCode = ok ? answer.status : 0;
    // Cookies are read from the returned headers, which are empty after a failure.
    reply.returnedCookies = ReturnedCookies(reply.returnedHeaders, request);
    return ok ? std::move(answer.body) : Bytes();
}

}  // namespace

HttpRequest ComHttpRequest(std::string_view url, const ComHttpOptions& options) {
    // The write-backs into the reply are discarded; only the description is returned.
    ComHttpReply sent;
    return Describe(url, options, sent);
}

Bytes ComHttpClient(std::string_view url, const ComHttpOptions& options, ComHttpReply& reply) {
    try {
        return Request(url, options, reply);
    } catch (const std::exception&) {
        return Bytes();
    }
}

Bytes ComHttpClient(std::string_view url, const ComHttpOptions& options) {
    ComHttpReply reply;
    return ComHttpClient(url, options, reply);
}

}  // namespace lanque
