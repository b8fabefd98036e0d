/*
 * Runs the extract subcommand on HTML files written to a temporary folder and checks what it
 * prints for each file. Page builds a page with a navigation link, a publication date line and two
 * copies of one paragraph. The extractor is expected to return the title, the two paragraphs
 * joined by a blank line, the date in ISO form and the detected charset. Extract prepends the
 * subcommand and keeps stdout and stderr.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "text/encodings.h"

namespace lanque {
namespace {

namespace fs = std::filesystem;
using test::CollectorProgramTest;
using test::Utf8;

const std::string kParagraph = Utf8(
    u8"今天上午，市政府召开新闻发布会，介绍了今年上半年全市经济运行的情况，各项主要指标保持平稳增长，就业稳定"
    u8"。");

// The navigation and date blocks sit outside the content div. The expected body holds only the two
// paragraphs.
std::string Page(const std::string& title) {
    return "<html><head><title>" + title + "</title></head><body><div class=\"nav\"><a href=\"/\">" +
           Utf8(u8"首页") + "</a></div><div class=\"info\">" + Utf8(u8"发布时间：2020年3月5日") +
           "</div><div class=\"content\"><p>" + kParagraph + "</p><p>" + kParagraph +
           "</p></div></body></html>";
}

class ExtractProgramTest : public CollectorProgramTest {
protected:
    std::optional<int> Extract(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "extract");
        test::ChildProcess child(Command(arguments), Options());
        const std::optional<int> status = child.Wait();
        m_output = child.Output();
        m_errors = child.Errors();
        return status;
    }

    std::string m_output;
    std::string m_errors;
};

TEST_F(ExtractProgramTest, PrintsOneJsonLinePerFileGzipAndGbkPagesIncluded) {
    const fs::path plain = m_dir.path() / "plain.html";
    const fs::path packed = m_dir.path() / "packed.html";
    const fs::path gbk = m_dir.path() / "gbk.html";
    ASSERT_TRUE(test::WriteFileBytes(plain, Page("Plain")));
    ASSERT_TRUE(test::WriteFileBytes(packed, Page("Packed")));
    // The whole page, title included, is converted to GBK, and the extractor reports it as
    // gb18030.
    ASSERT_TRUE(test::WriteFileBytes(gbk, Utf8ToGbk(Page(Utf8(u8"国标码")))));
    std::string output;
    // gzip replaces the file with packed.html.gz, which is the name passed to the extractor.
    ASSERT_EQ(test::RunProgram({"gzip", packed.string()}, output), 0) << output;

    ASSERT_EQ(Extract({"--json", plain.string(), packed.string() + ".gz", gbk.string()}), 0) << m_errors;
    std::vector<nlohmann::json> records;
    // Each LF-terminated line of stdout is one JSON record. A trailing fragment without LF would
    // be ignored.
    for (std::size_t start = 0, end; (end = m_output.find('\n', start)) != std::string::npos; start = end + 1)
        records.push_back(nlohmann::json::parse(m_output.substr(start, end - start)));
    ASSERT_EQ(records.size(), 3u) << m_output;
    const std::vector<std::string> titles = {"Plain", "Packed", Utf8(u8"国标码")};
    const std::vector<std::string> charsets = {"utf-8", "utf-8", "gb18030"};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]["title"], titles[i]);
        EXPECT_EQ(records[i]["body"], kParagraph + "\n\n" + kParagraph);
        EXPECT_EQ(records[i]["date"], "2020-03-05");
        // The two UTF-8 files report utf-8 and the GBK page reports gb18030, in the order the
        // files were given.
        EXPECT_EQ(records[i]["charset"], charsets[i]);
    }
    EXPECT_EQ(records[1]["file"], packed.string() + ".gz");
}

TEST_F(ExtractProgramTest, ReportsAFileItCannotReadAndGoesOnWithTheRest) {
    const fs::path page = m_dir.path() / "page.html";
    const fs::path damaged = m_dir.path() / "damaged.html.gz";
    ASSERT_TRUE(test::WriteFileBytes(page, Page("Title")));
    ASSERT_TRUE(test::WriteFileBytes(damaged, "not gzip at all"));
    const std::string missing = (m_dir.path() / "missing.html").string();

    // A missing file and a file named .gz that is not gzip each fail. The run still goes on and
    // prints the readable page, and the failures turn the exit status into 2.
    EXPECT_EQ(Extract({missing, damaged.string(), page.string()}), 2);
    EXPECT_NE(m_errors.find("missing.html"), std::string::npos) << m_errors;
    EXPECT_NE(m_errors.find("damaged.html.gz"), std::string::npos) << m_errors;
    EXPECT_NE(
        m_output.find("file: " + page.string() + "\ntitle: Title\ndate: 2020-03-05\ncharset: utf-8\n\n" +
                      kParagraph + "\n\n" + kParagraph + "\n"),
        std::string::npos)
        << m_output;
}

}  // namespace
}  // namespace lanque
