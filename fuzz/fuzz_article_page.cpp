// An article page through the article task's extraction, and the extracted body through the segmentation
// that translation and rewriting start from. Properties: the title and body are pieces of the page, and the
// body has as many segment texts as paragraphs, each a piece of the body.
#include <cstdint>

#include "collect/article_worker.h"
#include "collect/content_processing.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lanque::fuzz::Require;
    const lanque::Text page(reinterpret_cast<const char*>(data), size);
    lanque::ArticleRecord record;
    if (!lanque::ExtractArticle(page, record)) {
        Require(record.title.empty() && record.body.empty());
        return 0;
    }
    Require(!record.title.empty() && page.find(record.title) != std::string::npos);
    Require(page.find(record.body) != std::string::npos);
    const lanque::BodySegments segments = lanque::SegmentBody(record.body);
    Require(segments.texts.size() == segments.paragraphs.size());
    for (const lanque::Text& text : segments.texts) {
        Require(record.body.find(text) != std::string::npos);
    }
    return 0;
}
