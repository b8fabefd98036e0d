// A search-result page through the collector's page processing: the reply body decoded by the content coding
// its headers name (taken from the input) and converted to GBK, then its result blocks and their title
// links, and each link's article id. Properties: a decoded page never passes the reply cap, and every link is
// a piece of the page.
#include <cstdint>

#include "collect/markup.h"
#include "collect/search_collector.h"
#include "fuzz_support.h"
#include "http/transfer_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string headers = "Content-Encoding: " + lanque::fuzz::Piece(input) + "\r\n";
    const std::string body = input.ConsumeRemainingBytesAsString();

    const lanque::Text page = lanque::ResultPageText(body, headers);
    // A GBK text is at most as long as the UTF-8 it came from plus the replacement of each bad byte.
    lanque::fuzz::Require(page.size() <= 2 * lanque::kDefaultMaxReplyBytes);
    for (const lanque::Text& link : lanque::ResultLinks(page)) {
        lanque::fuzz::Require(page.find(link) != std::string::npos);
        (void)lanque::QueryParam(link, "id");
    }
    return 0;
}
