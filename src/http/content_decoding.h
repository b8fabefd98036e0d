#pragma once

#include <cstddef>
#include <string_view>

#include "http/transfer_limits.h"
#include "text/text.h"

// Undoing the content coding a server applied to a reply body. The request functions hand bodies on as
// received; a caller that asked for compressed pages ("Accept-Encoding: deflate, br") decodes them here.
namespace lanque {

// The value of the Content-Encoding line of a header block (name in any letter case), lower-cased and
// trimmed; empty when there is none.
Text ContentEncoding(std::string_view headers);

// The body decoded by the coding its headers name: "br" (brotli), "deflate" (zlib-wrapped or raw),
// "gzip"/"x-gzip"; a body without a coding, or with "identity", as it is. Empty when the body does not
// decode, names another coding, or would decode to more than maxBytes.
Bytes DecodeContent(std::string_view body, std::string_view headers,
                    std::size_t maxBytes = kDefaultMaxReplyBytes);

}  // namespace lanque
