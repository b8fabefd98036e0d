// A body's segmentation and the put-back of rewritten pieces, the two halves of the body rewrite around its
// requests: once with an answer taken from the input, and once with the answer of a service that returns
// each request unchanged (its line ends written as backslash-n). Properties: the put-back of an arbitrary
// answer never fails other than by refusing it; the unchanged answer gives the body back whenever the body
// is whole GBK (as every page is once converted from UTF-8), holds no placeholder text of its own, and no
// paragraph holds a line break (which travels as a space).
#include <cstdint>
#include <vector>

#include "collect/content_processing.h"
#include "fuzz_support.h"
#include "text/encodings.h"
#include "text/gbk.h"

namespace {

// What a service that changes nothing answers to a request: its line ends written as backslash-n.
lanque::Text UnchangedAnswer(const lanque::Text& request) {
    return lanque::GbkReplaceAll(request, "\r\n", "\\n");
}

bool HasNoLineBreak(const lanque::Text& text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const lanque::Text answer = lanque::fuzz::Piece(input, 4096);
    const lanque::Text body = input.ConsumeRemainingBytesAsString();

    const lanque::BodySegments segments = lanque::SegmentBody(body);
    lanque::fuzz::Require(segments.texts.size() == segments.paragraphs.size());
    const std::vector<lanque::RewriteRequest> requests = lanque::RewriteRequests(segments);
    (void)lanque::PutBackRewrittenPieces(segments, requests,
                                         std::vector<lanque::Text>(requests.size(), answer));

    std::vector<lanque::Text> unchanged;
    for (const lanque::RewriteRequest& request : requests) {
        unchanged.push_back(UnchangedAnswer(request.text));
    }
    const std::optional<lanque::Text> back = lanque::PutBackRewrittenPieces(segments, requests, unchanged);
    // A lone lead byte would take the backslash after it for its second byte.
    const bool wholeGbk = lanque::Utf8ToGbk(lanque::GbkToUtf8(body)) == body;
    bool plain = wholeGbk && body.find("[txt") == std::string::npos;
    for (const lanque::Text& text : segments.texts) {
        plain = plain && HasNoLineBreak(text);
    }
    if (plain) {
        lanque::fuzz::Require(back.has_value() && *back == body);
    }
    return 0;
}
