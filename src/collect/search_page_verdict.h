#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "text/text.h"

// What a search engine's answer to one result-page request was: a page with results, a page without
// any, a block (the engine wants the requester verified, or refuses it for a while), or no answer at all.
namespace lanque {

enum class SearchPageKind {
    Results,      // the page held result blocks
    Empty,        // an answer without result blocks
    Blocked,      // 403, 429 or 503, a redirect off the engine's host, or a page with a verification marker
    Unreachable,  // refused, reset or timed out: no status arrived
};

// One answer as the search task received it, redirects within the engine's host already followed.
struct SearchAnswer {
    int status = 0;     // 0 when no reply arrived
    Text headers;       // the reply's header lines
    Text page;          // the body as GBK text
    bool whole = true;  // the body arrived whole
};

struct SearchPageVerdict {
    SearchPageKind kind = SearchPageKind::Empty;
    // For a block: the wait the engine asked for (Retry-After in seconds), when it named one.
    std::optional<std::chrono::seconds> retryAfter;
};

// The verification markers a result page of the public engine shows instead of results; the reference
// engine's verification page holds them too.
std::vector<Text> DefaultBlockMarkers();

// Sorts an answer. engineHost is the engine's host with its port when one is written ("127.0.0.1:18603");
// a page that holds result blocks is a result page whatever else it says.
SearchPageVerdict ClassifySearchAnswer(const SearchAnswer& answer, std::string_view engineHost,
                                       const std::vector<Text>& markers);

// Whether a redirect's Location leaves the engine's host; a relative one stays.
bool LeavesHost(std::string_view location, std::string_view engineHost);

}  // namespace lanque
