#pragma once

#include <string_view>

#include "text/text.h"

// Conversions between GBK and UTF-8 and the encoders the service requests are built from.
// Every function is pure and may run on any thread. Invalid input converts as far as it goes.
namespace lanque {

Text GbkToUtf8(std::string_view gbk);
Text Utf8ToGbk(std::string_view utf8);
// UTF-8 to GB2312, the notice service's target code page.
Text Utf8ToGb2312(std::string_view utf8);
// General conversion between two iconv code-page names; unrepresentable characters become "?",
// invalid input bytes are skipped. An unknown code page gives the input unchanged.
Text ConvertCodePage(std::string_view input, const char* from, const char* to);
// Whether the bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
// Plain ASCII is.
bool IsValidUtf8(std::string_view bytes);

Text Base64Encode(std::string_view bytes);
struct Md5Options {
    bool upperCase = false;   // the hex digits in upper case
    bool middleHalf = false;  // only characters 9 to 24 of the 32
};
// The hexadecimal MD5 digest, lower case by default; empty when the digest cannot be computed.
Text Md5Hex(std::string_view bytes, Md5Options options = {});

struct UrlEncodeOptions {
    bool keepUnreserved = false;  // letters, digits, "-" and "." stay as they are
    bool asUtf8 = false;          // encode the UTF-8 bytes of the GBK text
};
// Every byte as "%" and two upper-case hex digits, but the ones the options keep.
Text UrlEncode(std::string_view text, UrlEncodeOptions options = {});

struct UrlDecodeOptions {
    bool fromUtf8 = false;  // the decoded bytes are UTF-8, converted to GBK
};
// "%" and two hex digits (either case) become their byte; a "%" without them and "+" stay as they are.
Text UrlDecode(std::string_view text, UrlDecodeOptions options = {});

}  // namespace lanque
