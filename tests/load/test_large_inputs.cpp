#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/app_context.h"
#include "app/collection_commands.h"
#include "app/keyword_commands.h"
#include "collect/article_worker.h"
#include "collect/content_processing.h"
#include "collect/result_storage.h"
#include "collect/search_collector.h"
#include "concurrency/file_descriptor.h"
#include "generate/rewrite_client.h"
#include "generate/translation.h"
#include "services/service_set.h"
#include "settings/list_files.h"
#include "support/blocker.h"
#include "support/recording_server.h"
#include "support/test_support.h"
#include "text/encodings.h"

// Inputs far past what a user or a site normally gives, each handled in a child process of its own so that
// its peak memory is its own: the work completes (or fails cleanly) within a time and memory bound. The
// memory bounds are three to four times the peak each case had when it was written (the figures each case
// prints); the time bounds are a minute or so, against the seconds the cases take, so a sanitizer build
// or a busy machine passes them and a blow-up (a quadratic step, a copy per element, no end) does not.
#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer's memmem wrapper checks the whole rest of the text at every search, which makes one pass
// over a page of many paragraphs quadratic under the sanitizer alone; the page's searches go to memmem
// itself. (ASAN_OPTIONS from the environment still apply on top.)
extern "C" const char* __asan_default_options() {
    return "intercept_memmem=0";
}
#endif

namespace lanque {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

struct Bound {
    seconds time;
    long memoryMiB;
};

struct Measured {
    bool finished = false;  // exited on its own within the time bound
    bool passed = false;    // ... with the work's checks passed
    double seconds = 0;
    long peakMiB = 0;
};

// Runs the work in a child process: its wall time and peak resident memory, killed past the time bound. The
// child starts as a copy of this process, so the test keeps its own memory small: inputs are written to
// files and read by the child.
Measured InChild(const std::function<bool()>& work, seconds bound) {
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const bool passed = work();
        std::fflush(nullptr);
        ::_exit(passed ? 0 : 1);
    }
    Measured measured;
    if (child < 0) {
        return measured;
    }
    int status = 0;
    rusage usage{};
    measured.finished =
        test::WaitUntil([&] { return ::wait4(child, &status, WNOHANG, &usage) == child; }, bound);
    if (!measured.finished) {
        ::kill(child, SIGKILL);
        ::wait4(child, &status, 0, &usage);
    }
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measured.passed = measured.finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    measured.peakMiB = usage.ru_maxrss / 1024;
    return measured;
}

// Servers in a process of their own, made from this process before it has any thread: a child forked from a
// process with threads may find a lock of the sanitizers' allocator held for ever, and the servers' memory is
// not the measured work's. start makes the servers, keeps them in what it returns and says where they are.
class ServerProcess {
public:
    using Start = std::function<std::pair<std::shared_ptr<void>, std::string>()>;
    explicit ServerProcess(const Start& start) {
        int address[2];
        int hold[2];
        if (::pipe2(address, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) {
            return;
        }
        std::fflush(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(address[0]);
            ::close(hold[1]);
            const auto [servers, where] = start();
            const std::string line = where + "\n";
            if (::write(address[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
                ::_exit(1);
            }
            char byte = 0;
            while (::read(hold[0], &byte, 1) > 0) {
            }  // until the test closes its end, or ends
            ::_exit(0);
        }
        ::close(address[1]);
        ::close(hold[0]);
        m_hold = FileDescriptor(hold[1]);
        FileDescriptor reply(address[0]);
        char byte = 0;
        while (::read(reply.get(), &byte, 1) == 1 && byte != '\n') {
            m_where += byte;
        }
    }
    ~ServerProcess() {
        m_hold = FileDescriptor();
        if (m_pid > 0) {
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // What start said; empty when the servers did not start.
    const std::string& Where() const { return m_where; }

private:
    pid_t m_pid = -1;
    FileDescriptor m_hold;
    std::string m_where;
};

// A check inside the child: says what failed on standard error.
bool Check(bool holds, const char* what) {
    if (!holds) {
        std::cerr << "failed: " << what << std::endl;
    }
    return holds;
}

class LargeInputTest : public ::testing::Test {
protected:
    void Run(const std::function<bool()>& work, Bound bound) {
        const Measured measured = InChild(work, bound.time);
        std::cout << ::testing::UnitTest::GetInstance()->current_test_info()->name() << ": "
                  << measured.seconds << " s, peak " << measured.peakMiB << " MiB" << std::endl;
        RecordProperty("seconds", std::to_string(measured.seconds));
        RecordProperty("peak_mib", std::to_string(measured.peakMiB));
        EXPECT_TRUE(measured.finished) << "still running after " << bound.time.count() << " s";
        EXPECT_TRUE(measured.passed);
#ifndef __SANITIZE_ADDRESS__
        // Under AddressSanitizer the peak is mostly its own: shadow memory and the quarantine of freed
        // blocks.
        EXPECT_LE(measured.peakMiB, bound.memoryMiB);
#endif
    }

    std::shared_ptr<AppContext> Context(Endpoints endpoints = Endpoints::Defaults()) const {
        return MakeAppContext(m_dir.path(), std::move(endpoints));
    }

    test::TempDir m_dir;
};

TEST_F(LargeInputTest, AMillionLineKeywordFileIsImportedSavedAndRestored) {
    constexpr std::size_t kLines = 1000000;
    const fs::path file = m_dir.path() / "keywords.txt";
    {
        std::ofstream out(file, std::ios::binary);
        for (std::size_t i = 0; i < kLines; ++i) {
            out << "关键词" << i << "\r\n";
        }
    }
    Run(
        [&] {
            auto context = Context();
            KeywordList restored;
            return Check(ImportKeywordFile(*context, file) == kLines, "import") &&
                   Check(context->keywords.RowCount() == kLines, "rows") &&
                   Check(SaveListRows(context->keywords, m_dir.path()), "save") &&
                   Check(RestoreListRows(restored, m_dir.path()), "restore") &&
                   Check(restored.RowCount() == kLines && restored.Keyword(kLines - 1) == "关键词999999",
                         "restored rows");
        },
        {seconds(60), 1024});
}

TEST_F(LargeInputTest, AFiftyMegabyteArticlePageIsFetchedExtractedAndStored) {
    const fs::path file = m_dir.path() / "page.html";
    std::size_t paragraphs = 0;
    {
        std::ofstream out(file, std::ios::binary);
        out << "<html><body><div class=\"article-title\"><h2>" << test::Utf8(u8"大页面")
            << "</h2></div><div class=\"article-content\"><div>";
        const std::string paragraph = "<p><span>" + test::Utf8(u8"这是一段很长的文章内容，") + "</span></p>";
        for (std::size_t written = 0; written < (std::size_t{50} << 20); written += paragraph.size()) {
            out << paragraph;
            ++paragraphs;
        }
        out << "</div></div><p>id=42</p></body></html>";
    }
    const ServerProcess server([file] {
        auto page = std::make_shared<test::RecordingServer>();
        page->SetHandler([file](const test::RecordedRequest&) {
            return test::ScriptedReply::Ok(test::ReadFileBytes(file));
        });
        return std::pair(std::shared_ptr<void>(page), page->BaseUrl());
    });
    ASSERT_FALSE(server.Where().empty());
    const std::string address = server.Where() + "/s?id=42";
    Run(
        [&] {
            auto context = Context();
            ArticleRecord record;
            record.keyword = "大页面";
            record.address = address;
            return Check(FetchArticle(record) == ArticleFetch::Fetched, "fetch") &&
                   Check(record.title == "大页面", "title") &&
                   Check(SegmentBody(record.body).paragraphs.size() == paragraphs, "paragraphs") &&
                   Check(StoreResult(context->engine, record, ArticleForm::Extracted) == StoreOutcome::Stored,
                         "store");
        },
        {seconds(90), 1536});
}

// The keyword goes into the result page's address and names the keyword's folder: the address is refused
// by the search engine as too long, which fails the page and not the run, and the folder, too long for
// the file system as it is, gets a working name that holds the article.
TEST_F(LargeInputTest, ATenThousandByteKeywordFailsItsPageNotTheRunAndStillStoresItsArticle) {
    const ServerProcess services([] {
        auto set = std::make_shared<services::ServiceSet>();
        services::ServiceConfig config;
        for (services::Service service : services::kAllServices) {
            config.ports[service] = 0;
        }
        std::string error;
        if (!set->Start(config, error)) {
            return std::pair(std::shared_ptr<void>(), std::string());
        }
        return std::pair(std::shared_ptr<void>(set),
                         set->Base(services::Service::Search) + " " + set->Base(services::Service::Article));
    });
    const std::size_t blank = services.Where().find(' ');
    ASSERT_NE(blank, std::string::npos) << "the services did not start";
    Endpoints endpoints = Endpoints::Defaults();
    endpoints.search = services.Where().substr(0, blank);
    endpoints.article = services.Where().substr(blank + 1);
    Text keyword;
    while (keyword.size() < 10000) {
        keyword += "长词";
    }
    Run(
        [&] {
            auto context = Context(endpoints);
            auto collector = InstallCollectionCommands(context);
            context->board.SetText("编辑框_Page", "2");
            context->keywords.AppendRows({{"1", keyword, "", 1, 0}});
            const bool ended =
                context->board.Click("按钮_启动") && context->engine.globals->DispatcherThread.Wait(60000);
            ArticleRecord record;
            record.keyword = keyword;
            record.title = "标题";
            record.body = "<p>正文</p>";
            return Check(ended, "the run ended") &&
                   Check(context->keywords.Status(0).rfind("搜索页码[ 2]_失败", 0) == 0,
                         "both pages failed") &&
                   Check(StoreResult(context->engine, record, ArticleForm::Extracted) == StoreOutcome::Stored,
                         "stored");
        },
        {seconds(60), 512});
}

TEST_F(LargeInputTest, AHundredThousandResultBlocksAreReadInOnePass) {
    constexpr int kBlocks = 100000;
    const fs::path file = m_dir.path() / "results.html";
    {
        std::ofstream out(file, std::ios::binary);
        out << "<html><body><div id=\"content_left\">";
        for (int i = 0; i < kBlocks; ++i) {
            out << "<div class=\"result c-container \" id=\"" << i
                << "\"><h3 class=\"t\"><a href = \"/link?url=" << i << "\">" << test::Utf8(u8"标题")
                << "</a></h3><div>" << test::Utf8(u8"摘要") << "</div></div>";
        }
        out << "</div></body></html>";
    }
    Run(
        [&] {
            const std::vector<Text> links = ResultLinks(ResultPageText(test::ReadFileBytes(file), ""));
            return Check(links.size() == kBlocks, "blocks") &&
                   Check(links.back() == "/link?url=" + std::to_string(kBlocks - 1), "last link");
        },
        {seconds(60), 512});
}

TEST_F(LargeInputTest, RepliesNestedAHundredThousandDeepAreRefused) {
    Run(
        [] {
            const std::string deep = "{\"str\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
            JsonDocument document;
            return Check(!ReadReply(deep, document), "rewrite reply") &&
                   Check(ReadTranslationReply(std::string(100000, '[') + std::string(100000, ']')).empty(),
                         "translation reply");
        },
        {seconds(30), 256});
}

}  // namespace
}  // namespace lanque
