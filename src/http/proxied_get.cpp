/*
 * Builds the browser-like headers of a result-page GET and sends it through the forwarding proxy
 * with ComHttpClient. ProxiedGet first signs the order number and secret with ProxySignature,
 * which fills options.proxy from endpoints.proxy when it is empty. It then sets the browser block
 * plus the signed line as the extra headers. Any std::exception gives empty bytes.
 */
#include "http/proxied_get.h"

#include <exception>

#include "http/header_helpers.h"
#include "http/proxy_signature.h"

namespace lanque {

Text BrowserHeaderBlock(std::string_view searchHost) {
    return "Host: " + Text(searchHost) +
           "\r\n"
           "Connection: keep-alive\r\n"
           "Upgrade-Insecure-Requests: 1\r\n"
           "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
           "Chrome/78.0.3904.108 Safari/537.36\r\n"
           "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8,"
           "application/signed-exchange;v=b3\r\n"
           "Sec-Fetch-Site: none\r\n"
           "Sec-Fetch-Mode: navigate\r\n"
           "Accept-Encoding: deflate, br\r\n"
           "Accept-Language: zh-CN,zh;q=0.9";
}

Text ProxiedGetHeaders(std::string_view searchHost, std::string_view signedLine) {
    // The "\r\n" is needed because BrowserHeaderBlock ends without one. The signed line comes
    // last, with no "\r\n" after it.
    return BrowserHeaderBlock(searchHost) + "\r\n" + Text(signedLine);
}

Bytes ProxiedGet(std::string_view url, std::string_view orderNumber, std::string_view secret,
                 const Endpoints& endpoints, std::size_t maxReplyBytes) {
    ComHttpReply reply;
    return ProxiedGet(url, orderNumber, secret, endpoints, reply, maxReplyBytes);
}

Bytes ProxiedGet(std::string_view url, std::string_view orderNumber, std::string_view secret,
                 const Endpoints& endpoints, ComHttpReply& reply, std::size_t maxReplyBytes) {
    try {
        ComHttpOptions options;
        // This takes a fresh time stamp on each call, and it writes endpoints.proxy into
        // options.proxy only when that field is empty.
        Text signedLine = ProxySignature(orderNumber, secret, options.proxy, endpoints.proxy);
        // With true, UrlHost keeps ":port", so the Host line names the port whenever
        // endpoints.search writes one.
        options.extraHeaders = ProxiedGetHeaders(UrlHost(endpoints.search, true), signedLine);
        options.maxReplyBytes = maxReplyBytes;
        return ComHttpClient(url, options, reply);
    } catch (const std::exception&) {
        return Bytes();
    }
}

}  // namespace lanque
