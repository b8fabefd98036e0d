#include "http/request.h"

#include <string>

#include "http/curl_handle.h"
#include "text/cutters.h"
#include "text/gbk.h"

namespace lanque {

namespace {

constexpr long kMaxRedirects = 10;

// What the transfer itself brought back, before it is judged.
struct Transfer {
    CURLcode code = CURLE_OK;
    bool headerBlockComplete = false;  // the last reply's header block arrived in full
    bool tooLarge = false;             // the header block or the body passed the size cap
    Text headerBlock;                  // the last reply's raw header block as far as it arrived
    Bytes body;                        // the last reply's body as far as it arrived
    long status = 0;
    bool connected = false;  // a connection was made and the request was ready to go
};

struct CallbackState {
    Transfer* transfer;
    std::size_t maxReplyBytes;
};

// The callbacks run inside libcurl, so nothing may leave them as an exception: a failed append ends
// the transfer as a refused write does.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) noexcept {
    auto* state = static_cast<CallbackState*>(user);
    std::string_view line(data, size * count);
    Transfer& transfer = *state->transfer;
    try {
        if (line.rfind("HTTP/", 0) == 0) {
            // A new reply starts (after a 1xx or a followed redirect): the outputs describe the last one.
            transfer.headerBlock.clear();
            transfer.body.clear();
            transfer.headerBlockComplete = false;
        }
        if (transfer.headerBlock.size() + line.size() > state->maxReplyBytes)
            return 0;
        transfer.headerBlock.append(line);
    } catch (...) {
        return 0;
    }
    if (line == "\r\n" || line == "\n")
        transfer.headerBlockComplete = true;
    return line.size();
}

size_t OnBodyBytes(char* data, size_t size, size_t count, void* user) noexcept {
    auto* state = static_cast<CallbackState*>(user);
    size_t length = size * count;
    Transfer& transfer = *state->transfer;
    if (transfer.body.size() + length > state->maxReplyBytes) {
        transfer.tooLarge = true;
        return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    try {
        transfer.body.append(data, length);
    } catch (...) {
        return 0;
    }
    return length;
}

bool Ok(CURLcode code) {
    return code == CURLE_OK;
}

// Installs the callbacks and bounds on the prepared handle, performs the request and collects the reply.
// Proxy CONNECT replies are not part of the header block.
Transfer Perform(CURL* curl, const HttpRequest& request) {
    Transfer transfer;
    CallbackState state{&transfer, request.maxReplyBytes};
    const RequestTimeouts& timeouts = request.timeouts;
    bool ready =
        Ok(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L)) &&
        Ok(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https")) &&
        Ok(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https")) &&
        Ok(curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects)) &&
        Ok(curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L)) &&
        Ok(curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)) &&
        Ok(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()))) &&
        Ok(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L)) &&
        Ok(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.idle.count()))) &&
        Ok(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.total.count()))) &&
        Ok(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                            static_cast<curl_off_t>(request.maxReplyBytes))) &&
        Ok(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeaderLine)) &&
        Ok(curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state)) &&
        Ok(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBodyBytes)) &&
        Ok(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state));
    if (!ready) {
        transfer.code = CURLE_FAILED_INIT;
        return transfer;
    }
    transfer.code = curl_easy_perform(curl);
    if (transfer.code == CURLE_FILESIZE_EXCEEDED)
        transfer.tooLarge = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.status);
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    transfer.connected = pretransfer > 0 || transfer.headerBlockComplete;
    return transfer;
}

RequestError ErrorOf(const Transfer& transfer) {
    if (transfer.code == CURLE_FAILED_INIT)
        return RequestError::LimitsRefused;
    if (transfer.code == CURLE_URL_MALFORMAT)
        return RequestError::BadAddress;
    if (transfer.tooLarge)
        return RequestError::TooLarge;
    if (transfer.code == CURLE_OK)
        return transfer.headerBlockComplete ? RequestError::None : RequestError::NoHeaderBlock;
    if (transfer.headerBlockComplete)
        return RequestError::BodyBrokeOff;
    if (!transfer.connected)
        return RequestError::NotSent;
    switch (transfer.code) {
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_PARTIAL_FILE:
        case CURLE_WEIRD_SERVER_REPLY:
            return RequestError::NoReply;
        default:
            return RequestError::NotSent;
    }
}

// POST goes through CURLOPT_POST, so a 301/302/303 is followed with a GET as browsers do; any other
// method with a body is a custom request with CURLOPT_POSTFIELDS (so a GET may carry one), whose name is
// kept on every redirect. HEAD never carries a body: its reply has none.
bool SetMethodAndBody(CURL* curl, Method method, const std::optional<Bytes>& body) {
    Text name = MethodName(method);
    if (name == "HEAD")
        return Ok(curl_easy_setopt(curl, CURLOPT_NOBODY, 1L));
    if (name == "GET" && !body)
        return Ok(curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L));
    if (body) {
        if (!Ok(curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()))) ||
            !Ok(curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data()))) {
            return false;
        }
    }
    if (name == "POST")
        return Ok(curl_easy_setopt(curl, CURLOPT_POST, 1L));
    return Ok(curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, name.c_str()));
}

// An absolute-form request through a plain proxy carries its own headers to the proxy; a tunnelled one
// sends proxyHeaders on its CONNECT.
bool SetProxy(CURL* curl, std::string_view proxy, bool secureUrl, const CurlHeaderList& proxyHeaders) {
    if (proxy.empty())
        return Ok(curl_easy_setopt(curl, CURLOPT_PROXY, ""));
    std::string address(proxy);
    if (address.find("://") == std::string::npos)
        address = "http://" + address;
    if (!Ok(curl_easy_setopt(curl, CURLOPT_PROXY, address.c_str())))
        return false;
    if (!secureUrl)
        return true;
    return Ok(curl_easy_setopt(curl, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE)) &&
           Ok(curl_easy_setopt(curl, CURLOPT_PROXYHEADER, proxyHeaders.get()));
}

// libcurl would hand a kept tunnel to the next request whatever lines that one's CONNECT carries, so a
// tunnel opened with the request's own Proxy-Authorization lines (a signature with a time stamp) serves
// that request alone, and each tunnelled request is checked by the proxy as it was signed.
bool SetTunnelUnkept(CURL* curl, const CurlHeaderList& proxyHeaders) {
    if (!proxyHeaders.get())
        return true;
    return SetOption(curl, CURLOPT_FRESH_CONNECT, 1L) && SetOption(curl, CURLOPT_FORBID_REUSE, 1L);
}

// The Proxy-Authorization lines of the headers, for the CONNECT of a tunnelled request.
bool AppendProxyAuthorisation(CurlHeaderList& list, const std::vector<Text>& headers) {
    for (const Text& line : headers) {
        if (AsciiEqualsIgnoreCase(TextBeforeColon(line), "Proxy-Authorization") && !list.AppendLine(line))
            return false;
    }
    return true;
}

bool SetCredentials(CURL* curl, const HttpRequest& request) {
    if (const auto& server = request.serverCredentials) {
        if (!SetOption(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) ||
            !SetOption(curl, CURLOPT_USERNAME, server->user) ||
            !SetOption(curl, CURLOPT_PASSWORD, server->password)) {
            return false;
        }
    }
    if (const auto& proxy = request.proxyCredentials) {
        if (!SetOption(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) ||
            !SetOption(curl, CURLOPT_PROXYUSERNAME, proxy->user) ||
            !SetOption(curl, CURLOPT_PROXYPASSWORD, proxy->password)) {
            return false;
        }
    }
    return true;
}

bool SetCertificateCheck(CURL* curl, CertificateCheck check) {
    if (check == CertificateCheck::Verify)
        return true;
    bool siteOff = SetOption(curl, CURLOPT_SSL_VERIFYPEER, 0L) && SetOption(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    if (!siteOff || check == CertificateCheck::IgnoreSite)
        return siteOff;
    return SetOption(curl, CURLOPT_PROXY_SSL_VERIFYPEER, 0L) &&
           SetOption(curl, CURLOPT_PROXY_SSL_VERIFYHOST, 0L);
}

bool SetHeaders(CURL* curl, const HttpRequest& request, CurlHeaderList& list) {
    for (const Text& line : request.headers) {
        if (!list.AppendLine(line))
            return false;
    }
    return list.SuppressLibraryDefaults(request.body.has_value(), !request.proxy.empty()) &&
           Ok(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get())) &&
           (request.userAgent.empty() || SetOption(curl, CURLOPT_USERAGENT, request.userAgent));
}

// A request whose own header lines ask for "Connection: close" leaves its connection to be closed instead
// of kept for the next request.
bool SetConnectionKept(CURL* curl, const std::vector<Text>& headers) {
    for (const Text& line : headers) {
        if (AsciiEqualsIgnoreCase(TextBeforeColon(line), "Connection") &&
            AsciiEqualsIgnoreCase(TextAfterColon(line), "close")) {
            return SetOption(curl, CURLOPT_FORBID_REUSE, 1L);
        }
    }
    return true;
}

HttpReply Failed(RequestError error) {
    HttpReply reply;
    reply.error = error;
    return reply;
}

}  // namespace

HttpReply SendRequest(const HttpRequest& request) {
    if (request.url.empty())
        return Failed(RequestError::BadAddress);
    RequestHandle handle;
    if (!handle)
        return Failed(RequestError::NoSession);
    CURL* curl = handle.get();
    if (!SetOption(curl, CURLOPT_URL, request.url))
        return Failed(RequestError::BadAddress);
    if (!SetOption(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)))
        return Failed(RequestError::NoSession);

    bool secure = IsSecureAddress(request.url);
    CurlHeaderList proxyHeaders;
    if (secure && !request.proxy.empty() && !AppendProxyAuthorisation(proxyHeaders, request.headers))
        return Failed(RequestError::HeadersRefused);
    if (!SetProxy(curl, request.proxy, secure, proxyHeaders) || !SetTunnelUnkept(curl, proxyHeaders))
        return Failed(RequestError::ProxyRefused);
    if (!SetCredentials(curl, request))
        return Failed(RequestError::CredentialsRefused);
    if (!SetCertificateCheck(curl, request.certificates) || !handle.TrustExtraCas())
        return Failed(RequestError::CertificateOptionRefused);
    if (!SetOption(curl, CURLOPT_FOLLOWLOCATION, request.redirects == RedirectPolicy::Follow ? 1L : 0L))
        return Failed(RequestError::RedirectOptionRefused);
    CurlHeaderList headers;
    if (!SetHeaders(curl, request, headers) || !SetConnectionKept(curl, request.headers))
        return Failed(RequestError::HeadersRefused);
    if (request.freshConnection &&
        !(SetOption(curl, CURLOPT_FRESH_CONNECT, 1L) && SetOption(curl, CURLOPT_FORBID_REUSE, 1L)))
        return Failed(RequestError::ProxyRefused);
    if (!SetMethodAndBody(curl, request.method, request.body))
        return Failed(RequestError::BodyRefused);

    Transfer transfer = Perform(curl, request);
    HttpReply reply;
    reply.error = ErrorOf(transfer);
    reply.status = static_cast<int>(transfer.status);
    if (transfer.headerBlockComplete)
        reply.headerBlock = std::move(transfer.headerBlock);
    reply.body = std::move(transfer.body);
    return reply;
}

bool IsRefusedOption(RequestError error) {
    switch (error) {
        case RequestError::NoSession:
        case RequestError::ProxyRefused:
        case RequestError::CredentialsRefused:
        case RequestError::CertificateOptionRefused:
        case RequestError::RedirectOptionRefused:
        case RequestError::HeadersRefused:
        case RequestError::BodyRefused:
        case RequestError::LimitsRefused:
            return true;
        case RequestError::None:
        case RequestError::BadAddress:
        case RequestError::NotSent:
        case RequestError::NoReply:
        case RequestError::BodyBrokeOff:
        case RequestError::TooLarge:
        case RequestError::NoHeaderBlock:
            break;
    }
    return false;
}

std::vector<Text> HeaderLines(std::string_view headerText) {
    // CR and LF are never part of a two-byte GBK character, so a plain search splits correctly.
    std::vector<Text> lines;
    while (!headerText.empty()) {
        std::size_t end = headerText.find(kCrLf);
        lines.emplace_back(headerText.substr(0, end));
        if (end == std::string_view::npos)
            break;
        headerText.remove_prefix(end + kCrLf.size());
    }
    return lines;
}

Text ReturnedCookies(std::string_view replyHeaders, const HttpRequest& request) {
    Text cookies = CollectSetCookies(replyHeaders);
    if (!request.cookies)
        return cookies;
    switch (request.cookieMerge) {
        case CookieMerge::KeepBlanks:
            return MergeCookies(*request.cookies, cookies);
        case CookieMerge::Compact:
            return MergeCookiesCompact(*request.cookies, cookies);
        case CookieMerge::None:
            break;
    }
    return cookies;
}

std::optional<Bytes> BodyUnlessBareGet(Method method, const Text& postText, const Bytes& postBytes) {
    const Bytes& body = postBytes.empty() ? postText : postBytes;
    if (body.empty() && MethodName(method) == "GET")
        return std::nullopt;
    return body;
}

bool IsSecureAddress(std::string_view url) {
    return url.size() >= 8 && AsciiEqualsIgnoreCase(url.substr(0, 8), "https://");
}

}  // namespace lanque
