#include "collect/search_collector.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "collect/any_site.h"
#include "collect/markup.h"
#include "collect/result_page_fetch.h"
#include "db/article_store.h"
#include "http/com_http_client.h"
#include "http/content_decoding.h"
#include "http/header_helpers.h"
#include "http/proxied_get.h"
#include "text/cutters.h"
#include "text/encodings.h"
#include "text/gbk.h"
#include "text/numbers.h"

namespace lanque {

namespace {

constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kRetryWait{200};
constexpr std::chrono::milliseconds kBackPressureWait{100};

// The fixed values of every result-page query.
constexpr const char* kSessionId = "3b71ae08c5f29d4e";
constexpr const char* kToken = "8613095QmTrKwbeZoxNsP2jgyVRhaLt7Ud3WqcFi6EnkSzG0XpoBHuvMrYl";
constexpr const char* kClientList = "a4c07e19f3b58d62";

// "http" when the base URL says so, else "https" (the outside services' own scheme).
Text SchemeOf(std::string_view base) {
    return AsciiLowered(base.substr(0, 7)) == "http://" ? "http" : "https";
}

Text Origin(std::string_view base) {
    return SchemeOf(base) + "://" + UrlHost(base, true);
}

// Follows the result's link one redirect step per attempt, at most three, until the address is on the
// article platform. A step that brings no new address (a failed request) is tried again.
Text ResolveLink(const Text& link, const Text& articleMarker) {
    Text current = link;
    if (current.empty()) {
        return current;  // a result without a link: nothing to follow
    }
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        ComHttpOptions options;
        options.noRedirect = true;
        ComHttpReply reply;
        ComHttpClient(current, options, reply);
        const Text location = LocationValue(reply.returnedHeaders);
        if (!location.empty()) {
            current = location;
        }
        if (GbkContains(current, articleMarker, true)) {
            return current;
        }
        if (attempt < kAttempts) {
            std::this_thread::sleep_for(kRetryWait);
        }
    }
    return current;
}

// Holds the search back while more article jobs wait than the article pool has threads; a pool that no
// longer runs takes none, so then there is nothing to wait for.
void WaitForArticleRoom(Globals& globals) {
    while (globals.ArticlePool.QueuedTasks() > globals.ArticlePool.ThreadCount() &&
           globals.ArticlePool.State() == PoolState::Running) {
        std::this_thread::sleep_for(kBackPressureWait);
    }
}

// The article pool still takes new tasks.
bool ArticlesTaken(const Globals& globals) {
    return globals.ArticlePool.State() == PoolState::Running;
}

// An article job on its way through the article pool. The pool destroys a task it refuses or drops
// unrun, and a task that ends without settling its job goes the same way: the job then gives its
// address back and counts it as released.
class QueuedArticle {
public:
    QueuedArticle(std::shared_ptr<CollectionRun> run, ArticleJob job)
        : m_run(std::move(run)), m_job(std::move(job)) {}
    QueuedArticle(const QueuedArticle&) = delete;
    QueuedArticle& operator=(const QueuedArticle&) = delete;
    ~QueuedArticle() {
        if (m_run->handoff->Drop(*m_run->context, m_job)) {
            ++m_run->tally->released;
        }
    }

    void Run() {
        if (m_run->articleTask) {
            m_run->articleTask(*m_run->context, *m_run->tally, *m_run->handoff, m_job);
        }
    }

private:
    std::shared_ptr<CollectionRun> m_run;
    ArticleJob m_job;
};

bool SubmitArticleJob(const std::shared_ptr<CollectionRun>& run, const ArticleJob& job) {
    auto queued = std::make_shared<QueuedArticle>(run, job);
    return run->context->globals->ArticlePool.Submit([queued](int, int) { queued->Run(); });
}

}  // namespace

Text SearchHost(const Endpoints& endpoints) {
    return UrlHost(endpoints.search, true);
}

Text ArticleHost(const Endpoints& endpoints) {
    return UrlHost(endpoints.article, true);
}

Text SearchAddress(const Endpoints& endpoints, std::string_view keyword, int page, bool anySite) {
    const Text restriction = anySite ? Text() : "site%3A" + ArticleHost(endpoints) + "%20";
    const Text w = restriction + UrlEncode(keyword, {.keepUnreserved = true, .asUtf8 = true});
    const Text pn = std::to_string(page - 1) + "0";
    return Origin(endpoints.search) + "/s?ie=utf-8&mod=1&isbd=1&isid=" + kSessionId + "&wd=" + w +
           "&pn=" + pn + "&oq=" + w + "&ie=utf-8&rsv_pq=" + kSessionId + "&rsv_t=" + kToken + "&bs=" + w +
           "&rsv_sid=undefined&_ss=1&clist=" + kClientList + "&hsug=&f4s=1&csor=0&_cr1=32383";
}

Text SearchRequestHeaders(const Endpoints& endpoints) {
    return BrowserHeaderBlock(SearchHost(endpoints));
}

Text ArticleAddress(const Endpoints& endpoints, std::string_view id) {
    return Origin(endpoints.article) + "/s?id=" + Text(id);
}

Text ResultPageText(std::string_view body, std::string_view headers) {
    // The request accepts compressed pages, so an engine may well send one.
    return Utf8ToGbk(DecodeContent(body, headers));
}

std::vector<Text> ResultLinks(const Text& page) {
    const Text column = ElementAt(page, "<div id=#引号content_left#引号>", "<div", "</div>");
    std::vector<Text> links;
    for (const Text& block :
         AllElements(column, "<div class=\"result c-container \" id=\"", "<div", "</div>")) {
        const Text title = ElementAt(block, "<h3 ", "<h3", "</h3>");
        links.push_back(TextBetween(title, "href = \"", "\""));
    }
    return links;
}

Text PageStatusOf(const Text& outcome, int duplicates, int valid) {
    return outcome + " 重复[" + std::to_string(duplicates) + "]有效[" + std::to_string(valid) + "]";
}

Text PageStatus(bool found, int duplicates, int valid) {
    return PageStatusOf(found ? "成功" : "失败", duplicates, valid);
}

SearchPageKind SearchPage(const std::shared_ptr<CollectionRun>& run, const Text& keyword, int page,
                          Text& status, int& duplicates, int& valid) {
    EngineContext& context = *run->context;
    CollectionTally& tally = *run->tally;
    const bool anySite = context.settings->AnySite();
    const FetchedResultPage fetched = FetchResultPage(
        run, WholeCharacters(keyword), page, SearchAddress(context.endpoints, keyword, page, anySite));
    switch (fetched.kind) {
        case SearchPageKind::Blocked:
            status = PageStatusOf("被拦截", duplicates, valid);
            return fetched.kind;
        case SearchPageKind::Unreachable:
            ++tally.pagesUnreachable;
            status = PageStatusOf("无法访问", duplicates, valid);
            return fetched.kind;
        case SearchPageKind::Results:
        case SearchPageKind::Empty:
            break;
    }
    const std::vector<Text> links = ResultLinks(fetched.page);
    ++tally.pagesRead;
    if (links.empty()) {
        ++tally.pagesFailed;
        status = PageStatus(false, duplicates, valid);
        return SearchPageKind::Empty;
    }
    const Text articleMarker = "//" + ArticleHost(context.endpoints) + "/";
    for (const Text& link : links) {
        Text address;
        if (anySite) {
            address = AnySiteArticleAddress(context.endpoints, link);
            if (address.empty()) {
                continue;
            }
        } else {
            const Text resolved = ResolveLink(link, articleMarker);
            if (!GbkContains(resolved, articleMarker, true)) {
                continue;
            }
            const Text id = QueryParam(resolved, "id");
            if (id.empty()) {
                continue;
            }
            address = ArticleAddress(context.endpoints, id);
        }
        WaitForArticleRoom(*context.globals);
        const auto submit = [&run](const ArticleJob& job) { return SubmitArticleJob(run, job); };
        switch (run->handoff->Hand(context, address, keyword, submit)) {
            case AddressHandoff::Outcome::Queued:
            case AddressHandoff::Outcome::Released:  // the refused job counted itself as released
                ++valid;
                ++tally.articlesNew;
                break;
            case AddressHandoff::Outcome::Duplicate:
                ++duplicates;
                ++tally.duplicates;
                break;
            case AddressHandoff::Outcome::Unrecorded:  // a new article the database cannot take: not stored
                ++valid;
                ++tally.articlesNew;
                ++tally.unrecorded;
                ++tally.failed;
                break;
            case AddressHandoff::Outcome::Closed:
                break;
        }
    }
    status = PageStatus(true, duplicates, valid);
    return SearchPageKind::Results;
}

bool SearchKeyword(const std::shared_ptr<CollectionRun>& run, int row) {
    EngineContext& context = *run->context;
    // Once the article side has stopped, whatever a search found would only be released again: a task
    // still queued then (a stop after a pause holds every remaining row) is dropped, not run.
    if (!ArticlesTaken(*context.globals)) {
        return false;
    }
    int pages = 0;
    Text keyword;
    {
        std::lock_guard hold(context.globals->ControlsLock);
        pages = std::max(context.settings->PagesPerKeyword(), 1);
        keyword = context.keywords.Keyword(row);
        context.keywords.SetStatus(row, "…");
    }
    int duplicates = 0;
    int valid = 0;
    Text status;
    const Text shown = WholeCharacters(keyword);
    bool everyPageRead = true;
    for (int page = 1; page <= pages; ++page) {
        if (!ArticlesTaken(*context.globals)) {
            return false;  // stopped: the pages left would be searched for nothing
        }
        const Text number = PadNumber(page, 2);
        context.log.LogLine("搜索[" + shown + "]页码[" + number + "]…");
        const SearchPageKind kind = SearchPage(run, keyword, page, status, duplicates, valid);
        context.log.LogLine("搜索[" + shown + "]页码[" + number + "]_" + status);
        context.keywords.SetStatus(row, "搜索页码[" + number + "]_" + status);
        everyPageRead =
            everyPageRead && kind != SearchPageKind::Blocked && kind != SearchPageKind::Unreachable;
        if (kind == SearchPageKind::Blocked) {
            break;  // the engine still blocks: the pages after it would be blocked as well
        }
    }
    // The rows so far go from the log into the files, which may be copied while the run goes on.
    context.database->FoldLogs();
    if (everyPageRead) {
        ++run->tally->keywordsSearched;
    }
    return everyPageRead;
}

}  // namespace lanque
