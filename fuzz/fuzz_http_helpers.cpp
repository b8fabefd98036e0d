// The cookie, header and address helpers and the text cutters over outside bytes (a reply's header block,
// a page), with names and markers taken from the input. Properties: a cut piece lies inside its text, the
// port is in range, a trimmed text has no blank at either end.
#include <cstdint>

#include "fuzz_support.h"
#include "http/header_helpers.h"
#include "text/cutters.h"
#include "text/gbk.h"

namespace {

bool StartsWithBlank(const std::string& text) {
    return !text.empty() && (text.front() == ' ' || text.rfind("\xA1\xA1", 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lanque::fuzz::Piece;
    using lanque::fuzz::Require;
    FuzzedDataProvider input(data, size);
    const std::string left = Piece(input);
    const std::string right = Piece(input);
    const int start = input.ConsumeIntegralInRange<int>(-2, 4096);
    const bool ignoreCase = input.ConsumeBool();
    const std::string sent = Piece(input, 64);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const lanque::Text between = lanque::TextBetween(text, left, right, start, ignoreCase);
    Require(text.find(between) != std::string::npos);
    const lanque::Text before = lanque::TextLeftOf(text, left, start, ignoreCase);
    Require(text.find(before) != std::string::npos);
    const lanque::Text after = lanque::TextRightOf(text, right);
    Require(after.size() <= text.size());
    const lanque::Text trimmed = lanque::Trim(text);
    Require(!StartsWithBlank(trimmed) && (trimmed.empty() || trimmed.back() != ' '));
    (void)lanque::RemoveBlanks(text);
    (void)lanque::TextBeforeColon(text);
    (void)lanque::TextAfterColon(text);

    (void)lanque::HeaderValue(text, left);
    (void)lanque::NormaliseHeaderNames(text);
    (void)lanque::CapitaliseFirst(text);
    (void)lanque::CollectSetCookies(text);
    (void)lanque::CookieName(text);
    (void)lanque::MergeCookies(sent, text);
    (void)lanque::MergeCookiesCompact(sent, text);
    (void)lanque::DistinctJoin(text, right);
    (void)lanque::UrlHost(text, ignoreCase);
    const int port = lanque::UrlPort(text);
    Require(port >= 0 && port <= 65535);
    (void)lanque::UrlPath(text);

    (void)lanque::GbkSplit(text, right);
    (void)lanque::GbkReplaceAll(text, left, right, ignoreCase);
    (void)lanque::GbkFindLast(text, left, ignoreCase);
    (void)lanque::TextToInt(text);
    return 0;
}
