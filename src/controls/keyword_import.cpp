#include "controls/keyword_import.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "concurrency/file_io.h"
#include "text/encodings.h"
#include "text/gbk.h"
#include "text/utf8.h"

namespace lanque {

namespace {

// CR LF, a lone LF, a lone CR and a zero byte each end a line: a keyword holds none of them. None of
// them is ever the second byte of a GBK character.
constexpr std::string_view kLineEnds("\r\n\0", 3);
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeByteOrderMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeByteOrderMark = "\xFE\xFF";

// The line's pieces between separators, at most count of them; the last one ends at a separator too.
std::vector<std::string_view> SplitLine(std::string_view line, std::string_view separator,
                                        std::size_t count) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (pieces.size() < count) {
        const std::size_t found = GbkFind(line, separator, start);
        if (found == kNoPos) {
            pieces.push_back(line.substr(start));
            break;
        }
        pieces.push_back(line.substr(start, found - start));
        start = found + separator.size();
    }
    return pieces;
}

// The row a line adds; nothing when it gives fewer pieces than fields has numbers.
std::optional<KeywordRow> RowOfLine(std::string_view line, std::string_view separator,
                                    const std::vector<int>& fields, std::size_t pieceCount) {
    const std::vector<std::string_view> pieces = SplitLine(line, separator, pieceCount);
    std::vector<std::string_view> taken;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (std::find(fields.begin(), fields.end(), static_cast<int>(i + 1)) != fields.end()) {
            taken.push_back(pieces[i]);
        }
    }
    if (taken.size() < fields.size()) {
        return std::nullopt;
    }
    KeywordRow row;
    row.checkState = 1;
    if (!taken.empty()) {
        row.keyword = Text(taken[0]);
    }
    if (taken.size() > 1) {
        row.status = Text(taken[1]);
    }
    return row;
}

// Whether a character belongs in Chinese text: ideographs, CJK punctuation and symbols, kana, full-width
// forms, and the punctuation and symbols that GBK carries besides (“” … ① ■ ★).
bool IsChineseTextCharacter(char32_t c) {
    return (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE10 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// The non-ASCII characters of valid UTF-8, and how many of them do not belong in Chinese text.
struct CharacterCount {
    std::size_t nonAscii = 0;
    std::size_t foreign = 0;
};

CharacterCount CountUtf8Characters(std::string_view utf8) {
    CharacterCount count;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, pos);
        if (c >= 0x80) {
            ++count.nonAscii;
            count.foreign += IsChineseTextCharacter(c) ? 0 : 1;
        }
    }
    return count;
}

// The characters of the bytes read as GBK that do not belong in Chinese text; bytes that form no GBK
// character count as such too.
std::size_t ForeignCharactersAsGbk(std::string_view bytes) {
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < bytes.size(); pos += GbkCharLength(bytes, pos)) {
        characters += static_cast<unsigned char>(bytes[pos]) >= 0x80 ? 1 : 0;
    }
    const CharacterCount decoded = CountUtf8Characters(GbkToUtf8(bytes));  // skips what is no GBK
    return decoded.foreign + (characters > decoded.nonAscii ? characters - decoded.nonAscii : 0);
}

}  // namespace

std::size_t ImportText(KeywordList& list, const Text& text, const Text& separator,
                       const std::vector<int>& fields) {
    const int largest = fields.empty() ? 0 : std::max(0, *std::max_element(fields.begin(), fields.end()));
    const std::string_view all(text);
    std::vector<KeywordRow> rows;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = std::min(all.find_first_of(kLineEnds, start), all.size());
        const std::string_view line = all.substr(start, end - start);
        start = all.substr(end).starts_with(kCrLf) ? end + kCrLf.size() : end + 1;
        if (!line.empty()) {
            if (std::optional<KeywordRow> row =
                    RowOfLine(line, separator, fields, static_cast<std::size_t>(largest))) {
                rows.push_back(std::move(*row));
            }
        }
    }
    const std::size_t added = rows.size();
    if (added == 0) {
        return 0;
    }
    // Numbered before they are added, so that renumbering an intact list changes nothing.
    const std::size_t before = list.RowCount();
    for (std::size_t i = 0; i < added; ++i) {
        rows[i].number = std::to_string(before + i + 1);
    }
    list.AppendRows(std::move(rows));
    list.Renumber();
    return added;
}

Text ImportedFileText(const Bytes& bytes) {
    const std::string_view view(bytes);
    if (view.starts_with(kUtf8ByteOrderMark)) {
        return Utf8ToGbk(view.substr(kUtf8ByteOrderMark.size()));
    }
    // What some editors save as "Unicode".
    if (view.starts_with(kUtf16LeByteOrderMark)) {
        return ConvertCodePage(view.substr(kUtf16LeByteOrderMark.size()), "UTF-16LE", "GBK");
    }
    if (view.starts_with(kUtf16BeByteOrderMark)) {
        return ConvertCodePage(view.substr(kUtf16BeByteOrderMark.size()), "UTF-16BE", "GBK");
    }
    if (!IsValidUtf8(view)) {
        return bytes;
    }
    const CharacterCount asUtf8 = CountUtf8Characters(view);
    // Bytes that read both ways (GBK "模小" is UTF-8 "ģС") are taken in the reading that gives Chinese
    // text; on a tie, as UTF-8. ASCII reads the same either way.
    if (asUtf8.nonAscii == 0 || (asUtf8.foreign > 0 && ForeignCharactersAsGbk(view) < asUtf8.foreign)) {
        return bytes;
    }
    return Utf8ToGbk(view);
}

std::size_t ImportFile(KeywordList& list, const std::filesystem::path& file) {
    const std::optional<Bytes> bytes = ReadWholeFile(file, kKeywordFileLimit);
    return bytes ? ImportText(list, ImportedFileText(*bytes)) : 0;
}

}  // namespace lanque
