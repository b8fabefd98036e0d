#pragma once

#include <string_view>

#include "collect/article_record.h"
#include "collect/engine_context.h"
#include "db/article_store.h"
#include "http/endpoints.h"
#include "text/text.h"

// The any-site collection mode: result pages are searched without the article platform's restriction, a
// result's link is followed one redirect step at a time to the page it ends on, whatever its site, and a
// page off the platform goes through the article extractor instead of the platform's markers. Its body is
// then kept as paragraphs of markup (one <p><span> each), so that translation and rewriting treat it as
// they treat a platform body; a body too short to be an article is skipped, and one that is a near-copy of
// a body stored before is not stored again.
namespace lanque {

// Redirect steps a result's link is followed at most, one request each.
inline constexpr int kAnySiteRedirectSteps = 5;
// The least number of characters (white space not counted) and of sentences of an article's body; a page
// with less (an error page, a list of links whose titles end in no full stop) holds no article.
inline constexpr std::size_t kShortestArticleCharacters = 150;
inline constexpr std::size_t kFewestArticleSentences = 3;

// True when the address lies on the article platform.
bool OnArticlePlatform(const Endpoints& endpoints, std::string_view address);

// The address a result's link ends on: each step requests the current address without following its
// redirect and goes on to the Location it names (a path on the answering host's origin), until a reply
// names none. A link to the article platform
// gives its platform address ("/s?id=", as without the mode). Empty when the link is empty, a step gets no
// reply, the page it ends on answers with an error, the steps run out, or the platform address holds no id.
Text AnySiteArticleAddress(const Endpoints& endpoints, const Text& link);

// The article id of an address in the log: the platform's id, or for any other site the lower-case MD5 hex
// digest (32 digits) of the address.
Text AnySiteArticleId(const Endpoints& endpoints, std::string_view address);

// A body as the extractor gives it (paragraphs separated by a blank line) as markup: each paragraph, its
// "&", "<" and ">" escaped, in "<p><span>" … "</span></p>", one a line.
Text ParagraphMarkup(std::string_view paragraphs);
// The text of markup with its tags taken out.
Text TagsRemoved(std::string_view markup);
// The characters of a GBK text, white space not counted.
std::size_t VisibleCharacters(std::string_view text);
// Whether an extracted body (GBK) reads as an article: long enough, and made of sentences.
bool ReadsAsArticle(std::string_view body);

// How fetching a page of any site ended.
enum class AnySiteFetch {
    Fetched,   // title and body extracted
    NotShown,  // no page came (three tries)
    TooShort,  // the page holds no article: its body is missing or too short
};

// Fetches a page off the platform (three tries, 300 ms apart, until one gives a page) and extracts its title
// and body into the record, the body as markup; plainBody gets the body's text.
[[nodiscard]] AnySiteFetch FetchAnySiteArticle(ArticleRecord& record, Text& plainBody);

// A body's fingerprint record for the store (plainBody GBK text); the record's band keys are empty for a
// body without a word.
BodyFingerprintRecord NearCopyRecord(const Text& address, const Text& plainBody);

}  // namespace lanque
