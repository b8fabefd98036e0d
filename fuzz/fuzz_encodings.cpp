// Percent-encoding and the GBK/UTF-8 conversions over outside bytes. Properties: decoding undoes encoding
// (bytes, and GBK through UTF-8 for text that converts), and a text once converted to UTF-8 survives the
// way back and forth unchanged.
#include <cstdint>

#include "fuzz_support.h"
#include "text/encodings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lanque::fuzz::Require;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    for (bool keep : {false, true}) {
        const lanque::Text encoded = lanque::UrlEncode(bytes, {.keepUnreserved = keep});
        Require(lanque::UrlDecode(encoded) == bytes);
    }
    (void)lanque::UrlDecode(bytes);
    (void)lanque::UrlDecode(bytes, {.fromUtf8 = true});

    const lanque::Text utf8 = lanque::GbkToUtf8(bytes);
    const lanque::Text gbk = lanque::Utf8ToGbk(utf8);
    Require(lanque::GbkToUtf8(gbk) == utf8);
    const lanque::Text viaUrl = lanque::UrlEncode(gbk, {.keepUnreserved = true, .asUtf8 = true});
    Require(lanque::UrlDecode(viaUrl, {.fromUtf8 = true}) == gbk);

    (void)lanque::Utf8ToGbk(bytes);
    (void)lanque::Utf8ToGb2312(bytes);
    (void)lanque::ConvertCodePage(bytes, "BIG5", "UTF-8");
    (void)lanque::Base64Encode(bytes);
    return 0;
}
