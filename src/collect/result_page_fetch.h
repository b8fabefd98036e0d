#pragma once

#include <chrono>
#include <memory>

#include "collect/collection_run.h"
#include "collect/search_page_verdict.h"
#include "text/text.h"

// Fetching one result page the way the search task reads it: directly or through the forwarding proxy,
// redirects followed on the engine's own host only, and a blocked answer waited out and tried again.
namespace lanque {

// One request for the result page at the address, with the answer as it came. Directly, or through the
// forwarding proxy while the settings say so; freshExit sends a proxied request on a new connection, so
// the proxy forwards it from another exit. A redirect on the engine's host is followed (at most ten); one
// off it is the answer.
SearchAnswer RequestResultPage(EngineContext& context, const Text& address, bool freshExit);

// A wait as the log says it: "N秒" from a second on (rounded up), "N毫秒" below.
Text WaitText(std::chrono::milliseconds wait);

struct FetchedResultPage {
    SearchPageKind kind = SearchPageKind::Empty;
    Text page;  // the page's GBK text, for a result page or an empty one
};

// The result page of the keyword's page n at the address. An empty answer or none is tried up to three
// times, 200 ms apart. A blocked answer is counted, the engine's host is left alone for its back-off
// (every search task of the run waits it out) and, with the proxy on, the next try goes out from another
// exit; after the handling's tries the page is given up as Blocked, and a stop ends the wait at once
// with Blocked too. Each block is logged as "搜索[k]页码[N]_被拦截，等待W" (shown is the keyword as the log
// shows it).
FetchedResultPage FetchResultPage(const std::shared_ptr<CollectionRun>& run, const Text& shown, int page,
                                  const Text& address);

}  // namespace lanque
