#include "collect/content_processing.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "collect/markup.h"
#include "generate/rewrite_client.h"
#include "generate/translation.h"
#include "http/com_http_client.h"
#include "script/json_document.h"
#include "text/cutters.h"
#include "text/gbk.h"

namespace lanque {

namespace {

// The rewriting service is tried this often per request, this far apart, each try bounded so.
constexpr int kRewriteAttempts = 3;
constexpr std::chrono::milliseconds kRewriteRetry{100};
constexpr int kRewriteTimeoutSeconds = 60;
// Paragraphs are gathered into one request until the next would take it past this many bytes.
constexpr std::size_t kChunkBytes = 1000;

Text Placeholder(std::size_t n) {
    return "[txt" + std::to_string(n) + "]";
}

// Replaces the first occurrence of from in text by to; false when there is none.
bool ReplaceFirst(Text& text, std::string_view from, std::string_view to) {
    const std::size_t at = GbkFind(text, from);
    if (at == kNoPos) {
        return false;
    }
    text.replace(at, from.size(), to);
    return true;
}

// The number of the placeholder "[txt" + n + "]" that starts at, when 1 <= n <= count; and where it ends.
std::optional<std::size_t> PlaceholderEnd(std::string_view markup, std::size_t at, std::size_t count) {
    std::size_t end = at + 4;  // after "[txt"
    std::size_t number = 0;
    while (end < markup.size() && markup[end] >= '0' && markup[end] <= '9' && number <= count) {
        number = number * 10 + static_cast<std::size_t>(markup[end] - '0');
        ++end;
    }
    const bool wellFormed = end < markup.size() && markup[end] == ']' && markup[at + 4] != '0';
    return wellFormed && number >= 1 && number <= count ? std::optional(end + 1) : std::nullopt;
}

// Placeholders nothing was put into are taken out, in one pass over the markup.
Text WithoutPlaceholders(std::string_view markup, std::size_t count) {
    Text out;
    out.reserve(markup.size());
    GbkFinder finder(markup, "[txt");
    std::size_t done = 0;
    for (std::size_t at = finder.Next(0); at != kNoPos; at = finder.Next(at + 1)) {
        if (at < done) {
            continue;
        }
        if (const std::optional<std::size_t> end = PlaceholderEnd(markup, at, count)) {
            out.append(markup.substr(done, at - done));
            done = *end;
        }
    }
    out.append(markup.substr(done));
    return out;
}

// The markup with fills[j] in the place of placeholder j + 1, each looked for after the one before; the
// placeholders nothing was put into are taken out of the markup, never out of a fill. One pass over the
// markup, however many paragraphs it has.
Text FillPlaceholders(std::string_view markup, const std::vector<Text>& fills) {
    Text out;
    out.reserve(markup.size());
    std::size_t done = 0;
    for (std::size_t j = 0; j < fills.size(); ++j) {
        const Text placeholder = Placeholder(j + 1);
        const std::size_t at = GbkFind(markup, placeholder, done);
        if (at == kNoPos) {
            continue;
        }
        out += WithoutPlaceholders(markup.substr(done, at - done), fills.size());
        out += fills[j];
        done = at + placeholder.size();
    }
    out += WithoutPlaceholders(markup.substr(done), fills.size());
    return out;
}

// One request to the rewriting service with the account the settings hold now; the reply's "str".
Text RequestRewrite(const EngineContext& context, const Text& text) {
    const Text packed = PackText(text);
    const RewriteAccount account = context.settings->Account();
    ComHttpOptions options;
    options.method = Method::Post;
    options.postText = FormBody(account.user, packed, MakeSign(account.secret, packed));
    options.timeoutSeconds = kRewriteTimeoutSeconds;
    const Bytes reply = ComHttpClient(RewriteAddress(context.endpoints), options);
    JsonDocument document(JsonDocument::Variant::General);
    ReadReply(reply, document);
    return document.GetText("str");
}

// One pass: the first non-empty answer of up to three requests; empty when none came.
Text RewriteOnce(const EngineContext& context, const Text& text) {
    for (int attempt = 1; attempt <= kRewriteAttempts; ++attempt) {
        Text rewritten = RequestRewrite(context, text);
        if (!rewritten.empty()) {
            return rewritten;
        }
        if (attempt < kRewriteAttempts) {
            std::this_thread::sleep_for(kRewriteRetry);
        }
    }
    return {};
}

// A translation keeps the line end its paragraph was sent with; in the markup it would add a line break
// to the span, and a later rewrite would read it as the end of a paragraph of its own.
Text WithoutAddedLineEnd(Text translation, std::string_view text, std::string_view sent) {
    if (sent.size() == text.size()) {
        return translation;
    }
    if (translation.ends_with("\r\n")) {
        translation.resize(translation.size() - 2);
    } else if (translation.ends_with("\n")) {
        translation.pop_back();
    }
    return translation;
}

// Nothing but ordinary and full-width spaces, tabs and line breaks.
bool IsWhiteSpace(std::string_view text) {
    return RemoveBlanks(text).find_first_not_of(" \t\r\n") == std::string::npos;
}

// A paragraph as it travels to the rewriting service, where the answer's backslash-n ends a paragraph:
// its own backslashes go doubled, so that none of them reads as such an end, and its line breaks go as
// the spaces they are on a page, so that none of them ends it early. (A line break is never the second
// byte of a GBK character; a backslash may be.)
Text SentParagraph(std::string_view text) {
    Text sent = GbkReplaceAll(text, "\\", "\\\\");
    sent = GbkReplaceAll(sent, "\r\n", " ");
    std::replace(sent.begin(), sent.end(), '\r', ' ');
    std::replace(sent.begin(), sent.end(), '\n', ' ');
    return sent;
}

// The rewritten paragraphs in one request's answer. A backslash-n (or backslash-N) ends a paragraph and
// a backslash pair is one backslash of the text; any other backslash is taken as it is. Paragraphs are
// separated by two line ends and the answer may end with some or none, so stretches of nothing but white
// space are no pieces, and the line breaks a piece starts or ends with are dropped.
std::vector<Text> AnswerPieces(std::string_view answer) {
    std::vector<Text> pieces;
    Text piece;
    const auto endPiece = [&pieces, &piece] {
        if (!IsWhiteSpace(piece)) {
            const std::size_t first = piece.find_first_not_of("\r\n");
            const std::size_t last = piece.find_last_not_of("\r\n");
            pieces.push_back(piece.substr(first, last + 1 - first));
        }
        piece.clear();
    };
    for (std::size_t at = 0; at < answer.size();) {
        const std::size_t length = GbkCharLength(answer, at);
        const char next = at + 1 < answer.size() ? answer[at + 1] : '\0';
        if (length == 1 && answer[at] == '\\' && (next == 'n' || next == 'N')) {
            endPiece();
            at += 2;
        } else if (length == 1 && answer[at] == '\\' && next == '\\') {
            piece += '\\';
            at += 2;
        } else {
            piece.append(answer.substr(at, length));
            at += length;
        }
    }
    endPiece();
    return pieces;
}

}  // namespace

BodySegments SegmentBody(std::string_view body) {
    // A segment that starts inside the one before it ends where that one ends, so its text is that one's
    // text: it is no span of its own. The markup is built in one pass, segment after segment.
    std::vector<std::string_view> segments;
    for (std::string_view segment : SegmentViews(body, "<span", "</span>")) {
        if (segments.empty() || segment.data() >= segments.back().data() + segments.back().size()) {
            segments.push_back(segment);
        }
    }
    BodySegments result;
    result.markup.reserve(body.size());
    std::size_t done = 0;  // the body's bytes already in the markup
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string_view segment = segments[i];
        const Text paragraph = InnerText(segment, "</span>", ">");
        if (RemoveBlanks(paragraph).empty()) {
            continue;
        }
        Text marked(segment);
        ReplaceFirst(marked, ">" + paragraph + "</span>",
                     ">" + Placeholder(result.paragraphs.size() + 1) + "</span>");
        const auto at = static_cast<std::size_t>(segment.data() - body.data());
        result.markup.append(body.substr(done, at - done));
        result.markup += marked;
        done = at + segment.size();
        result.texts.push_back(paragraph);
        result.paragraphs.push_back(i + 1 < segments.size() ? paragraph + "\r\n" : paragraph);
    }
    result.markup.append(body.substr(done));
    return result;
}

StepResult TranslateBody(const EngineContext& context, const Text& body) {
    const BodySegments segmented = SegmentBody(body);
    StepResult result;
    std::vector<Text> translations;
    for (std::size_t j = 0; j < segmented.paragraphs.size(); ++j) {
        StepResult translated = TranslateText(context.endpoints, *context.settings, segmented.paragraphs[j]);
        if (translated.outcome != StepOutcome::Done) {
            return translated;
        }
        result.status = std::move(translated.status);
        translations.push_back(
            WithoutAddedLineEnd(std::move(translated.output), segmented.texts[j], segmented.paragraphs[j]));
    }
    result.outcome = StepOutcome::Done;
    result.output = FillPlaceholders(segmented.markup, translations);
    return result;
}

StepResult RewriteText(const EngineContext& context, const Text& text, int passes) {
    if (text.empty()) {
        return {StepOutcome::Done, {}, "成功"};
    }
    Text current = text;
    do {
        current = RewriteOnce(context, current);
        if (current.empty()) {
            return {StepOutcome::Failed, {}, "失败"};
        }
    } while (--passes > 0);
    return {StepOutcome::Done, std::move(current), "成功"};
}

StepResult RewriteBody(const EngineContext& context, const Text& body, int passes) {
    const BodySegments segmented = SegmentBody(body);
    const std::vector<RewriteRequest> requests = RewriteRequests(segmented);
    std::vector<Text> answers;
    for (const RewriteRequest& request : requests) {
        StepResult rewritten = RewriteText(context, request.text, passes);
        if (rewritten.outcome != StepOutcome::Done) {
            return rewritten;
        }
        answers.push_back(std::move(rewritten.output));
    }
    std::optional<Text> merged = PutBackRewrittenPieces(segmented, requests, answers);
    if (!merged) {
        return {StepOutcome::Failed, {}, "失败"};
    }
    return {StepOutcome::Done, std::move(*merged), "成功"};
}

// The requests of a body: paragraphs are added to the current chunk until the next would take it past
// kChunkBytes; the first paragraph starts a chunk of its own (with one more line end), and the last is
// always added to the chunk at hand, whatever its length. A paragraph of nothing but white space has
// nothing to rewrite and is not sent. No paragraphs to send: one empty request.
std::vector<RewriteRequest> RewriteRequests(const BodySegments& segmented) {
    std::vector<std::size_t> sent;
    for (std::size_t j = 0; j < segmented.texts.size(); ++j) {
        if (!IsWhiteSpace(segmented.texts[j])) {
            sent.push_back(j);
        }
    }
    std::vector<RewriteRequest> requests;
    RewriteRequest request;
    const std::size_t count = sent.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t j = sent[i];
        const bool hasLineEnd = segmented.paragraphs[j].size() != segmented.texts[j].size();
        const Text paragraph = SentParagraph(segmented.texts[j]) + (hasLineEnd ? "\r\n" : "");
        if (i == 0 && count > 1) {
            request.text = paragraph + "\r\n";
        } else if (i == count - 1) {
            request.text += paragraph;
        } else if (request.text.size() + paragraph.size() > kChunkBytes) {
            requests.push_back(std::move(request));
            request = {paragraph + "\r\n", {}};
        } else {
            request.text += paragraph + "\r\n";
        }
        request.paragraphs.push_back(j);
    }
    requests.push_back(std::move(request));
    return requests;
}

std::optional<Text> PutBackRewrittenPieces(const BodySegments& segmented,
                                           const std::vector<RewriteRequest>& requests,
                                           const std::vector<Text>& answers) {
    if (answers.size() != requests.size()) {
        return std::nullopt;
    }
    std::vector<Text> fills = segmented.texts;  // what is not sent stays as it is
    for (std::size_t k = 0; k < requests.size(); ++k) {
        std::vector<Text> pieces = AnswerPieces(answers[k]);
        // Pieces go to paragraphs by position: an answer with more or fewer of them than its request
        // has paragraphs would put rewritten text in the wrong paragraphs or drop some, so the body
        // counts as not rewritten.
        if (pieces.size() != requests[k].paragraphs.size()) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            fills[requests[k].paragraphs[i]] = std::move(pieces[i]);
        }
    }
    return FillPlaceholders(segmented.markup, fills);
}

}  // namespace lanque
