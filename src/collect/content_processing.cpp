#include "collect/content_processing.h"

#include <optional>
#include <string>

#include "app/activity_log.h"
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
constexpr int kRewriteRetryMs = 100;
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

// One request to the rewriting service with the account the window holds now; the reply's "str".
Text RequestRewrite(const AppContext& context, const Text& text) {
    const Text packed = PackText(text);
    const Text user = context.board.GetText(kRewriteUserBox);
    const Text secret = context.board.GetText(kRewriteSecretBox);
    ComHttpOptions options;
    options.method = Method::Post;
    options.postText = FormBody(user, packed, MakeSign(secret, packed));
    options.timeoutSeconds = kRewriteTimeoutSeconds;
    const Bytes reply = ComHttpClient(RewriteAddress(context.endpoints), options);
    JsonDocument document(JsonDocument::Variant::kGeneral);
    ReadReply(reply, document);
    return document.GetText("str");
}

// One pass: the first non-empty answer of up to three requests; empty when none came.
Text RewriteOnce(const AppContext& context, const Text& text) {
    for (int attempt = 1; attempt <= kRewriteAttempts; ++attempt) {
        Text rewritten = RequestRewrite(context, text);
        if (!rewritten.empty()) {
            return rewritten;
        }
        if (attempt < kRewriteAttempts) {
            PumpingSleep(kRewriteRetryMs);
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

// The request texts of a paragraph list: paragraphs are added to the current chunk until the next would
// take it past kChunkBytes; the first paragraph starts a chunk of its own (with one more line end), and
// the last is always added to the chunk at hand, whatever its length. No paragraphs: one empty chunk.
std::vector<Text> ChunkParagraphs(const std::vector<Text>& paragraphs) {
    std::vector<Text> chunks;
    Text chunk;
    const std::size_t count = paragraphs.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Text& paragraph = paragraphs[i];
        if (i == 0 && count > 1) {
            chunk = paragraph + "\r\n";
        } else if (i == count - 1) {
            chunk += paragraph;
        } else if (chunk.size() + paragraph.size() > kChunkBytes) {
            chunks.push_back(std::move(chunk));
            chunk = paragraph + "\r\n";
        } else {
            chunk += paragraph + "\r\n";
        }
    }
    chunks.push_back(std::move(chunk));
    return chunks;
}

// The rewritten paragraphs in the joined answers: line ends come back as backslash-n and paragraphs
// are separated by two of them, so every backslash pair or lone backslash left after decoding ends one.
std::vector<Text> AnswerPieces(const Text& joined) {
    Text decoded = GbkReplaceAll(joined, "\\N", "\\");
    decoded = GbkReplaceAll(decoded, "\\n", "\\");
    decoded = GbkReplaceAll(decoded, "\\\\", "\\");
    return GbkSplit(decoded, "\\");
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

int TranslateBody(const AppContext& context, const Text& body, Text& output, Text& status) {
    output.clear();
    const BodySegments segmented = SegmentBody(body);
    std::vector<Text> translations;
    for (std::size_t j = 0; j < segmented.paragraphs.size(); ++j) {
        Text translation;
        if (TranslateText(context, segmented.paragraphs[j], translation, status) != 1) {
            return -1;
        }
        translations.push_back(
            WithoutAddedLineEnd(std::move(translation), segmented.texts[j], segmented.paragraphs[j]));
    }
    output = FillPlaceholders(segmented.markup, translations);
    return 1;
}

int RewriteText(const AppContext& context, const Text& text, int passes, Text& output, Text& status) {
    output.clear();
    if (text.empty()) {
        status = "成功";
        return 1;
    }
    Text current = text;
    do {
        current = RewriteOnce(context, current);
        if (current.empty()) {
            status = "失败";
            return -1;
        }
    } while (--passes > 0);
    output = std::move(current);
    status = "成功";
    return 1;
}

int RewriteBody(const AppContext& context, const Text& body, int passes, Text& output, Text& status) {
    output.clear();
    const BodySegments segmented = SegmentBody(body);
    Text joined;
    for (const Text& chunk : RewriteRequests(segmented)) {
        Text rewritten;
        if (RewriteText(context, chunk, passes, rewritten, status) != 1) {
            return -1;
        }
        joined += rewritten;
    }
    std::optional<Text> merged = PutBackRewrittenPieces(segmented, joined);
    if (!merged) {
        status = "失败";
        return -1;
    }
    output = std::move(*merged);
    return 1;
}

std::vector<Text> RewriteRequests(const BodySegments& segmented) {
    return ChunkParagraphs(segmented.paragraphs);
}

std::optional<Text> PutBackRewrittenPieces(const BodySegments& segmented, const Text& joinedAnswers) {
    const std::vector<Text> pieces = AnswerPieces(joinedAnswers);
    // Pieces go to paragraphs by position: an answer with more or fewer of them would put rewritten
    // text in the wrong paragraphs or drop some, so the body counts as not rewritten.
    if (pieces.size() != segmented.paragraphs.size()) {
        return std::nullopt;
    }
    return FillPlaceholders(segmented.markup, pieces);
}

}  // namespace lanque
