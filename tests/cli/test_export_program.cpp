/*
 * Runs the export subcommand as a child process against a program folder holding three stored
 * rows, and reads each export back with Python's csv or json module. That checks the output
 * against an outside reader rather than against the exporter's own parser. SetUp writes the reader
 * script and stores the rows before any test runs. Export keeps the child's stdout and stderr for
 * the assertions that follow. Record builds the expected five-field UTF-8 array from GBK inputs.
 * The last test calls CsvRecord and JsonLine directly, without a process.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/export_command.h"
#include "cli_fixture.h"
#include "db/article_store.h"
#include "db/database_files.h"
#include "text/encodings.h"

namespace lanque {
namespace {

namespace fs = std::filesystem;
using test::CollectorProgramTest;
using test::Utf8;

// Reads an export back with Python's own csv or json module and prints its records as a JSON array of
// [keyword, title, body, id] arrays, header row included for CSV.
constexpr const char* kReadBack = R"(import csv, json, sys
kind, name = sys.argv[1], sys.argv[2]
with open(name, newline='', encoding='utf-8') as f:
    if kind == 'csv':
        rows = [row for row in csv.reader(f, strict=True)]
    else:
        rows = [[o['keyword'], o['title'], o['body'], o['id'], o['url']] for o in map(json.loads, f)]
print(json.dumps(rows))
)";

// The address each row is stored with: the title (commas, quotes) in a query.
Text AddressOf(const Text& title) {
    return "https://example.com/s?t=" + title;
}

class ExportProgramTest : public CollectorProgramTest {
protected:
    void SetUp() override {
        CollectorProgramTest::SetUp();
        ASSERT_TRUE(test::WriteFileBytes(m_dir.path() / "read_back.py", kReadBack));
        // Commas, quotes, line breaks, and characters that GBK has and GB2312 lacks (镕, 堃, 喆).
        for (const auto& [keyword, title, body, shared] : m_rows) {
            // The store takes a callable for the shared flag. The lambda captures each row's own
            // value, so only the third row is stored as shared.
            ASSERT_EQ(m_store->StoreArticle(
                          keyword, title, body, [shared] { return shared; }, AddressOf(title)),
                      StoreOutcome::Stored);
        }
    }

    // The export's records as Python reads them.
    nlohmann::json ReadBack(const std::string& kind, const fs::path& file) {
        std::string output;
        // The output is streamed on failure, so a Python traceback shows up in the test log.
        EXPECT_EQ(test::RunProgram({"python3", (m_dir.path() / "read_back.py").string(), kind, file.string()},
                                   output),
                  0)
            << output;
        // Parsing with exceptions off turns unreadable output into a discarded value. The test's
        // comparison then fails instead of the fixture throwing.
        return nlohmann::json::parse(output, nullptr, false);
    }

    std::optional<int> Export(std::vector<std::string> arguments) {
        // Every call runs as the export subcommand. Callers pass only its options.
        arguments.insert(arguments.begin(), "export");
        test::ChildProcess child(Command(arguments), Options());
        const std::optional<int> status = child.Wait();
        // Both streams are kept. The row-count message is read from stderr, while a run without
        // --out writes the data itself to stdout.
        m_errors = child.Errors();
        m_output = child.Output();
        return status;
    }

    struct Row {
        Text keyword;
        Text title;
        Text body;
        bool shared;
    };
    const std::vector<Row> m_rows = {
        {"镕堃,\"词\"", "标题,带\"引号\"", "<p>第一行</p>\r\n<p>第二行,\"喆\"</p>", false},
        {"镕堃,\"词\"", "第二篇", "正文\n换行", false},
        {"普通", "共享的一篇", "共享,正文", true},
    };
    // Built in the member initialiser, so it uses the base fixture's temporary folder before SetUp
    // stores rows through it.
    const std::unique_ptr<ArticleStore> m_store = MakeArticleStore(m_dir.path(), "");
    std::string m_errors;
    std::string m_output;
};

nlohmann::json Record(const Text& keyword, const Text& title, const Text& body, long long id) {
    return nlohmann::json::array(
        {GbkToUtf8(keyword), GbkToUtf8(title), GbkToUtf8(body), id, GbkToUtf8(AddressOf(title))});
}

TEST_F(ExportProgramTest, CsvIsReadBackByPythonsCsvModuleExactly) {
    const fs::path file = m_dir.path() / "out.csv";
    ASSERT_EQ(Export({"--format", "csv", "--out", file.string()}), 0) << m_errors;
    const nlohmann::json rows = ReadBack("csv", file);
    // Expected order is the header, then the shared row with an empty keyword and id 1, then the
    // two rows of the first keyword with ids 1 and 2.
    const nlohmann::json expected =
        nlohmann::json::array({nlohmann::json::array({"keyword", "title", "body", "id", "url"}),
                               Record("", "共享的一篇", "共享,正文", 1),
                               Record(m_rows[0].keyword, m_rows[0].title, m_rows[0].body, 1),
                               Record(m_rows[1].keyword, m_rows[1].title, m_rows[1].body, 2)});
    // CSV has no numbers: the ids come back as text.
    nlohmann::json expectedText = expected;
    for (std::size_t i = 1; i < expectedText.size(); ++i) {
        // Index 3 is the id column. Row 0 is skipped because it is the header, whose fields are
        // already text.
        expectedText[i][3] = std::to_string(expectedText[i][3].get<long long>());
    }
    EXPECT_EQ(rows, expectedText) << rows.dump();
    EXPECT_NE(m_errors.find(Utf8(u8"已导出 3 行")), std::string::npos) << m_errors;
    // Records end in CR LF, also the last.
    const std::string bytes = test::ReadFileBytes(file);
    // 27 bytes is exactly the header: 25 characters for the five names and their commas, plus CR
    // LF.
    EXPECT_EQ(bytes.substr(0, 27), "keyword,title,body,id,url\r\n");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

TEST_F(ExportProgramTest, JsonLinesAreReadBackByPythonsJsonModuleExactly) {
    // The keyword filter is passed in UTF-8, and only that keyword's two rows come back. The
    // shared row is left out.
    ASSERT_EQ(Export({"--format", "jsonl", "--keyword", GbkToUtf8(m_rows[0].keyword)}), 0) << m_errors;
    const fs::path file = m_dir.path() / "stdout.jsonl";
    // Stdout is saved to a file so the same Python reader can parse it.
    ASSERT_TRUE(test::WriteFileBytes(file, m_output));
    EXPECT_EQ(ReadBack("jsonl", file),
              nlohmann::json::array({Record(m_rows[0].keyword, m_rows[0].title, m_rows[0].body, 1),
                                     Record(m_rows[1].keyword, m_rows[1].title, m_rows[1].body, 2)}));
}

TEST_F(ExportProgramTest, MarkingTwiceExportsEachRowOnce) {
    const fs::path first = m_dir.path() / "first.jsonl";
    const fs::path second = m_dir.path() / "second.jsonl";
    ASSERT_EQ(Export({"--format", "jsonl", "--mark-published", "--out", first.string()}), 0) << m_errors;
    ASSERT_EQ(Export({"--format", "jsonl", "--mark-published", "--out", second.string()}), 0) << m_errors;
    EXPECT_EQ(ReadBack("jsonl", first).size(), 3u);
    // The second marked export finds every row already marked, so it writes an empty file.
    EXPECT_EQ(test::ReadFileBytes(second), "");
    ASSERT_EQ(m_store->StoreArticle("普通", "新的一篇", "新", nullptr, AddressOf("新的一篇")),
              StoreOutcome::Stored);
    ASSERT_EQ(Export({"--format", "jsonl", "--mark-published", "--out", second.string()}), 0) << m_errors;
    // Only the row stored after the marking is exported by the next marked run, with id 1 under
    // its keyword.
    EXPECT_EQ(ReadBack("jsonl", second), nlohmann::json::array({Record("普通", "新的一篇", "新", 1)}));
    ASSERT_EQ(Export({"--format", "csv", "--all"}), 0) << m_errors;
    // --all ignores the marks and writes four rows. Each record adds one LF through its CR LF
    // ending, and the two bodies holding line breaks add one each: 1 + 4 + 2 = 7.
    EXPECT_EQ(std::count(m_output.begin(), m_output.end(), '\n'),
              1 + 4 + 2);  // header, rows, two inner breaks
}

TEST_F(ExportProgramTest, AnOutputThatCannotBeWrittenMarksNothing) {
    ASSERT_EQ(
        Export({"--format", "csv", "--mark-published", "--out", (m_dir.path() / "no" / "such.csv").string()}),
        2);
    EXPECT_FALSE(m_errors.empty());
    // A following marked export to stdout still finds all 3 rows, so the failed run marked none.
    ASSERT_EQ(Export({"--format", "csv", "--mark-published"}), 0) << m_errors;
    EXPECT_NE(m_errors.find(Utf8(u8"已导出 3 行")), std::string::npos) << m_errors;
}

TEST_F(ExportProgramTest, AServerThatCannotBeReachedFailsTheExportWithTheDriversMessage) {
    // A free loopback port has nothing listening, so the ODBC driver reports a refused connection.
    const std::string unreachable =
        "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(test::FreeLoopbackPort()) +
        ";Database=x;Uid=x;Pwd=x;";
    // A database that cannot be reached exits with 1, and the driver's own text follows the
    // connection-failure prefix.
    ASSERT_EQ(Export({"--format", "csv", "--database", unreachable}), 1);
    EXPECT_NE(m_errors.find(Utf8(u8"数据库连接失败: ")), std::string::npos) << m_errors;
    EXPECT_NE(m_errors.find("Connection refused"), std::string::npos) << m_errors;
}

TEST(ExportRecords, CsvQuotesOnlyWhatNeedsQuotingAndJsonEscapes) {
    // The record's fields are given as keyword, id, title, body, url, but the CSV is written as
    // keyword, title, body, id, url. Only fields holding a comma are quoted here.
    EXPECT_EQ(CsvRecord({"a", 7, "plain", "x,y", "http://x/1?a=1,b"}),
              "a,plain,\"x,y\",7,\"http://x/1?a=1,b\"\r\n");
    // Embedded quotes are doubled, a field with CR LF is quoted, and empty fields stay bare.
    EXPECT_EQ(CsvRecord({"", 1, "say \"hi\"", "l1\r\nl2", ""}), ",\"say \"\"hi\"\"\",\"l1\r\nl2\",1,\r\n");
    EXPECT_EQ(JsonLine({"k", 3, "t\"", "b\r\n", "http://x/1"}),
              R"({"body":"b\r\n","id":3,"keyword":"k","title":"t\"","url":"http://x/1"})"
              "\n");
}

}  // namespace
}  // namespace lanque
