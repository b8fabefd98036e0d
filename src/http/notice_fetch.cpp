/*
 * Builds the fixed empty POST of the notice fetch, sends it, and converts the reply body from
 * UTF-8. NoticeRequest rebuilds the address from UrlHost, UrlPort and UrlPath. FetchNotice returns
 * empty text on a failed send or on any std::exception.
 */
#include "http/notice_fetch.h"

#include <algorithm>
#include <exception>
#include <string>

#include "http/header_helpers.h"
#include "text/encodings.h"
#include "text/gbk.h"

namespace lanque {

HttpRequest NoticeRequest(std::string_view address, std::chrono::milliseconds timeLimit,
                          std::size_t maxBytes) {
    HttpRequest request;
    bool secure = address.size() >= 5 && AsciiEqualsIgnoreCase(address.substr(0, 5), "https");
    request.url = (secure ? "https://" : "http://") + UrlHost(address) + ":" +
                  std::to_string(UrlPort(address)) + UrlPath(address);
    request.method = Method::Post;
    request.body = Bytes();
    request.headers = {"Accept: */*", "Content-Type: application/x-www-form-urlencoded"};
    request.userAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    // The limit bounds each phase and also the whole call.
    const std::chrono::milliseconds limit = std::max(timeLimit, std::chrono::milliseconds(1));
    request.timeouts = PhaseTimeouts(limit);
    request.timeouts.total = limit;
    request.redirects = RedirectPolicy::Stop;
    request.maxReplyBytes = maxBytes;
    return request;
}

Text FetchNotice(std::string_view address, std::chrono::milliseconds timeLimit, std::size_t maxBytes) {
    try {
        HttpReply reply = SendRequest(NoticeRequest(address, timeLimit, maxBytes));
        // NoHeaderBlock does not count as a failure here, so whatever body the reply holds is
        // still converted.
        bool failed = reply.error != RequestError::None && reply.error != RequestError::NoHeaderBlock;
        return failed ? Text() : Utf8ToGb2312(reply.body);
    } catch (const std::exception&) {
        return Text();
    }
}

}  // namespace lanque
