// The charset a page declares, found with the regular-expression object over the page's first bytes, and
// the reply body turned into GBK text; then the same pattern run by the object itself over the whole input,
// with its match, group and replacement texts.
#include <cstdint>

#include "fuzz_support.h"
#include "http/regex_object.h"
#include "http/reply_charset.h"

namespace {

// The pattern the request functions look for a declared charset with.
constexpr const char* kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool caseSensitive = input.ConsumeBool();
    const bool global = input.ConsumeBool();
    const std::string replacement = lanque::fuzz::Piece(input, 8);
    const lanque::Bytes body = input.ConsumeRemainingBytesAsString();
    (void)lanque::DeclaredCharset(body);
    (void)lanque::ReplyText(body);

    lanque::RegexObject regex;
    lanque::fuzz::Require(
        regex.Execute(kCharsetPattern, body, {.caseSensitive = caseSensitive, .global = global}));
    for (int match = 1; match <= regex.MatchCount(); ++match) {
        const lanque::Text whole = regex.MatchText(match);
        lanque::fuzz::Require(!whole.empty());
        (void)regex.SubMatchText(match, 1);
    }
    (void)regex.ReplaceText(replacement);
    return 0;
}
