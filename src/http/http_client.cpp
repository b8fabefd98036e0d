/*
 * Turns the request options into one HttpRequest, sends it through SendRequest and fills the
 * out-arguments from the answer. Describe cracks and rebuilds the address, builds the header text
 * with HttpClientHeaderText, and picks the certificate check and cookie merge from the Variant.
 * Request sends it and maps a failed step to a numbered message through MessageOf, and Guarded
 * turns any std::exception into the send-failed message. The Direct and Proxied public functions
 * differ only in the Variant they pass. No state is kept between calls: everything lives in the
 * options and the reply passed in.
 */
#include "http/http_client.h"

#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "http/header_helpers.h"
#include "http/reply_charset.h"
#include "http/request.h"
#include "text/gbk.h"

namespace lanque {

namespace {

constexpr const char* kUserAgentLine =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n";

// Each phase of a request whose time-out argument is below 1.
constexpr std::chrono::seconds kDefaultPhase{30};

// These become statusText on failure, and the leading number names the step that failed. MessageOf
// chooses among them for each RequestError.
constexpr const char* kBadUrl = "701 解析URL地址失败!";
constexpr const char* kNoSession = "702 创建WinHttp会话失败!";
constexpr const char* kBadTimeouts = "705 设置超时时间失败!";
constexpr const char* kBadCredentials = "707 设置代理凭证失败!";
constexpr const char* kBadRedirect = "709 重定向设置失败!";
constexpr const char* kBadHeaders = "710 设置协议头失败!";
constexpr const char* kSendFailed = "711 发送请求失败!";
constexpr const char* kNoReply = "712 服务器未响应!";
constexpr const char* kReadFailed = "713 读取数据失败!";
// The one message without a number; MessageOf gives it when the certificate option is refused.
constexpr const char* kCertificateOff = "忽略错误/证书错误  失败！";

// Which of the two request functions a request is for.
enum class Variant { Direct, Proxied };

// The parts of an address that the request is built from.
struct CrackedUrl {
    bool secure = false;
    Text hostPort;  // host, and ":port" when the address names one
    Text object;    // path and query; "/" when the address has no path
};

bool CrackUrl(std::string_view url, CrackedUrl& cracked) {
    std::size_t schemeLength;
    if (url.size() > 7 && AsciiEqualsIgnoreCase(url.substr(0, 7), "http://")) {
        schemeLength = 7;
    } else if (url.size() > 8 && AsciiEqualsIgnoreCase(url.substr(0, 8), "https://")) {
        schemeLength = 8;
        cracked.secure = true;
    } else {
        return false;
    }
    std::string_view rest = url.substr(schemeLength);
    std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);  // user info is not sent
    if (authority.empty() || authority.front() == ':')
        return false;
    // The last ':' counts as a port separator only when it comes after any ']', so the colons
    // inside a bracketed host such as "[::1]" are not read as a port, while "[::1]:80" has port
    // "80".
    std::size_t bracket = authority.rfind(']');
    std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string_view::npos || TextToInt(port) < 1 ||
            TextToInt(port) > 65535) {
            return false;
        }
    }
    cracked.hostPort = Text(authority);
    cracked.object = "/";
    if (authorityEnd != std::string_view::npos && rest[authorityEnd] == '/') {
        std::string_view object = rest.substr(authorityEnd);
        cracked.object = Text(object.substr(0, object.find('#')));
    }
    return true;
}

// The numbered message of the step a failed request stopped at.
const char* MessageOf(RequestError error) {
    // Several errors share one message: ProxyRefused reads as the session message and TooLarge as
    // the read message. None, NoHeaderBlock, BodyRefused and NotSent fall through to the
    // send-failed message after the switch.
    switch (error) {
        case RequestError::BadAddress:
            return kBadUrl;
        case RequestError::NoSession:
        case RequestError::ProxyRefused:
            return kNoSession;
        case RequestError::LimitsRefused:
            return kBadTimeouts;
        case RequestError::CredentialsRefused:
            return kBadCredentials;
        case RequestError::CertificateOptionRefused:
            return kCertificateOff;
        case RequestError::RedirectOptionRefused:
            return kBadRedirect;
        case RequestError::HeadersRefused:
            return kBadHeaders;
        case RequestError::NoReply:
            return kNoReply;
        case RequestError::BodyBrokeOff:
        case RequestError::TooLarge:
            return kReadFailed;
        case RequestError::None:
        case RequestError::NoHeaderBlock:
        case RequestError::BodyRefused:
        case RequestError::NotSent:
            break;
    }
    return kSendFailed;
}

// The status line from its tenth character: 'HTTP/1.1 200 OK' gives '200 OK'.
Text StatusTextOf(const Text& headerBlock) {
    std::string_view line = std::string_view(headerBlock).substr(0, headerBlock.find("\r\n"));
    return line.size() > 9 ? Text(line.substr(9)) : Text();
}

// Header outputs: the header block, the cookies given, and the last "Location: " line.
void ReadHeaderOutputs(const Text& headerBlock, Text cookies, HttpClientReply& reply) {
    // The "Location: " match ignores ASCII case but needs exactly one space after the colon. Each
    // match overwrites the previous one, so the last such line wins, and location keeps its old
    // value when no line matches.
    reply.returnedHeaders = headerBlock;
    reply.returnedCookies = std::move(cookies);
    for (const Text& line : GbkSplit(headerBlock, kCrLf)) {
        if (line.size() >= 10 && AsciiEqualsIgnoreCase(std::string_view(line).substr(0, 10), "Location: ")) {
            reply.location = line.substr(10);
        }
    }
}

HttpRequest Describe(std::string_view url, const HttpClientOptions& options, Variant variant) {
    HttpRequest request;
    CrackedUrl cracked;
    if (CrackUrl(url, cracked))
        request.url = (cracked.secure ? "https://" : "http://") + cracked.hostPort + cracked.object;
    request.method = options.method;
    request.body = BodyUnlessBareGet(options.method, options.postText, options.postBytes);
    request.headers = HeaderLines(HttpClientHeaderText(options));
    if (!options.sendCookies.empty())
        request.cookies = options.sendCookies;
    if (options.mergeCookies)
        request.cookieMerge = variant == Variant::Proxied ? CookieMerge::KeepBlanks : CookieMerge::Compact;
    request.proxy = options.proxy;
    // Credentials are set only when both parts are non-empty, so a user name alone sends nothing.
    if (!options.userName.empty() && !options.password.empty())
        request.serverCredentials = BasicCredentials{options.userName, options.password};
    if (!options.proxyUser.empty() && !options.proxyPassword.empty())
        request.proxyCredentials = BasicCredentials{options.proxyUser, options.proxyPassword};
    // The same duration applies to every phase. A timeoutSeconds of 5 gives 5 s for each phase,
    // while 0 or -3 gives kDefaultPhase.
    request.timeouts = PhaseTimeouts(options.timeoutSeconds > 0 ? std::chrono::seconds(options.timeoutSeconds)
                                                                : kDefaultPhase);
    request.certificates =
        variant == Variant::Proxied ? CertificateCheck::IgnoreSiteAndProxy : CertificateCheck::Verify;
    request.redirects = options.noRedirect ? RedirectPolicy::Stop : RedirectPolicy::Follow;
    request.maxReplyBytes = options.maxReplyBytes;
    return request;
}

// When no header block came back (NoHeaderBlock), the result is empty text and the reply is
// untouched, so even statusText keeps its old value. On any other failure, whatever header block
// and body did arrive are stored and statusText takes the numbered message. On success, the
// cookies are those ReturnedCookies derives from the header block and the request, and the text
// returned is ReplyText of the stored bytes.
Text Request(std::string_view url, const HttpClientOptions& options, HttpClientReply& reply,
             Variant variant) {
    const HttpRequest request = Describe(url, options, variant);
    HttpReply answer = SendRequest(request);
    if (answer.error == RequestError::NoHeaderBlock)
        return Text();
    if (!answer.ok()) {
        // The body broke off: keep what arrived, but never pass a cut-off page as the answer.
        if (!answer.headerBlock.empty()) {
            // On this path the cookies are only those the reply sets; the sent ones are not merged
            // in.
            ReadHeaderOutputs(answer.headerBlock, CollectSetCookies(answer.headerBlock), reply);
            reply.replyBytes = std::move(answer.body);
        }
        reply.statusText = MessageOf(answer.error);
        return Text();
    }
    ReadHeaderOutputs(answer.headerBlock, ReturnedCookies(answer.headerBlock, request), reply);
    reply.statusText = StatusTextOf(answer.headerBlock);
    reply.replyBytes = std::move(answer.body);
    return ReplyText(reply.replyBytes);
}

// Only std::exception is caught. Outputs written to reply before a throw stay there, and
// statusText is overwritten with the send-failed message.
Text Guarded(std::string_view url, const HttpClientOptions& options, HttpClientReply& reply,
             Variant variant) {
    try {
        return Request(url, options, reply, variant);
    } catch (const std::exception&) {
        reply.statusText = kSendFailed;
        return Text();
    }
}

}  // namespace

// The steps run in this order: the extra headers get a trailing CRLF, missing default lines are
// appended, names are normalised, a keep-alive Connection line is removed, and then the cookie
// line is added. Because normalising comes after completion, the completed lines are rewritten
// too.
Text HttpClientHeaderText(const HttpClientOptions& options) {
    Text text = options.extraHeaders.empty() ? Text() : options.extraHeaders + "\r\n";
    if (options.completeHeaders) {
        // Appends the line only when search occurs nowhere in the text so far. A header the caller
        // gave, or one appended earlier, is therefore never doubled.
        auto complete = [&text](std::string_view search, std::string_view line) {
            if (GbkFind(text, search, 0, true) == kNoPos)
                text += line;
        };
        complete("User-Agent: ", kUserAgentLine);
        complete("Accept: ", "Accept: text/html, application/xhtml+xml, */*\r\n");
        complete("Accept-Encoding: ", "Accept-Encoding: gbk, GB2312\r\n");
        complete("Accept-Language: ", "Accept-Language: zh-cn\r\n");
        // The form Content-Type is added only for POST. Its search string has no space after the
        // colon, so a caller's "Content-Type:x" also counts as present.
        if (options.method == Method::Post)
            complete("Content-Type:", "Content-Type: application/x-www-form-urlencoded\r\n");
        complete("Cache-Control: ", "Cache-Control: no-cache\r\n");
    }
    if (options.normaliseHeaderNames)
        text = NormaliseHeaderNames(text);
    // Removal happens only when HeaderValue returns exactly "keep-alive", and then only the exact
    // bytes "Connection: keep-alive\r\n" are removed. The GbkFind test skips the HeaderValue call
    // when the word is absent.
    if (GbkFind(text, "Connection") != kNoPos && HeaderValue(text, "Connection") == "keep-alive") {
        text = GbkReplaceAll(text, "Connection: keep-alive\r\n", "");
    }
    const Text& cookies = options.sendCookies;
    // A "Cookie:" line already in the text wins, and sendCookies is then not added. If sendCookies
    // already holds "Cookie:", it goes in as written; otherwise it gets the prefix. Example: "a=1;
    // b=2" appends "\r\nCookie: a=1; b=2\r\n".
    if (GbkFind(text, "Cookie:", 0, true) == kNoPos && !cookies.empty()) {
        text += GbkFind(cookies, "Cookie:", 0, true) != kNoPos ? "\r\n" + cookies + "\r\n"
                                                               : "\r\nCookie: " + cookies + "\r\n";
    }
    return text;
}

HttpRequest HttpClientRequest(std::string_view url, const HttpClientOptions& options) {
    return Describe(url, options, Variant::Direct);
}

HttpRequest ProxiedHttpClientRequest(std::string_view url, const HttpClientOptions& options) {
    return Describe(url, options, Variant::Proxied);
}

Text HttpClient(std::string_view url, const HttpClientOptions& options, HttpClientReply& reply) {
    return Guarded(url, options, reply, Variant::Direct);
}

// This overload uses a local reply that is discarded on return, so only the returned text reaches
// the caller.
Text HttpClient(std::string_view url, const HttpClientOptions& options) {
    HttpClientReply reply;
    return Guarded(url, options, reply, Variant::Direct);
}

Text ProxiedHttpClient(std::string_view url, const HttpClientOptions& options, HttpClientReply& reply) {
    return Guarded(url, options, reply, Variant::Proxied);
}

Text ProxiedHttpClient(std::string_view url, const HttpClientOptions& options) {
    HttpClientReply reply;
    return Guarded(url, options, reply, Variant::Proxied);
}

}  // namespace lanque
