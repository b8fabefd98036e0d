/*
 * Helpers for the any-site mode. A result link is resolved to its final page by requesting one
 * redirect step at a time. A fetched page goes through the generic extractor and is accepted only
 * with enough visible GBK characters and sentences. Its body is then rewrapped as escaped
 * paragraph markup. Article ids are the platform's id parameter or an MD5 of the address.
 * NearCopyRecord packs a body's fingerprint with a test against stored signatures.
 */
#include "collect/any_site.h"

#include <chrono>
#include <thread>

#include "collect/markup.h"
#include "collect/search_collector.h"
#include "extract/article_extractor.h"
#include "extract/near_copy.h"
#include "http/com_http_client.h"
#include "http/content_decoding.h"
#include "http/header_helpers.h"
#include "text/encodings.h"
#include "text/gbk.h"

namespace lanque {

namespace {

constexpr int kFetchAttempts = 3;
constexpr std::chrono::milliseconds kFetchRetry{300};

// This is used as a substring test: any address holding "//host/" counts as on the platform.
Text PlatformMarker(const Endpoints& endpoints) {
    return "//" + UrlHost(endpoints.article, true) + "/";
}

// Only &, < and > are escaped, since the text lands in element content, not in attributes.
Text Escaped(std::string_view text) {
    Text out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace

bool OnArticlePlatform(const Endpoints& endpoints, std::string_view address) {
    return GbkContains(address, PlatformMarker(endpoints), true);
}

Text AnySiteArticleAddress(const Endpoints& endpoints, const Text& link) {
    Text current = link;
    // Example: a link that redirects twice to a 200 page takes three requests and returns that
    // third address; still redirecting after five steps gives empty.
    for (int step = 0; step < kAnySiteRedirectSteps && !current.empty(); ++step) {
        if (OnArticlePlatform(endpoints, current)) {
            const Text id = QueryParam(current, "id");
            // Checked before any request, so a platform address is never fetched here; it is
            // rebuilt from its id.
            return id.empty() ? Text() : ArticleAddress(endpoints, id);
        }
        ComHttpOptions options;
        options.noRedirect = true;
        ComHttpReply reply;
        ComHttpClient(current, options, reply);
        // Status 0 means no reply came at all for this step.
        if (reply.statusCode == 0) {
            return {};
        }
        const Text location = LocationValue(reply.returnedHeaders);
        if (location.empty()) {
            // The page it ends on; an error page is no article.
            return reply.statusCode >= 200 && reply.statusCode < 300 ? current : Text();
        }
        current = ResolveLocation(current, location);  // sites often name a path on their own host
    }
    return {};
}

Text AnySiteArticleId(const Endpoints& endpoints, std::string_view address) {
    return OnArticlePlatform(endpoints, address) ? QueryParam(address, "id") : Md5Hex(address);
}

Text ParagraphMarkup(std::string_view paragraphs) {
    Text markup;
    std::size_t start = 0;
    // "<=" lets an empty input be visited once. Example "A\r\n\r\nB" (6 bytes): A spans 0–1 and
    // start becomes 5; B spans 5–6 and start becomes 10, ending the loop.
    while (start <= paragraphs.size()) {
        std::size_t end = paragraphs.find("\r\n\r\n", start);
        if (end == std::string_view::npos) {
            end = paragraphs.size();
        }
        const std::string_view paragraph = paragraphs.substr(start, end - start);
        // Paragraphs of only white space are dropped; the rest are joined by CRLF, one element a
        // line.
        if (VisibleCharacters(paragraph) > 0) {
            markup += (markup.empty() ? "" : "\r\n") + Text("<p><span>") + Escaped(paragraph) + "</span></p>";
        }
        start = end + 4;
    }
    return markup;
}

Text TagsRemoved(std::string_view markup) {
    Text text;
    bool inTag = false;
    for (char c : markup) {
        if (c == '<') {
            inTag = true;
            // Example: "<p>a</p><p>b</p>" becomes " a  b ", one space per tag; a '>' outside a tag
            // is dropped too.
            text.push_back(' ');  // a tag parts the words around it
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag) {
            text.push_back(c);
        }
    }
    return text;
}

std::size_t VisibleCharacters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t width = GbkCharLength(text, pos);
        // Each non-space character counts once whatever its byte width, so a two-byte GBK
        // character adds 1.
        const bool space =
            width == 1 ? text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'
                       : text.substr(pos, 2) == "\xA1\xA1";  // the ideographic space
        count += space ? 0 : 1;
        pos += width;
    }
    return count;
}

bool ReadsAsArticle(std::string_view body) {
    // Example: a body of 200 visible characters with only two sentence ends still fails the
    // sentence test below.
    if (VisibleCharacters(body) < kShortestArticleCharacters) {
        return false;
    }
    std::size_t sentences = 0;
    for (std::size_t pos = 0; pos < body.size();) {
        const std::size_t width = GbkCharLength(body, pos);
        const std::string_view mark = body.substr(pos, width);
        // A Latin ., ! or ? ends a sentence only before a space, a line break or the end of the
        // body, so "3.5" counts nothing; full-width marks always count.
        const bool latinEnd = width == 1 && (mark == "." || mark == "!" || mark == "?") &&
                              (pos + 1 == body.size() || body[pos + 1] == ' ' || body[pos + 1] == '\r' ||
                               body[pos + 1] == '\n');
        sentences += latinEnd || mark == "。" || mark == "！" || mark == "？" ? 1 : 0;
        pos += width;
    }
    return sentences >= kFewestArticleSentences;
}

AnySiteFetch FetchAnySiteArticle(ArticleRecord& record, Text& plainBody) {
    ComHttpOptions options;
    options.noRedirect = true;
    // Any non-empty body ends the retries: a page that arrives but holds no article returns
    // TooShort at once.
    for (int attempt = 1; attempt <= kFetchAttempts; ++attempt) {
        ComHttpReply reply;
        const Bytes body = ComHttpClient(record.address, options, reply);
        if (!body.empty()) {
            // The body is decoded by its content encoding before extraction; the extractor gets
            // the address as UTF-8.
            const Bytes page = DecodeContent(body, reply.returnedHeaders);
            const ExtractedArticle article = ExtractPageArticle(
                {page, GbkToUtf8(record.address), reply.returnedHeaders}, TextEncoding::Gbk);
            if (article.title.empty() || !ReadsAsArticle(article.body)) {
                return AnySiteFetch::TooShort;
            }
            record.title = article.title;
            record.body = ParagraphMarkup(article.body);
            plainBody = article.body;
            return AnySiteFetch::Fetched;
        }
        if (attempt < kFetchAttempts) {
            std::this_thread::sleep_for(kFetchRetry);
        }
    }
    return AnySiteFetch::NotShown;
}

BodyFingerprintRecord NearCopyRecord(const Text& address, const Text& plainBody) {
    BodyFingerprintRecord record;
    record.address = address;
    const std::optional<BodyFingerprint> fingerprint = FingerprintOf(GbkToUtf8(plainBody));
    // Without a fingerprint, the record carries only its address.
    if (!fingerprint) {
        return record;
    }
    record.signature = FingerprintText(*fingerprint);
    record.bandKeys = FingerprintBandKeys(*fingerprint);
    // The lambda keeps its own copy of the fingerprint, so it stays usable after this call. A
    // stored signature that fails to parse never counts as a copy.
    record.isNearCopy = [own = *fingerprint](const Text& stored) {
        const std::optional<BodyFingerprint> other = FingerprintFromText(stored);
        return other && IsNearCopy(own, *other);
    };
    return record;
}

}  // namespace lanque
