#pragma once

#include "collect/address_handoff.h"
#include "collect/article_record.h"
#include "collect/collection_tally.h"
#include "collect/engine_context.h"
#include "text/text.h"

// The article task: one queued article address from its fetch to its storage, with the translation
// and rewriting that the settings switch on, each setting read when its step is reached.
namespace lanque {

// How fetching an article ended.
enum class ArticleFetch {
    Fetched,     // a page held the address's id, the title and the content
    NotShown,    // no page held the id
    Incomplete,  // the page held the id but lacks the title or the content
};

// The fetch's status in the task's log line: "成功", "失败", or nothing for a page without the title or
// the content.
Text FetchStatusText(ArticleFetch fetch);

// Fetches record.address (up to three tries, 300 ms apart, until the page holds the address's id) and
// extracts the title (the h2 of "article-title") and the body (the inner markup of "article-content").
[[nodiscard]] ArticleFetch FetchArticle(ArticleRecord& record);

// The title (the h2 of "article-title") and the body (the inner markup of "article-content") of an article
// page, into the record. False when the page lacks either, the record then unchanged.
[[nodiscard]] bool ExtractArticle(const Text& page, ArticleRecord& record);

// Carries the job's article from its fetch to its storage, logging each step. Counts into the tally:
// stored when a row was stored, failed when the article was not (fetch, extraction or storage failed:
// its address is released, so a later run tries it again); a failed storage is logged too. Nothing when
// the job no longer holds its address (the program is ending).
void RunArticleTask(EngineContext& context, CollectionTally& tally, AddressHandoff& handoff,
                    const ArticleJob& job);

}  // namespace lanque
