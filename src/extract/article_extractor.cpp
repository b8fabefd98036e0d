#include "extract/article_extractor.h"

#include <algorithm>

#include "extract/boilerplate_lines.h"
#include "extract/charset_decision.h"
#include "extract/main_content.h"
#include "extract/page_tree.h"
#include "extract/publish_date.h"
#include "text/encodings.h"
#include "text/utf8.h"

namespace lanque {

namespace {

constexpr std::size_t kBinarySample = 64 * 1024;

// Control bytes no text page holds (tab, line breaks, form feed and escape aside) in more than one byte of a
// hundred: an image, an archive, an executable.
bool LooksBinary(std::string_view page, const CharsetDecision& charset) {
    if (charset.name.starts_with("utf-16"))
        return false;
    const std::string_view sample = page.substr(0, kBinarySample);
    const auto controls = std::count_if(sample.begin(), sample.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' && byte != 0x1B;
    });
    return static_cast<std::size_t>(controls) * 100 > sample.size();
}

std::string Collapsed(std::string_view text) {
    std::string out;
    for (const std::string& line : SplitParagraphs(text)) {
        if (!out.empty())
            out += ' ';
        out += line;
    }
    std::string single;
    bool space = false;
    for (const char c : out) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            space = !single.empty();
            continue;
        }
        if (space)
            single += ' ';
        single += c;
        space = false;
    }
    return single;
}

std::string MetaContent(const PageTree& tree, std::string_view key) {
    for (const MetaValue& meta : tree.metas) {
        if (meta.key == key)
            return Collapsed(meta.content);
    }
    return {};
}

std::string FirstHeading(const PageTree& tree) {
    for (const std::int32_t heading : tree.headings) {
        std::string text;
        const PageNode& node = tree.nodes[static_cast<std::size_t>(heading)];
        for (std::int32_t i = heading; i < node.end; ++i) {
            if (tree.nodes[static_cast<std::size_t>(i)].tag == Tag::Text) {
                text.append(tree.TextOf(tree.nodes[static_cast<std::size_t>(i)]));
                text += ' ';
            }
        }
        text = Collapsed(text);
        if (!text.empty())
            return text;
    }
    return {};
}

// The <title> without the site's name: the longest of the parts its separators divide.
std::string TitleWithoutSite(const std::string& title) {
    static constexpr std::u8string_view kSeparators[] = {u8" | ", u8" - ", u8" _ ", u8"_",    u8" — ",
                                                         u8" – ", u8"——",  u8"|",   u8" :: ", u8" » "};
    for (const std::u8string_view separator : kSeparators) {
        const std::string_view mark = AsBytes(separator);
        if (title.find(mark) == std::string::npos)
            continue;
        std::string best;
        for (std::size_t start = 0;;) {
            const std::size_t end = std::min(title.find(mark, start), title.size());
            std::string part = Collapsed(std::string_view(title).substr(start, end - start));
            if (part.size() > best.size())
                best = part;
            if (end == title.size())
                break;
            start = end + mark.size();
        }
        return best;
    }
    return title;
}

// The article's own heading when the <title> holds it, else the title the page gives for sharing, else the
// <title> without the site's name.
std::string ChooseTitle(const PageTree& tree) {
    const std::string title = Collapsed(tree.title);
    const std::string heading = FirstHeading(tree);
    if (!heading.empty() && heading.size() <= 600 &&
        (title.find(heading) != std::string::npos || title.empty()))
        return heading;
    if (std::string shared = MetaContent(tree, "og:title"); !shared.empty())
        return shared;
    if (title.empty())
        return heading.size() <= 600 ? heading : std::string();
    return TitleWithoutSite(title);
}

Text InEncoding(const std::string& utf8, TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? utf8 : Utf8ToGbk(utf8);
}

}  // namespace

ExtractedArticle ExtractPageArticle(const PageSource& page, TextEncoding encoding) {
    ExtractedArticle article;
    const std::string_view bytes = page.bytes.substr(0, kMaxExtractedPageBytes);
    const CharsetDecision charset = DecideCharset(bytes, page.headers);
    article.charset = charset.name;
    if (bytes.empty()) {
        article.failure = "the page is empty";
        return article;
    }
    if (LooksBinary(bytes, charset)) {
        article.failure = "the page is binary, not text";
        return article;
    }
    // A page already in well-formed UTF-8 is parsed where it lies rather than copied.
    const bool readyAsItIs = charset.name == "utf-8" && !bytes.starts_with("\xEF\xBB\xBF") &&
                             bytes.find('\0') == std::string_view::npos && TallyUtf8(bytes).invalidBytes == 0;
    PageTree tree = readyAsItIs ? ParsePage(bytes) : ParsePage(DecodeToUtf8(bytes, charset));
    // The parser's buffers and the decoded copy are gone by now: the tree gives back its spare room before
    // the scoring adds its own tables beside it.
    tree.nodes.shrink_to_fit();
    tree.text.shrink_to_fit();
    const MainContent content = FindMainContent(tree);
    std::string body;
    for (const std::string& paragraph : content.paragraphs) {
        if (!body.empty())
            body += encoding == TextEncoding::Utf8 ? "\n\n" : "\r\n\r\n";
        body += paragraph;
    }
    if (body.empty())
        article.failure = "the page holds no text";
    article.title = InEncoding(ChooseTitle(tree), encoding);
    article.body = InEncoding(body, encoding);
    article.date = FindPublishDate(tree, content.first, page.url);
    return article;
}

}  // namespace lanque
