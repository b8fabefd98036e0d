// The markup helpers over a page of outside bytes, with markers taken from the input. Properties: every
// element and segment found is a piece of the page that starts with its marker.
#include <cstdint>

#include "collect/markup.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lanque::fuzz::Piece;
    using lanque::fuzz::Require;
    FuzzedDataProvider input(data, size);
    const std::string start = Piece(input);
    const std::string open = Piece(input, 8);
    const std::string close = Piece(input, 8);
    const long long position = input.ConsumeIntegralInRange<long long>(-2, 4096);
    const bool ignoreCase = input.ConsumeBool();
    const std::string page = input.ConsumeRemainingBytesAsString();

    long long next = 0;
    const lanque::Text element = lanque::ElementAt(page, start, open, close, position, ignoreCase, &next);
    Require(element.empty() || page.find(element) != std::string::npos);
    Require(next >= 0 && next <= static_cast<long long>(page.size()) + 1);
    for (const lanque::Text& each : lanque::AllElements(page, start, open, close))
        Require(page.find(each) != std::string::npos);
    for (const lanque::Text& segment : lanque::AllSegments(page, start, close)) {
        Require(segment.compare(0, start.size(), start) == 0 || start.empty());
        (void)lanque::InnerText(segment, close, open.empty() ? ">" : open);
    }
    (void)lanque::InnerText(page, close);
    (void)lanque::LocationValue(page);
    (void)lanque::QueryParam(page, start);
    return 0;
}
