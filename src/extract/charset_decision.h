#pragma once

#include <string>
#include <string_view>

// Which charset a page's bytes are in: the byte order mark, then the Content-Type header, then the page's
// own <meta charset> / http-equiv declaration, then detection. A declaration the bytes plainly contradict
// (a "gb2312" page that is well-formed UTF-8, a "utf-8" page full of invalid sequences) gives way to
// detection, as pages saved or served with stale declarations are common.
namespace lanque {

enum class CharsetSource { ByteOrderMark, Header, Meta, Detected };

struct CharsetDecision {
    std::string name;  // lower-case label the bytes are decoded with: "utf-8", "gb18030", "big5", ...
    CharsetSource source = CharsetSource::Detected;
};

// The charset named by a Content-Type value or a header block holding one ("text/html; charset=GBK");
// empty when none.
std::string CharsetInContentType(std::string_view headers);
// The charset the page declares in a meta tag within its first bytes; empty when none.
std::string CharsetInMeta(std::string_view page);

CharsetDecision DecideCharset(std::string_view page, std::string_view headers = {});

// The bytes as well-formed UTF-8: decoded from the charset decided on, the byte order mark dropped,
// every byte that does not decode turned into U+FFFD and every NUL byte into a space.
std::string DecodeToUtf8(std::string_view page, const CharsetDecision& charset);

}  // namespace lanque
