#include "controls/keyword_import.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "concurrency/file_io.h"
#include "text/file_text.h"
#include "text/gbk.h"

namespace lanque {

namespace {

// CR LF, a lone LF, a lone CR and a zero byte each end a line: a keyword holds none of them. None of
// them is ever the second byte of a GBK character.
constexpr std::string_view kLineEnds("\r\n\0", 3);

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

std::size_t ImportFile(KeywordList& list, const std::filesystem::path& file) {
    const std::optional<Bytes> bytes = ReadWholeFile(file, kKeywordFileLimit);
    return bytes ? ImportText(list, FileTextAsGbk(*bytes)) : 0;
}

}  // namespace lanque
