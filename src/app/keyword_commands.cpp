#include "app/keyword_commands.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "app/file_io.h"
#include "concurrency/message_pump.h"
#include "text/encodings.h"
#include "text/gbk.h"

namespace lanque {

namespace {

constexpr std::size_t kLinesBetweenPumps = 10000;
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

std::size_t ImportFile(KeywordList& list, const std::filesystem::path& file) {
    const std::optional<Bytes> bytes = ReadWholeFile(file, kKeywordFileLimit);
    return bytes ? ImportText(list, ImportedFileText(*bytes)) : 0;
}

}  // namespace

std::size_t ImportText(KeywordList& list, const Text& text, const Text& separator,
                       const std::vector<int>& fields) {
    const int largest = fields.empty() ? 0 : std::max(0, *std::max_element(fields.begin(), fields.end()));
    const std::string_view all(text);
    std::vector<KeywordRow> rows;
    std::size_t linesRead = 0;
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
        if (++linesRead % kLinesBetweenPumps == 0) {
            PumpMessages();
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
    list.Renumber(&PumpMessages);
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
    const bool ascii = std::all_of(view.begin(), view.end(), [](char c) { return (c & 0x80) == 0; });
    return !ascii && IsValidUtf8(view) ? Utf8ToGbk(view) : bytes;
}

std::size_t ImportKeywordFile(AppContext& context, std::optional<std::filesystem::path> file) {
    if (!file) {
        OpenFileRequest request;
        request.filter = kKeywordFileFilter;
        request.initialDirectory = context.folder.string();
        request.fileMustExist = true;
        const Text chosen = context.desktop->OpenFile(request);
        if (chosen.empty()) {
            return 0;
        }
        file = std::filesystem::path(chosen);
    }
    return ImportFile(context.keywords, *file);
}

std::size_t ImportDroppedFiles(AppContext& context, const std::vector<std::filesystem::path>& files) {
    std::size_t added = 0;
    for (const std::filesystem::path& file : files) {
        added += ImportFile(context.keywords, file);
    }
    return added;
}

std::size_t ImportClipboard(AppContext& context) {
    const Text text = context.desktop->ClipboardText();
    return text.empty() ? 0 : ImportText(context.keywords, text);
}

void SetAllChecks(KeywordList& list, int state) {
    list.ChangeAllChecks([state](int) { return state; });
}

void InvertChecks(KeywordList& list) {
    list.ChangeAllChecks([](int state) { return state == 1 ? 0 : 1; });
}

bool ExportKeywords(AppContext& context) {
    if (context.keywords.RowCount() == 0) {
        return false;
    }
    SaveFileRequest request;
    request.filter = kKeywordFileFilter;
    request.initialDirectory = context.folder.string();
    request.defaultExtension = ".txt";
    request.confirmOverwrite = true;
    const Text chosen = context.desktop->SaveFile(request);
    if (chosen.empty()) {
        return false;
    }
    Text out;
    for (const KeywordRow& row : context.keywords.Rows()) {
        if (!row.keyword.empty()) {
            out += row.keyword;
            out += kCrLf;
        }
    }
    return ReplaceFileContents(std::filesystem::path(chosen), out);
}

void ClearList(KeywordList& list) {
    list.Clear();
}

}  // namespace lanque
