#include "collect/result_page_fetch.h"

#include <thread>

#include "collect/markup.h"
#include "collect/search_collector.h"
#include "http/header_helpers.h"
#include "http/proxied_get.h"
#include "http/proxy_signature.h"
#include "http/request.h"
#include "http/wininet_client.h"
#include "text/gbk.h"

namespace lanque {

namespace {

constexpr int kEmptyAttempts = 3;
constexpr std::chrono::milliseconds kEmptyRetryWait{200};
constexpr int kMaxRedirects = 10;

// The request of one step, as the direct or the proxied request function sends it, redirects left to us.
HttpRequest DescribeStep(EngineContext& context, const Text& url, bool freshExit) {
    if (context.settings->SearchThroughProxy()) {
        const ProxyOrder order = context.settings->Proxy();
        ComHttpOptions options;
        const Text signedLine =
            ProxySignature(order.number, order.secret, options.proxy, context.endpoints.proxy);
        options.extraHeaders = ProxiedGetHeaders(SearchHost(context.endpoints), signedLine);
        options.noRedirect = true;
        HttpRequest request = ComHttpRequest(url, options);
        request.freshConnection = freshExit;
        return request;
    }
    WinInetOptions options;
    options.extraHeaders = SearchRequestHeaders(context.endpoints);
    options.sendCookies = Text();  // present and empty: no shared cookie store
    options.noRedirect = true;
    return WinInetRequest(url, options);
}

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Waits while the engine's host is held back; false when the run was stopped meanwhile.
bool WaitForHost(const CollectionRun& run, const Text& host) {
    const auto now = HostBackoff::Clock::now();
    const auto notBefore = run.backoff->NotBefore(host);
    if (notBefore <= now) {
        return true;
    }
    return run.status->WaitWhileGoingOnFor(std::chrono::ceil<std::chrono::milliseconds>(notBefore - now));
}

}  // namespace

SearchAnswer RequestResultPage(EngineContext& context, const Text& address, bool freshExit) {
    const Text engineHost = SearchHost(context.endpoints);
    Text url = address;
    SearchAnswer answer;
    for (int step = 0; step <= kMaxRedirects; ++step) {
        const HttpReply reply = SendRequest(DescribeStep(context, url, freshExit));
        answer.status = reply.headerBlock.empty() ? 0 : reply.status;
        answer.headers = reply.headerBlock;
        answer.whole = reply.ok();
        answer.page = ResultPageText(reply.body, reply.headerBlock);
        const Text location = HeaderValueIgnoringCase(answer.headers, "Location");
        if (!IsRedirect(answer.status) || location.empty() || LeavesHost(location, engineHost)) {
            break;
        }
        url = ResolveLocation(url, location);
    }
    return answer;
}

Text WaitText(std::chrono::milliseconds wait) {
    if (wait < std::chrono::seconds(1)) {
        return std::to_string(wait.count()) + "毫秒";
    }
    return std::to_string(std::chrono::ceil<std::chrono::seconds>(wait).count()) + "秒";
}

FetchedResultPage FetchResultPage(const std::shared_ptr<CollectionRun>& run, const Text& shown, int page,
                                  const Text& address) {
    EngineContext& context = *run->context;
    const Text host = SearchHost(context.endpoints);
    const BlockHandling handling = context.settings->Blocking();
    const std::vector<Text> markers = handling.markers.empty() ? DefaultBlockMarkers() : handling.markers;
    bool freshExit = false;
    for (int blocks = 1;; ++blocks) {
        if (!WaitForHost(*run, host)) {
            return {SearchPageKind::Blocked, {}};
        }
        SearchAnswer answer;
        SearchPageVerdict verdict;
        for (int attempt = 1; attempt <= kEmptyAttempts; ++attempt) {
            answer = RequestResultPage(context, address, freshExit);
            verdict = ClassifySearchAnswer(answer, host, markers);
            if (!answer.page.empty() || verdict.kind == SearchPageKind::Blocked ||
                attempt == kEmptyAttempts) {
                break;
            }
            std::this_thread::sleep_for(kEmptyRetryWait);
        }
        if (verdict.kind != SearchPageKind::Blocked) {
            run->backoff->Answered(host);
            return {verdict.kind, std::move(answer.page)};
        }
        ++run->tally->pagesBlocked;
        const Text prefix = "搜索[" + shown + "]页码[" + PadNumber(page, 2) + "]_被拦截";
        if (blocks >= handling.triesPerPage) {
            context.log.LogLine(prefix + "，留待下次运行");
            return {SearchPageKind::Blocked, {}};
        }
        const HostBackoff::Step step =
            run->backoff->Blocked(host, handling, verdict.retryAfter, HostBackoff::Clock::now());
        run->tally->heldBackMs += step.heldBack.count();
        context.log.LogLine(prefix + "，等待" + WaitText(step.wait));
        // A dynamic forwarding proxy picks the exit per connection: the next try goes out on a new one.
        freshExit = context.settings->SearchThroughProxy();
    }
}

}  // namespace lanque
