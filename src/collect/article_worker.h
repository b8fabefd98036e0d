#pragma once

#include "app/app_context.h"
#include "collect/address_handoff.h"
#include "collect/article_record.h"
#include "collect/collection_tally.h"
#include "text/text.h"

// The article task: one queued article address from its fetch to its storage, with the translation
// and rewriting that the settings switch on, each setting read when its step is reached.
namespace lanque {

// Fetches record.address (up to three tries, 300 ms apart, until the page holds the address's id) and
// extracts the title (the h2 of "article-title") and the body (the inner markup of "article-content").
// 1 with status "成功"; -1 with status "失败" when no page held the id, or with status unchanged when
// the page lacks the title or the content.
int FetchArticle(ArticleRecord& record, Text& status);

// The title (the h2 of "article-title") and the body (the inner markup of "article-content") of an article
// page, into the record. 1 when the page holds both; -1 when it lacks either, the record then unchanged.
int ExtractArticle(const Text& page, ArticleRecord& record);

// Carries the job's article from its fetch to its storage, logging each step. Counts into the tally:
// stored when a row was stored, failed when the article was not (fetch, extraction or storage failed:
// its address is released, so a later run tries it again); a failed storage is logged too. Nothing when
// the job no longer holds its address (the program is ending).
void RunArticleTask(AppContext& context, CollectionTally& tally, AddressHandoff& handoff,
                    const ArticleJob& job);

}  // namespace lanque
