/*
 * Judges single lines of page text as boilerplate, either by how they start or by a phrase found
 * anywhere in them. It also splits text into trimmed lines with those lines dropped.
 * SplitParagraphs trims each line before asking IsBoilerplateLine, so the start lists match only
 * once leading spaces are gone.
 */
#include "extract/boilerplate_lines.h"

#include <algorithm>

#include "text/utf8.h"

namespace lanque {

namespace {

// Past this many bytes a line is a paragraph of the article whatever it starts with.
constexpr std::size_t kMaxBoilerplateLine = 160;

// These match only at the very start of the line, byte for byte, so each letter-case form is
// listed on its own.
constexpr std::u8string_view kStarts[] = {
    u8"责任编辑",
    u8"（责任编辑",
    u8"(责任编辑",
    u8"【责任编辑",
    u8"[责任编辑",
    u8"编辑：",
    u8"编辑:",
    u8"本文来源",
    u8"来源：",
    u8"来源:",
    u8"原标题",
    u8"分享到",
    u8"相关阅读",
    u8"相关新闻",
    u8"相关文章",
    u8"版权所有",
    u8"Copyright",
    u8"copyright",
    u8"COPYRIGHT",
    u8"©",
    u8"(c) ",
    u8"All rights reserved",
    u8"Share this",
    u8"Share on",
    u8"Share:",
    u8"Follow us",
    u8"Follow @",
    u8"Sign up for",
    u8"Subscribe to",
    u8"Advertisement",
    u8"ADVERTISEMENT",
    u8"Related:",
    u8"Related Articles",
    u8"Read more:",
    u8"Click here",
    u8"打印本页",
    u8"关闭窗口",
    u8"返回顶部",
    u8"上一篇",
    u8"下一篇",
    u8"扫一扫",
    u8"点击进入",
};
// These match anywhere in the line, but only in lines short enough to pass the length check.
constexpr std::u8string_view kAnywhere[] = {
    u8"版权所有", u8"All rights reserved", u8"all rights reserved", u8"未经授权",
    u8"禁止转载", u8"Copyright ©",
};

std::string_view Trimmed(std::string_view line) {
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end) {
        std::size_t pos = begin;
        // The check walks whole code points, so multi-byte spaces are trimmed as well as ASCII
        // ones.
        if (!IsSpace(NextCodePoint(line, pos)))
            break;
        begin = pos;
    }
    while (end > begin) {
        std::size_t start = end - 1;
        // This steps back over continuation bytes (10xxxxxx) to the lead byte of the last code
        // point. For a line ending in a three-byte space, start moves back two more bytes.
        while (start > begin && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80)
            --start;
        std::size_t pos = start;
        if (!IsSpace(NextCodePoint(line, pos)))
            break;
        end = start;
    }
    return line.substr(begin, end - begin);
}

}  // namespace

bool IsBoilerplateLine(std::string_view line) {
    // The limit counts bytes, not characters: 54 three-byte Chinese characters make 162 bytes and
    // are always kept.
    if (line.size() > kMaxBoilerplateLine)
        return false;
    const auto startsWith = [&](std::u8string_view start) { return line.starts_with(AsBytes(start)); };
    const auto holds = [&](std::u8string_view part) {
        return line.find(AsBytes(part)) != std::string_view::npos;
    };
    return std::any_of(std::begin(kStarts), std::end(kStarts), startsWith) ||
           std::any_of(std::begin(kAnywhere), std::end(kAnywhere), holds);
}

std::vector<std::string> SplitParagraphs(std::string_view text) {
    std::vector<std::string> paragraphs;
    while (!text.empty()) {
        // When there is no '\n', find gives npos, and the line runs to the end of the text.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = Trimmed(text.substr(0, end));
        if (!line.empty() && !IsBoilerplateLine(line))
            paragraphs.emplace_back(line);
        // The min stops the cut at the text's end for a last line that has no break.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return paragraphs;
}

}  // namespace lanque
