#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/text.h"

// An article's title, body and publish date from any page: its bytes decoded from the charset decided on,
// parsed, and its main content told from the navigation, share bars, comments and footers around it.
namespace lanque {

// Pages past this many bytes are read only this far: an article is never that long, and the cut keeps time
// and memory bounded.
inline constexpr std::size_t kMaxExtractedPageBytes = 16 * 1024 * 1024;

struct PageSource {
    std::string_view bytes;    // as received, after any content coding was undone
    std::string_view url;      // the page's address, when known
    std::string_view headers;  // the reply's header block (or a Content-Type value), when known
};

enum class TextEncoding { Gbk, Utf8 };

struct ExtractedArticle {
    // In the encoding asked for. The body's paragraphs are separated by a blank line ("\r\n\r\n" in GBK,
    // the program's line break; "\n\n" in UTF-8).
    Text title;
    Text body;
    Text date;            // "YYYY-MM-DD"; empty when the page states none
    std::string charset;  // the charset the page was read in: "utf-8", "gb18030", "big5", ...
    std::string failure;  // why no body came out (empty page, binary bytes, no text); empty when one did
};

ExtractedArticle ExtractPageArticle(const PageSource& page, TextEncoding encoding = TextEncoding::Gbk);

}  // namespace lanque
