#include "settings/list_files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "concurrency/file_io.h"
#include "settings/unreadable_file.h"
#include "text/gbk.h"

namespace lanque {

namespace {

constexpr std::size_t kFixedBytes = 17;  // kind, image, state image, indent, value
constexpr char kRowRecord = 0;
constexpr char kColumnRecord = 1;
constexpr std::int32_t kNoImage = -1;

std::filesystem::path DataFolder(const std::filesystem::path& programFolder) {
    std::filesystem::path folder = programFolder / "data";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

void AppendInt(Bytes& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
}

std::int32_t IntAt(std::string_view bytes, std::size_t pos) {
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) {
        bits = (bits << 8) | static_cast<unsigned char>(bytes[pos + i]);
    }
    return static_cast<std::int32_t>(bits);
}

void AppendRecord(Bytes& out, char kind, std::int32_t value, const Text& text) {
    out.push_back(kind);
    AppendInt(out, kNoImage);
    AppendInt(out, kNoImage);  // the check state lives in the check file
    AppendInt(out, 0);         // indent
    AppendInt(out, value);
    out.append(text.data(), std::min(text.size(), std::strlen(text.c_str())));
    out.push_back('\0');
    out.push_back('\0');  // the empty second text
}

int IntValue(std::string_view text) {
    return static_cast<int>(std::clamp<long long>(TextToInt(text), std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

// Sets the check states from the check file's entries, row by row, until the entries run out.
void ApplyCheckEntries(std::vector<KeywordRow>& rows, std::string_view entries) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < rows.size() && pos < entries.size(); ++i) {
        std::size_t comma = entries.find(',', pos);
        if (comma == std::string_view::npos) {
            comma = entries.size();
        }
        rows[i].checkState = IntValue(entries.substr(pos, comma - pos));
        pos = comma + 1;
    }
}

}  // namespace

std::filesystem::path ListItemFile(const std::filesystem::path& programFolder) {
    return programFolder / "data" / u8"列表内容采集.ebb";
}

std::filesystem::path ListCheckFile(const std::filesystem::path& programFolder) {
    return programFolder / "data" / u8"列表内容采集.ebs";
}

Bytes ListItemBytes(const std::vector<KeywordRow>& rows) {
    Bytes out;
    std::size_t size = 0;
    for (const KeywordRow& row : rows) {
        size += 3 * (kFixedBytes + 2) + row.number.size() + row.keyword.size() + row.status.size();
    }
    out.reserve(size);
    for (const KeywordRow& row : rows) {
        AppendRecord(out, kRowRecord, row.value, row.number);
        AppendRecord(out, kColumnRecord, 0, row.keyword);
        AppendRecord(out, kColumnRecord, 0, row.status);
    }
    return out;
}

std::vector<KeywordRow> ParseListItems(std::string_view bytes, std::size_t* wholeBytes) {
    std::vector<KeywordRow> rows;
    std::size_t column = 0;
    std::size_t pos = 0;
    while (bytes.size() - pos > kFixedBytes) {
        const std::size_t textStart = pos + kFixedBytes;
        const std::size_t textEnd = bytes.find('\0', textStart);
        const std::size_t secondEnd =
            textEnd == std::string_view::npos ? textEnd : bytes.find('\0', textEnd + 1);
        if (secondEnd == std::string_view::npos) {
            break;  // a cut-off record
        }
        Text text(bytes.substr(textStart, textEnd - textStart));
        if (bytes[pos] == kRowRecord) {
            const std::int32_t state = IntAt(bytes, pos + 5);
            KeywordRow& row = rows.emplace_back();
            row.number = std::move(text);
            row.value = IntAt(bytes, pos + 13);
            row.checkState = state == 0 || state == 1 ? state : -1;
            column = 1;
        } else if (!rows.empty()) {
            if (column == 1) {
                rows.back().keyword = std::move(text);
            } else if (column == 2) {
                rows.back().status = std::move(text);
            }
            ++column;
        }
        pos = secondEnd + 1;
    }
    if (wholeBytes != nullptr) {
        *wholeBytes = pos;
    }
    return rows;
}

bool SaveListRows(const KeywordList& list, const std::filesystem::path& programFolder) {
    DataFolder(programFolder);
    const std::vector<KeywordRow> rows = list.Rows();
    const std::filesystem::path itemFile = ListItemFile(programFolder);
    const bool items = MakeWayForNewFile(itemFile, kListFileLimit) &&
                       ReplaceFileContents(itemFile, ListItemBytes(rows), FileAccess::OwnerOnly);
    Text checks;
    checks.reserve(rows.size() * 2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        checks += std::to_string(rows[i].checkState);
        checks += ',';
    }
    const std::filesystem::path checkFile = ListCheckFile(programFolder);
    return MakeWayForNewFile(checkFile, kListFileLimit) &&
           ReplaceFileContents(checkFile, checks, FileAccess::OwnerOnly) && items;
}

bool RestoreListRows(KeywordList& list, const std::filesystem::path& programFolder, LogSink* log) {
    DataFolder(programFolder);
    const std::filesystem::path itemFile = ListItemFile(programFolder);
    const std::filesystem::path checkFile = ListCheckFile(programFolder);
    const std::optional<Bytes> items = ReadWholeFile(itemFile, kListFileLimit);
    std::size_t wholeBytes = 0;
    std::vector<KeywordRow> rows = items ? ParseListItems(*items, &wholeBytes) : std::vector<KeywordRow>();
    const std::optional<Bytes> checks = ReadWholeFile(checkFile, kListFileLimit);
    if (checks) {
        ApplyCheckEntries(rows, *checks);
    }
    list.ReplaceRows(std::move(rows));

    // A file read only in part is set aside too: the rows read so far are all the next save would keep.
    const bool itemsRead = items ? wholeBytes == items->size() : !SomethingAt(itemFile);
    const bool checksRead = checks || !SomethingAt(checkFile);
    const DateTime now = DateTime::Now();
    if (!itemsRead) {
        SetUnreadableFileAside(itemFile, log, now);
        if (checks) {  // the check states of the rows set aside
            SetCompanionFileAside(checkFile, log, now);
        }
    }
    if (!checksRead) {
        SetUnreadableFileAside(checkFile, log, now);
    }
    return itemsRead && checksRead;
}

}  // namespace lanque
