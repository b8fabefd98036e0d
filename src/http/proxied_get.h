#pragma once

#include <cstddef>
#include <string_view>

#include "http/com_http_client.h"
#include "http/endpoints.h"
#include "http/transfer_limits.h"
#include "text/text.h"

namespace lanque {

// The browser-like header block of a result-page GET: "Host: " + the search engine's host, then the fixed
// lines, joined by "\r\n" with none after the last. A direct request sends it as it is.
Text BrowserHeaderBlock(std::string_view searchHost);

// The header text of a result-page GET through the forwarding proxy: the fixed browser-like block, its
// "Host: " line naming the search engine's host, then the signed "Proxy-Authorization:" line.
Text ProxiedGetHeaders(std::string_view searchHost, std::string_view signedLine);

// A GET of url through the forwarding proxy (endpoints.proxy), signed with the order number and the secret
// as the user typed them; the reply body as received (possibly empty).
Bytes ProxiedGet(std::string_view url, std::string_view orderNumber, std::string_view secret,
                 const Endpoints& endpoints, std::size_t maxReplyBytes = kDefaultMaxReplyBytes);
// The same, with the reply's headers (a compressed page names its coding there).
Bytes ProxiedGet(std::string_view url, std::string_view orderNumber, std::string_view secret,
                 const Endpoints& endpoints, ComHttpReply& reply,
                 std::size_t maxReplyBytes = kDefaultMaxReplyBytes);

}  // namespace lanque
