#include "http/wininet_client.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "http/header_helpers.h"
#include "http/request.h"
#include "text/cutters.h"
#include "text/gbk.h"

namespace lanque {

namespace {

constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
// The platform reads the reply's header block into a buffer of this many bytes (its terminating zero
// included); a longer block is not read at all.
constexpr std::size_t kHeaderBufferBytes = 5000;

Text CompletedHeaders(Text headers, std::string_view url, Method method) {
    if (headers.empty())
        headers = "Accept: */*";
    if (!GbkContains(headers, "Accept:", true))
        headers += "\r\nAccept: */*";
    if (!GbkContains(headers, "Referer:", true))
        headers += "\r\nReferer: " + Text(url);
    if (!GbkContains(headers, "Accept-Language:", true))
        headers += "\r\nAccept-Language: zh-cn";
    if (method == Method::Post && !GbkContains(headers, "Content-Type:", true)) {
        headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    return headers;
}

// The header text sent: the caller's lines (names normalised when asked), completed, then the cookies.
Text HeaderText(Text headers, std::string_view url, const WinInetOptions& options) {
    if (options.completeHeaders)
        headers = CompletedHeaders(std::move(headers), url, options.method);
    if (options.sendCookies && !options.sendCookies->empty()) {
        const Text& cookies = *options.sendCookies;
        headers += (GbkFind(cookies, "Cookie:") == kNoPos ? "\r\nCookie: " : "\r\n") + cookies;
    }
    return headers;
}

// The request, and the header text and body it sends as the in-and-out arguments receive them.
HttpRequest Describe(std::string_view url, const WinInetOptions& options, WinInetReply* sent) {
    HttpRequest request;
    bool secure = IsSecureAddress(url);
    request.url =
        (secure ? "https://" : "http://") + UrlHost(url) + ":" + std::to_string(UrlPort(url)) + UrlPath(url);
    request.method = options.method;
    if (MethodName(options.method) != "GET")
        request.body = options.postBytes.empty() ? options.postText : options.postBytes;
    Text callersLines =
        options.normaliseHeaderNames ? NormaliseHeaderNames(options.extraHeaders) : options.extraHeaders;
    // The agent comes from the caller's own lines, before the defaults are added.
    request.userAgent = WinInetUserAgent(callersLines);
    Text headerText = HeaderText(std::move(callersLines), url, options);
    request.headers = HeaderLines(headerText);
    request.cookies = options.sendCookies;
    request.cookieMerge = options.mergeCookies ? CookieMerge::KeepBlanks : CookieMerge::None;
    request.proxy = options.proxy;
    request.timeouts = PhaseTimeouts(std::chrono::seconds(std::max(options.timeoutSeconds, 1)));
    request.certificates = CertificateCheck::IgnoreSite;
    request.redirects = options.noRedirect ? RedirectPolicy::Stop : RedirectPolicy::Follow;
    request.maxReplyBytes = options.maxReplyBytes;
    if (sent) {
        sent->extraHeaders = std::move(headerText);
        if (request.body)
            sent->postBytes = *request.body;
    }
    return request;
}

Bytes Request(std::string_view url, const WinInetOptions& options, WinInetReply& reply) {
    const HttpRequest request = Describe(url, options, &reply);
    HttpReply answer = SendRequest(request);
    if (IsRefusedOption(answer.error))
        return Bytes();  // nothing went out: the outputs keep what they held
    reply.returnedHeaders.clear();
    if (answer.headerBlock.size() < kHeaderBufferBytes)
        reply.returnedHeaders = answer.headerBlock;
    reply.returnedCookies = ReturnedCookies(reply.returnedHeaders, request);
    // A body that broke off, or passed the size cap, is no answer: the callers see empty bytes as failure.
    bool answered = answer.ok() || answer.error == RequestError::NoHeaderBlock;
    return answered ? std::move(answer.body) : Bytes();
}

}  // namespace

Text WinInetUserAgent(std::string_view headerText) {
    if (!GbkContains(headerText, "User-Agent:", true))
        return kDefaultAgent;
    Text agent = Trim(TextBetween(Text(headerText) + "\r\n", "User-Agent:", "\r\n"));
    return agent.empty() ? TextAfterColon(headerText) : agent;
}

HttpRequest WinInetRequest(std::string_view url, const WinInetOptions& options) {
    return Describe(url, options, nullptr);
}

Bytes WinInetClient(std::string_view url, const WinInetOptions& options, WinInetReply& reply) {
    try {
        return Request(url, options, reply);
    } catch (const std::exception&) {
        return Bytes();
    }
}

Bytes WinInetClient(std::string_view url, const WinInetOptions& options) {
    WinInetReply reply;
    return WinInetClient(url, options, reply);
}

}  // namespace lanque
