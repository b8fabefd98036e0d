/*
 * Tests the batch command that sends each picked file to the rewrite service and writes the reply
 * under the same name in a chosen folder. BatchTest starts the local services and installs the
 * generation commands against a ScriptedDesktop that answers file and folder dialogs. It drives
 * everything by clicking board controls in the user's order: pick files, pick folder, start. Tests
 * wait for the work to go idle, then check output files, the button caption, the log and any
 * messages. Some tests point the rewrite endpoint at a RecordingServer instead, to inspect uploads
 * or to script failing replies.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/batch_commands.h"
#include "app/generation_commands.h"
#include "generate/rewrite_client.h"
#include "services/running_services.h"
#include "support/blocker.h"
#include "support/gbk_assert.h"
#include "support/recording_server.h"
#include "support/scripted_desktop.h"
#include "support/test_support.h"
#include "text/encodings.h"

namespace lanque {
namespace {

namespace fs = std::filesystem;
using services::Service;
using test::RecordedRequest;
using test::RecordingServer;
using test::ScriptedReply;

// The start button shows this caption when no batch is running, and every run ends by restoring
// it.
const Text kIdleCaption = "一键批量处理";

class BatchTest : public test::RunningServices {
protected:
    // Install runs after RunningServices::SetUp because it takes the address of the running
    // rewrite service.
    void SetUp() override {
        RunningServices::SetUp();
        fs::create_directory(Sources());
        fs::create_directory(Outputs());
        Install(Base(Service::Rewrite));
    }
    // Builds a new desktop, context and command set for the given rewrite address. Tests call it
    // again to switch to the recorder, which replaces the members set up before.
    void Install(const Text& rewrite) {
        Endpoints endpoints;
        endpoints.rewrite = rewrite;
        m_desktop = std::make_shared<test::ScriptedDesktop>();
        // The program folder sits under the temporary folder; the open-files dialog is expected to
        // start there.
        m_context = MakeAppContext(m_folder.path() / "program", endpoints, m_desktop);
        m_commands = InstallGenerationCommands(m_context);
    }
    fs::path Sources() const { return m_folder.path() / "sources"; }
    fs::path Outputs() const { return m_folder.path() / "outputs"; }
    ControlBoard& Board() { return m_context->board; }

    // Writes the files (GBK contents) under Sources(), with UTF-8 names; their paths in that order.
    std::vector<fs::path> WriteSources(const std::vector<std::pair<std::u8string, Text>>& files) {
        std::vector<fs::path> paths;
        for (const auto& [name, content] : files) {
            paths.push_back(Sources() / name);
            EXPECT_TRUE(test::WriteFileBytes(paths.back(), content));
        }
        return paths;
    }
    // Picks the files and the folder through the two buttons, as the user does.
    void Pick(const std::vector<fs::path>& files, const fs::path& folder) {
        Text answer;
        for (const fs::path& file : files) {
            // Several picked paths go to the dialog as one answer joined by CRLF.
            answer += (answer.empty() ? "" : "\r\n") + file.string();
        }
        m_desktop->QueueOpenFiles(answer);
        // Each dialog answer is queued before its click; a click with nothing queued acts as a
        // cancelled dialog.
        ASSERT_TRUE(Board().Click(kPickFilesButton));
        m_desktop->QueueFolder(folder.string());
        ASSERT_TRUE(Board().Click(kPickFolderButton));
    }
    void RunBatch() {
        ASSERT_TRUE(Board().Click(kStartBatchButton));
        // The click only starts the work; waiting for idle is what makes the outputs ready to
        // read.
        ASSERT_TRUE(m_commands->WaitUntilIdleFor(test::kTestWaitBound));
    }
    Text Log() const { return m_context->board.GetText(kLogBox); }
    static bool Exists(const fs::path& path) { return fs::exists(path); }

    test::TempDir m_folder;
    // Receives requests only after a test calls Install with its address.
    RecordingServer m_recorder;
    std::shared_ptr<test::ScriptedDesktop> m_desktop;
    std::shared_ptr<AppContext> m_context;
    std::shared_ptr<GenerationCommands> m_commands;
};

TEST_F(BatchTest, PickCommandsReplaceTheBatchState) {
    const auto files = WriteSources({{u8"a.txt", "x"}, {u8"文章.txt", "y"}});
    Pick(files, Outputs());
    EXPECT_EQ(m_commands->Batch()->BatchFiles(), files);
    EXPECT_EQ(m_commands->Batch()->BatchSaveFolder(), Outputs());
    ASSERT_EQ(m_desktop->OpenFilesRequests().size(), 1u);
    EXPECT_EQ(m_desktop->OpenFilesRequests()[0].initialDirectory, (m_folder.path() / "program").string());
    EXPECT_GBK_EQ(m_desktop->FolderTitles(), std::vector<Text>{"请选择路径"});

    // Cancelled dialogs empty both.
    ASSERT_TRUE(Board().Click(kPickFilesButton));
    ASSERT_TRUE(Board().Click(kPickFolderButton));
    EXPECT_TRUE(m_commands->Batch()->BatchFiles().empty());
    EXPECT_TRUE(m_commands->Batch()->BatchSaveFolder().empty());
}

TEST_F(BatchTest, EveryFileIsRewrittenUnderItsName) {
    const auto files =
        WriteSources({{u8"一.txt", "非常好。\r\n十分好。"}, {u8"b.txt", "但是"}, {u8"empty.txt", ""}});
    Pick(files, Outputs());
    std::vector<Text> captions;
    std::mutex captionsMutex;
    // The mutex guards captions, because the test does not assume the callback runs on its own
    // thread.
    Board().Subscribe([&](const Text& name, ControlField field) {
        if (name == kStartBatchButton && field == ControlField::Caption) {
            std::lock_guard lock(captionsMutex);
            captions.push_back(Board().Caption(kStartBatchButton));
        }
    });
    RunBatch();

    // The expected texts are the replies the running rewrite service gives for these inputs.
    EXPECT_GBK_EQ(test::ReadFileBytes(Outputs() / u8"一.txt"), "十分好。\r\n非常好。");
    EXPECT_GBK_EQ(test::ReadFileBytes(Outputs() / "b.txt"), "然而");
    ASSERT_TRUE(Exists(Outputs() / "empty.txt"));  // an empty source is still uploaded and written
    EXPECT_EQ(fs::file_size(Outputs() / "empty.txt"), 0u);
    // Exactly three files: one per source, and nothing left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Outputs()), fs::directory_iterator()), 3);

    // The caption counts from 0/3 to 3/3, one step per finished file, and then goes back to idle.
    EXPECT_GBK_EQ(captions,
                  (std::vector<Text>{"处理中 0/3", "处理中 1/3", "处理中 2/3", "处理中 3/3", kIdleCaption}));
    EXPECT_TRUE(Board().IsEnabled(kStartBatchButton));
    // The log's summary counts written and failed files.
    EXPECT_NE(Log().find("=>>：批量处理结束：写入3个文件，失败0个\r\n"), Text::npos)
        << test::GbkForDisplay(Log());
    EXPECT_TRUE(m_desktop->Messages().empty());
}

TEST_F(BatchTest, UploadCarriesTheFileUnderItsGbkName) {
    Install(m_recorder.BaseUrl());
    const Text content = "正文\r\n\x01\xFF";
    const auto files = WriteSources({{u8"文章一.txt", content}});
    Pick(files, Outputs());
    m_recorder.Queue(ScriptedReply::Ok(test::Utf8(u8R"({"code":0,"str":"改写\\n后"})")));
    RunBatch();

    const RecordedRequest request = m_recorder.LastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api.php");
    EXPECT_EQ(request.Header("Content-Type"), "multipart/form-data; boundary=" + Text(kUploadBoundary));
    // The body must equal UploadBody for the same name and bytes, with the CRLF, 0x01 and 0xFF
    // sent unchanged.
    EXPECT_EQ(request.body, UploadBody("文章一.txt", content));
    // The text is written as it comes, GBK, without turning backslash-n into a line break.
    EXPECT_GBK_EQ(test::ReadFileBytes(Outputs() / u8"文章一.txt"), "改写\\n后");
}

TEST_F(BatchTest, NoFolderOrNoFiles) {
    const auto files = WriteSources({{u8"a.txt", "x"}});
    // A file is queued but no folder, so the folder pick counts as cancelled.
    m_desktop->QueueOpenFiles(files[0].string());
    ASSERT_TRUE(Board().Click(kPickFilesButton));
    ASSERT_TRUE(Board().Click(kPickFolderButton));  // cancelled
    ASSERT_TRUE(Board().Click(kStartBatchButton));
    // Starting with no folder is refused with a message and nothing else.
    EXPECT_GBK_EQ(m_desktop->Messages(), std::vector<Text>{"保存目录不能为空"});

    m_desktop->QueueFolder(Outputs().string());
    ASSERT_TRUE(Board().Click(kPickFolderButton));
    // No files are picked this time; the refusal adds no second message, so Messages stays at one.
    ASSERT_TRUE(Board().Click(kPickFilesButton));  // cancelled: no files
    ASSERT_TRUE(Board().Click(kStartBatchButton));
    EXPECT_EQ(m_desktop->Messages().size(), 1u);
    // No work was queued, the caption never changed and no summary was logged.
    EXPECT_EQ(m_commands->Work().Running(), 0);
    EXPECT_GBK_EQ(Board().Caption(kStartBatchButton), kIdleCaption);
    EXPECT_EQ(Log().find("批量处理结束"), Text::npos);
    EXPECT_TRUE(fs::is_empty(Outputs()));
}

TEST_F(BatchTest, FailingServiceLeavesSourcesInTheOutputFolderIntact) {
    Install(m_recorder.BaseUrl());
    const std::vector<std::pair<std::u8string, Text>> sources = {
        {u8"1.txt", "甲"}, {u8"2.txt", "乙"}, {u8"3.txt", "丙"}, {u8"4.txt", "丁"}, {u8"5.txt", "戊"}};
    const auto files = WriteSources(sources);
    // The output folder is the source folder itself, so a failed reply must leave the original
    // file as it was.
    Pick(files, Sources());
    // Five scripted failures, one for each file: an error code without str, non-JSON, an empty
    // body, a closed connection and an HTTP 500.
    m_recorder.Queue(ScriptedReply::Ok(test::Utf8(u8R"({"code":3,"msg":"签名错误"})")));  // no "str"
    m_recorder.Queue(ScriptedReply::Ok("not json"));
    m_recorder.Queue(ScriptedReply::Ok(""));
    ScriptedReply cut;
    cut.closeWithoutReply = true;
    m_recorder.Queue(cut);
    ScriptedReply broken;
    broken.status = 500;
    broken.reason = "Internal Server Error";
    m_recorder.Queue(broken);
    RunBatch();

    for (std::size_t k = 0; k < sources.size(); ++k) {
        EXPECT_GBK_EQ(test::ReadFileBytes(files[k]), sources[k].second);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(Sources()), fs::directory_iterator()), 5);
    // The names of failed files follow in parentheses, and the list is closed by 等）.
    const std::size_t summary = Log().find("批量处理结束：写入0个文件，失败5个（");
    ASSERT_NE(summary, Text::npos) << test::GbkForDisplay(Log());
    EXPECT_NE(Log().find("等）\r\n", summary), Text::npos) << test::GbkForDisplay(Log());
}

TEST_F(BatchTest, UnreadableSourceIsNotReplacedByAnEmptyFile) {
    const auto files = WriteSources({{u8"gone.txt", "x"}, {u8"kept.txt", "非常"}});
    Pick(files, Sources());
    fs::remove(files[0]);
    fs::create_directory(files[0]);  // a folder where the file was: it cannot be read
    RunBatch();
    EXPECT_TRUE(fs::is_directory(files[0]));
    // The other file in the same folder is still rewritten; only the unreadable one is counted as
    // failed and named.
    EXPECT_GBK_EQ(test::ReadFileBytes(files[1]), "十分");  // rewritten in place
    EXPECT_NE(Log().find("写入1个文件，失败1个（gone.txt）"), Text::npos) << test::GbkForDisplay(Log());
}

TEST_F(BatchTest, EveryFileIsWrittenOrCountedWhenTheServiceFails) {
    services::ServiceConfig config;
    // Asks for a tenth each of empty, garbage and reset replies from the rewrite service.
    config.faults[Service::Rewrite] = {.emptyShare = 0.1, .garbageShare = 0.1, .resetShare = 0.1, .seed = 11};
    StartWith(config);
    // Install follows StartWith so the commands use the service that has the faults.
    Install(Base(Service::Rewrite));
    std::vector<std::pair<std::u8string, Text>> sources;
    for (int k = 0; k < 50; ++k) {
        const std::string name = "f" + std::to_string(k) + ".txt";
        sources.emplace_back(std::u8string(name.begin(), name.end()), "非常" + std::to_string(k));
    }
    const auto files = WriteSources(sources);
    Pick(files, Outputs());
    RunBatch();

    std::size_t written = 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const fs::path output = Outputs() / files[k].filename();
        if (Exists(output)) {
            ++written;
            EXPECT_GBK_EQ(test::ReadFileBytes(output), "十分" + std::to_string(k));
        }
    }
    // At least one file succeeds and at least one fails, so both paths are run.
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, 50u);
    // Nothing else in the folder: no temporary file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Outputs()), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(written));
    // For example, 47 written gives 写入47个文件，失败3个（.
    const Text summary = "批量处理结束：写入" + std::to_string(written) + "个文件，失败" +
                         std::to_string(50 - written) + "个（";
    EXPECT_NE(Log().find(summary), Text::npos) << test::GbkForDisplay(Log());
}

TEST_F(BatchTest, UploadsRunInABoundedPoolAndASecondPressIsRefused) {
    Install(m_recorder.BaseUrl());
    std::vector<std::pair<std::u8string, Text>> sources;
    for (int k = 0; k < 20; ++k) {
        const std::string name = std::to_string(k) + ".txt";
        sources.emplace_back(std::u8string(name.begin(), name.end()), "x");
    }
    Pick(WriteSources(sources), Outputs());
    test::Blocker blocker;
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    // Each request counts itself in, records the highest count seen so far, and then waits at the
    // blocker until the test opens it.
    m_recorder.SetHandler([&](const RecordedRequest&) {
        const int now = ++inFlight;
        int most = mostInFlight.load();
        // Raises mostInFlight to now unless another thread has already stored a higher value; a
        // failed exchange reloads most and checks again.
        while (now > most && !mostInFlight.compare_exchange_weak(most, now)) {
        }
        blocker.Enter();
        --inFlight;
        return ScriptedReply::Ok(R"({"code":0,"str":"ok"})");
    });
    ASSERT_TRUE(Board().Click(kStartBatchButton));
    // kBatchUploadThreads requests arrive while the blocker is closed; the rest of the 20 wait for
    // a free worker.
    ASSERT_TRUE(blocker.WaitArrived(static_cast<int>(kBatchUploadThreads)));
    EXPECT_GBK_EQ(Board().Caption(kStartBatchButton), "处理中 0/20");
    // While the batch runs, a second click and a direct StartBatch call both return false.
    EXPECT_FALSE(Board().Click(kStartBatchButton));
    EXPECT_FALSE(StartBatch(m_context, m_commands->Batch(), m_commands->Work()));
    blocker.Open();
    ASSERT_TRUE(m_commands->WaitUntilIdleFor(test::kTestWaitBound));

    EXPECT_EQ(m_recorder.RequestCount(), 20u);
    // The peak equals the pool size: it was reached and never passed.
    EXPECT_EQ(mostInFlight.load(), static_cast<int>(kBatchUploadThreads));
    EXPECT_NE(Log().find("写入20个文件，失败0个"), Text::npos) << test::GbkForDisplay(Log());
    EXPECT_GBK_EQ(Board().Caption(kStartBatchButton), kIdleCaption);
}

}  // namespace
}  // namespace lanque
