#pragma once

#include <string_view>
#include <vector>

#include "collect/collection_run.h"
#include "collect/search_page_verdict.h"
#include "http/endpoints.h"
#include "text/text.h"

// The search task: for one keyword, read its result pages, resolve every result to an article address,
// record the new ones and hand each to an article task.
namespace lanque {

// The hosts of the search engine and the article platform, from their base URLs, with the port when one
// is written ("www.baidu.com", "127.0.0.1:18604").
Text SearchHost(const Endpoints& endpoints);
Text ArticleHost(const Endpoints& endpoints);

// The result-page address of page n (from 1) for the keyword, on the search engine's scheme and host;
// restricted to the article platform unless any site is to be collected.
Text SearchAddress(const Endpoints& endpoints, std::string_view keyword, int page, bool anySite = false);
// The header block of a direct result-page request: lines joined by "\r\n", none after the last.
Text SearchRequestHeaders(const Endpoints& endpoints);
// The address under which an article is recorded and fetched, on the article platform's scheme and host.
Text ArticleAddress(const Endpoints& endpoints, std::string_view id);
// "成功 重复[d]有效[v]" when the page held result blocks, "失败 重复[d]有效[v]" when not.
Text PageStatus(bool found, int duplicates, int valid);
// The status of a page with its keyword's counts so far: how it went ("被拦截", "无法访问" for a page not
// read) + " 重复[d]有效[v]".
Text PageStatusOf(const Text& outcome, int duplicates, int valid);

// A result page's text from the reply: its body decoded by the content coding the headers name, then
// converted from UTF-8 to GBK; empty when the body does not decode.
Text ResultPageText(std::string_view body, std::string_view headers);
// The link in the title of each result block of the page's result column, in page order, one entry per
// block (empty when its title has none); no entries when the page holds no result blocks.
std::vector<Text> ResultLinks(const Text& page);

// Reads page n for the keyword and hands on every new article; adds to the keyword's two counters and
// sets the page's status. What the engine answered: a blocked or unreachable page is no result page and
// no empty one.
SearchPageKind SearchPage(const std::shared_ptr<CollectionRun>& run, const Text& keyword, int page,
                          Text& status, int& duplicates, int& valid);
// The whole search task of the keyword list's row (0-based): every page, logged and shown in the row's
// status column, until the engine blocks a page past its tries. True when the keyword is done: every
// page was read. A keyword not done (a page blocked or unreachable, or the run stopped) is not counted
// as searched; its row stays as it was checked, so the next run searches it again.
bool SearchKeyword(const std::shared_ptr<CollectionRun>& run, int row);

}  // namespace lanque
