#include "cli/export_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/exit_status.h"
#include "db/article_store.h"
#include "settings/database_setting.h"
#include "text/encodings.h"

namespace lanque {

namespace {

std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        return value;
    }
    std::string quoted = "\"";
    for (char c : value) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

// Where the rows go: standard output, or a file written under a temporary name beside the one asked
// for and renamed into place at the end. It remembers the size at each flush, with the rows handed out
// by then, so that a failed export can keep exactly the rows whose marks were committed.
class Output {
public:
    bool Open(const std::optional<std::filesystem::path>& file, Text& error) {
        if (!file) {
            m_stream = stdout;
            return true;
        }
        m_file = *file;
        m_temporary =
            file->parent_path() / ("." + file->filename().string() + ".part-" + std::to_string(getpid()));
        m_stream = std::fopen(m_temporary.c_str(), "wb");
        if (!m_stream) {
            error = "无法写入 " + Utf8ToGbk(file->string()) + ": " + Utf8ToGbk(std::strerror(errno));
            return false;
        }
        return true;
    }

    bool Write(const std::string& bytes) {
        return std::fwrite(bytes.data(), 1, bytes.size(), m_stream) == bytes.size();
    }

    void Row() { ++m_rows; }

    // Out of the program's buffers, and for a file onto the disk, before the marks are committed.
    bool Flush() {
        if (std::fflush(m_stream) != 0 || (!m_file.empty() && fdatasync(fileno(m_stream)) != 0)) {
            return false;
        }
        Checkpoint();
        return true;
    }

    void Checkpoint() { m_checkpoints.emplace_back(m_rows, std::ftell(m_stream)); }

    // Ends the output. Complete: the file replaces the one asked for. Failed with committed rows: the
    // file is cut back to those rows and still replaces it; with none, the file asked for stays as it was.
    bool Finish(bool complete, long long committedRows) {
        if (m_file.empty()) {
            return std::fflush(m_stream) == 0 && complete;
        }
        bool ok = std::fflush(m_stream) == 0;
        long size = std::ftell(m_stream);
        if (!complete) {
            for (const auto& [rows, offset] : m_checkpoints) {
                if (rows == committedRows) {
                    size = offset;
                    break;
                }
            }
            ok = ftruncate(fileno(m_stream), size) == 0 && ok;
        }
        ok = std::fclose(m_stream) == 0 && ok;
        std::error_code error;
        if (complete || committedRows > 0) {
            std::filesystem::rename(m_temporary, m_file, error);
        } else {
            std::filesystem::remove(m_temporary, error);
        }
        return ok && !error && complete;
    }

private:
    std::filesystem::path m_file;
    std::filesystem::path m_temporary;
    FILE* m_stream = nullptr;
    long long m_rows = 0;
    std::vector<std::pair<long long, long>> m_checkpoints;  // rows handed out, bytes written
};

}  // namespace

std::string CsvHeader() {
    return "keyword,title,body,id,url\r\n";
}

std::string CsvRecord(const ResultRow& row) {
    return CsvField(GbkToUtf8(row.keyword)) + "," + CsvField(GbkToUtf8(row.title)) + "," +
           CsvField(GbkToUtf8(row.body)) + "," + std::to_string(row.id) + "," + CsvField(GbkToUtf8(row.url)) +
           "\r\n";
}

std::string JsonLine(const ResultRow& row) {
    const nlohmann::json line = {{"keyword", GbkToUtf8(row.keyword)},
                                 {"title", GbkToUtf8(row.title)},
                                 {"body", GbkToUtf8(row.body)},
                                 {"id", row.id},
                                 {"url", GbkToUtf8(row.url)}};
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

int RunExport(const ExportOptions& options, Console& console) {
    const std::unique_ptr<ArticleStore> store =
        MakeArticleStore(options.folder, DatabaseConnectionFor(options.folder, options.database), {},
                         [&console](const Text& line) { console.Note(line); });
    Output output;
    Text error;
    if (!output.Open(options.out, error)) {
        console.Note(error);
        return kExitBadInput;
    }
    const bool csv = options.format == ExportFormat::Csv;
    if (csv && !output.Write(CsvHeader())) {
        output.Finish(false, 0);
        console.Note("无法写出导出结果");
        return kExitNothing;
    }
    output.Checkpoint();
    const ResultSelection selection{
        .keyword = options.keyword, .includePublished = options.all, .markPublished = options.markPublished};
    const ExportResult result = store->ExportResults(
        selection,
        [&](const ResultRow& row) {
            output.Row();
            return output.Write(csv ? CsvRecord(row) : JsonLine(row));
        },
        [&] { return output.Flush(); });
    const bool finished = output.Finish(result.ok, result.rows);
    if (!result.ok || !finished) {
        Text note = "导出失败: " + (result.ok ? Text("无法写出导出结果") : result.error);
        if (options.markPublished && result.rows > 0) {
            note += "；已写出并标记为已发 " + std::to_string(result.rows) + " 行";
        }
        console.Note(note);
        return kExitNothing;
    }
    console.Note("已导出 " + std::to_string(result.rows) + " 行");
    return kExitDone;
}

}  // namespace lanque
