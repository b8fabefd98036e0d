#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "collect/engine_context.h"
#include "generate/step_result.h"
#include "text/text.h"

// The processing an article task can run on a collected title and body before storing them: the
// translation round trip and the rewriting service, each applied to the title and, paragraph by
// paragraph, to the body. Every step answers how it ended, its output (empty on failure) and the status
// text the task writes into its log lines. The steps run on article task threads, several at once; they
// read the settings at the moment they need them (the rewriting account at each request).
namespace lanque {

// A body's paragraphs cut out of its markup. The text of the n-th non-blank span (from 1) is replaced
// by "[txt" + n + "]", so the surrounding markup survives any processing; spans holding only blanks
// (ordinary or full-width) stay as they are.
struct BodySegments {
    Text markup;
    // The text of each such span, as it stands in the markup.
    std::vector<Text> texts;
    // The same followed by "\r\n", but for a span that is the last span of the body: what is sent.
    std::vector<Text> paragraphs;
};
BodySegments SegmentBody(std::string_view body);

// Every paragraph through the translation round trip, put back in place without the line end it was
// sent with. A body without paragraphs comes back unchanged without a request; a paragraph that fails
// fails the whole body. The status is the last paragraph's (none without paragraphs).
StepResult TranslateBody(const EngineContext& context, const Text& body);

// The text through the rewriting service, passes times (at least once), each pass on the result of the
// one before. Status "成功" or "失败". An empty text is "成功" without a request. The result is used as
// the service sends it: its line breaks stay the two characters "\" "n".
StepResult RewriteText(const EngineContext& context, const Text& text, int passes);

// The body's paragraphs through the rewriting service in requests of about 1000 bytes, each rewritten
// piece put back in its paragraph's place. Fails as a whole ("失败") when a request fails or when a
// request's answer does not hold one piece for each of its paragraphs.
StepResult RewriteBody(const EngineContext& context, const Text& body, int passes);

// One request of a body's rewrite: its text and the paragraphs it carries (numbers into
// BodySegments::texts, in order).
struct RewriteRequest {
    Text text;
    std::vector<std::size_t> paragraphs;
};

// The two halves of RewriteBody around its requests. The requests: the paragraphs gathered into texts
// of about 1000 bytes, each paragraph's backslashes doubled and its line breaks made spaces; paragraphs
// of nothing but white space are not sent (nothing to send: one empty request). Then the body with the
// pieces of each request's answer put in the places of that request's paragraphs; nothing when an
// answer holds more or fewer pieces than its request has paragraphs, or answers and requests differ in
// number.
std::vector<RewriteRequest> RewriteRequests(const BodySegments& segmented);
std::optional<Text> PutBackRewrittenPieces(const BodySegments& segmented,
                                           const std::vector<RewriteRequest>& requests,
                                           const std::vector<Text>& answers);

}  // namespace lanque
