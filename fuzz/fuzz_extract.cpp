// A page of outside bytes, with a reply header block taken from the input, through the article extractor.
// Properties: a body comes out exactly when no failure is given, the UTF-8 output is well-formed, and a
// charset is always decided on. The raw page's near-copy fingerprint survives its text form, and a page is
// a near-copy of itself. (The seeds cut from shared pages keep their licences beside them.)
#include <cstdint>

#include "extract/article_extractor.h"
#include "extract/near_copy.h"
#include "fuzz_support.h"
#include "text/encodings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lanque::fuzz::Piece;
    using lanque::fuzz::Require;
    FuzzedDataProvider input(data, size);
    const std::string headers = Piece(input, 48);
    const std::string page = input.ConsumeRemainingBytesAsString();
    const lanque::ExtractedArticle article = lanque::ExtractPageArticle(
        {page, "http://example.com/2020/01/02/a.html", headers}, lanque::TextEncoding::Utf8);
    Require(article.failure.empty() == !article.body.empty());
    Require(lanque::IsValidUtf8(article.body) && lanque::IsValidUtf8(article.title));
    Require(!article.charset.empty());
    const lanque::ExtractedArticle gbk = lanque::ExtractPageArticle({page, "", headers});
    Require(gbk.body.empty() == article.body.empty());
    if (const std::optional<lanque::BodyFingerprint> fingerprint = lanque::FingerprintOf(page)) {
        Require(lanque::FingerprintFromText(lanque::FingerprintText(*fingerprint)) == fingerprint);
        Require(lanque::IsNearCopy(*fingerprint, *fingerprint));
    }
    return 0;
}
