/*
 * Tests how a page's charset is chosen from a byte order mark, the reply headers, meta
 * declarations or the bytes themselves, and how pages are decoded to UTF-8. One simplified or
 * traditional sentence is encoded as UTF-8, GBK or Big5 and wrapped by Page in a minimal document,
 * so the cases differ only in bytes and declarations. DecideCharset returns a name and a
 * CharsetSource, and DecodeToUtf8 takes that decision back to produce text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/charset_decision.h"
#include "support/test_support.h"
#include "text/encodings.h"

namespace lanque {
namespace {

using test::Utf8;

std::string Gbk(std::u8string_view text) {
    return Utf8ToGbk(Utf8(text));
}

std::string Big5(std::u8string_view text) {
    return ConvertCodePage(Utf8(text), "UTF-8", "BIG5");
}

const std::u8string_view kSimplified =
    u8"这是一篇关于经济发展的新闻报道，记者今天在会上说明了政府的计划和目标。";
const std::u8string_view kTraditional =
    u8"這是一篇關於經濟發展的新聞報導，記者今天在會上說明了政府的計畫和目標。";

std::string Page(const std::string& head, const std::string& text) {
    return "<html><head>" + head + "</head><body><p>" + text + "</p></body></html>";
}

// One row of the table. The headers field holds either a full reply head or a bare Content-Type
// line, and what labels the row in failure output.
struct CharsetCase {
    const char* what;
    std::string page;
    std::string headers;
    std::string charset;
    CharsetSource source;
};

TEST(CharsetDecision, FollowsMarkHeaderMetaAndDetectionUnlessTheBytesSayOtherwise) {
    const std::string gbkMeta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">";
    // A declaration wins only when the bytes agree with it. A gb2312 meta on UTF-8 bytes, or a
    // utf-8 meta on GBK bytes, falls back to detection. GBK and gb2312 labels are reported as
    // gb18030, and pure ASCII as utf-8.
    const std::vector<CharsetCase> cases = {
        {"byte order mark over a meta declaration", "\xEF\xBB\xBF" + Page(gbkMeta, Utf8(kSimplified)), "",
         "utf-8", CharsetSource::ByteOrderMark},
        {"Content-Type header over the meta tag", Page("<meta charset=utf-8>", Gbk(kSimplified)),
         "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=GBK\r\n", "gb18030", CharsetSource::Header},
        {"meta http-equiv", Page(gbkMeta, Gbk(kSimplified)), "", "gb18030", CharsetSource::Meta},
        {"meta charset, Big5", Page("<meta charset='big5'>", Big5(kTraditional)), "", "big5",
         CharsetSource::Meta},
        {"a stale gb2312 declaration on UTF-8 bytes", Page(gbkMeta, Utf8(kSimplified)), "", "utf-8",
         CharsetSource::Detected},
        {"a stale GBK header on UTF-8 bytes", Page("", Utf8(kSimplified)),
         "Content-Type: text/html; charset=gbk", "utf-8", CharsetSource::Detected},
        {"a utf-8 declaration on GBK bytes", Page("<meta charset=\"UTF-8\">", Gbk(kSimplified)), "",
         "gb18030", CharsetSource::Detected},
        {"undeclared GBK", Page("", Gbk(kSimplified)), "", "gb18030", CharsetSource::Detected},
        {"undeclared Big5", Page("", Big5(kTraditional)), "", "big5", CharsetSource::Detected},
        {"undeclared UTF-8", Page("", Utf8(kSimplified)), "", "utf-8", CharsetSource::Detected},
        {"undeclared Latin-1", Page("", "Caf\xE9 cr\xE8me, d\xE9j\xE0 vu."), "", "windows-1252",
         CharsetSource::Detected},
        {"ASCII only", Page("", "plain words"), "", "utf-8", CharsetSource::Detected},
        {"an unknown label is passed over", Page("<meta charset=\"no-such-charset\">", Gbk(kSimplified)), "",
         "gb18030", CharsetSource::Detected},
    };
    for (const CharsetCase& each : cases) {
        const CharsetDecision decision = DecideCharset(each.page, each.headers);
        EXPECT_EQ(decision.name, each.charset) << each.what;
        EXPECT_EQ(decision.source, each.source) << each.what;
    }
}

TEST(CharsetDecision, DecodesToWellFormedUtf8WithoutNulBytes) {
    // A NUL and a lone 0xFF are added after the GBK text to check that neither comes through
    // decoding as a raw byte.
    const std::string page = Page("", Gbk(kSimplified)) + std::string("\0\xFF", 2);
    const std::string decoded = DecodeToUtf8(page, DecideCharset(page));
    EXPECT_NE(decoded.find(Utf8(kSimplified)), std::string::npos);
    EXPECT_EQ(decoded.find('\0'), std::string::npos);
    EXPECT_TRUE(IsValidUtf8(decoded));
    // Broken UTF-8 comes out as replacement characters.
    EXPECT_EQ(DecodeToUtf8("a\xC3(b", {"utf-8", CharsetSource::Meta}), "a\xEF\xBF\xBD(b");
}

}  // namespace
}  // namespace lanque
