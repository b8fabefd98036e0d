#include "collect/search_page_verdict.h"

#include <charconv>

#include "collect/search_collector.h"
#include "http/header_helpers.h"
#include "text/cutters.h"
#include "text/gbk.h"

namespace lanque {

namespace {

bool IsBlockingStatus(int status) {
    return status == 403 || status == 429 || status == 503;
}

bool IsRedirect(int status) {
    return status >= 300 && status < 400;
}

// Retry-After in seconds; a date or anything else names no wait we use.
std::optional<std::chrono::seconds> RetryAfter(std::string_view headers) {
    const Text value = HeaderValueIgnoringCase(headers, "Retry-After");
    long long seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || seconds < 0) {
        return std::nullopt;
    }
    return std::chrono::seconds(seconds);
}

bool HoldsMarker(const Text& page, const std::vector<Text>& markers) {
    for (const Text& marker : markers) {
        if (!marker.empty() && GbkContains(page, marker, false)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<Text> DefaultBlockMarkers() {
    // The public engine's verification page is titled "…安全验证" and posts its form to its verification
    // host.
    return {"安全验证", "wappass.baidu.com"};
}

bool LeavesHost(std::string_view location, std::string_view engineHost) {
    const std::string_view trimmed = TrimAscii(location);
    if (trimmed.rfind("//", 0) == 0) {
        return !AsciiEqualsIgnoreCase(UrlHost("http:" + Text(trimmed), true), engineHost);
    }
    if (trimmed.find("://") == std::string_view::npos) {
        return false;  // relative: on the same host
    }
    return !AsciiEqualsIgnoreCase(UrlHost(trimmed, true), engineHost);
}

SearchPageVerdict ClassifySearchAnswer(const SearchAnswer& answer, std::string_view engineHost,
                                       const std::vector<Text>& markers) {
    if (answer.status == 0) {
        return {SearchPageKind::Unreachable, std::nullopt};
    }
    if (IsBlockingStatus(answer.status)) {
        return {SearchPageKind::Blocked, RetryAfter(answer.headers)};
    }
    if (IsRedirect(answer.status) &&
        LeavesHost(HeaderValueIgnoringCase(answer.headers, "Location"), engineHost)) {
        return {SearchPageKind::Blocked, std::nullopt};
    }
    if (!ResultLinks(answer.page).empty()) {
        return {SearchPageKind::Results, std::nullopt};
    }
    if (HoldsMarker(answer.page, markers)) {
        return {SearchPageKind::Blocked, std::nullopt};
    }
    return {answer.whole ? SearchPageKind::Empty : SearchPageKind::Unreachable, std::nullopt};
}

}  // namespace lanque
