/*
 * Starts the whole Program over a temporary data folder and checks start-up, saving across
 * restarts, recovery from unreadable files, the late notice, the rewrite and collection buttons,
 * and ending the process. ProgramTest builds each Program with unreachable endpoints by default
 * and a desktop whose dialogs follow a script. Tests that need network work start local services
 * and point the chosen endpoints at them. Settings and keyword rows live in files under the
 * folder, so a second Program over the same folder sees what the first saved on close.
 */
#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/activity_log.h"
#include "app/collection_commands.h"
#include "app/keyword_commands.h"
#include "db/database_files.h"
#include "db/odbc_database.h"
#include "dialogs/qt_text.h"
#include "gui/keyword_list_model.h"
#include "gui/main_window.h"
#include "gui/program.h"
#include "gui/qt_desktop.h"
#include "gui_test_support.h"
#include "http/notice_fetch.h"
#include "services/service_set.h"
#include "settings/control_state_file.h"
#include "settings/list_files.h"
#include "support/database_copies.h"
#include "support/file_helpers.h"
#include "support/gbk_assert.h"
#include "support/test_support.h"
#include "text/encodings.h"

namespace lanque {
namespace {

using test::ShownText;
using test::WaitFor;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureApplication(); }
    // Each call builds a new Program over the same folder; endpoints default to unreachable so
    // that no test depends on the network.
    std::unique_ptr<Program> Start(Endpoints endpoints = test::UnreachableEndpoints()) {
        return std::make_unique<Program>(
            ProgramSetup{.folder = m_dir.path(),
                         .endpoints = std::move(endpoints),
                         .desktop = std::make_shared<QtDesktop>(m_dialogs.Runner())});
    }

    // The data folder shared by every Program a test starts.
    test::TempDir m_dir;
    test::DialogScript m_dialogs;
};

TEST_F(ProgramTest, FirstStartShowsTheDesignOnTheCollectionTab) {
    auto program = Start();
    MainWindow& window = program->Window();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.CurrentTab(), kStartTab);
    EXPECT_EQ(window.windowTitle(), ToQString(program->Context()->design.Title()));
    for (const ControlDesign& control : program->Context()->design.Controls()) {
        if (control.kind == ControlKind::EditBox) {
            EXPECT_EQ(ShownText(window.Control(control.name)), ToQStringLines(control.defaultText))
                << ToQString(control.name).toStdString();
        }
    }
    // With unreachable endpoints no notice arrives, so the log box starts empty.
    EXPECT_EQ(ShownText(window.Control(kLogBox)), "");
    EXPECT_EQ(window.ListModel()->rowCount(), 0);
}

TEST_F(ProgramTest, APerUserDataFolderIsNamedOnceInTheLog) {
    // Each case gives the two folder flags and the line that the log should end with.
    struct Case {
        bool fallback;
        bool installed;
        Text line;
    } cases[] = {
        {true, false, "程序目录不可写，数据保存在："},
        {true, true, "数据保存在："},
    };
    for (const Case& c : cases) {
        Program program({.folder = m_dir.path(),
                         .fallbackFolder = c.fallback,
                         .installedFolder = c.installed,
                         .endpoints = test::UnreachableEndpoints(),
                         .desktop = std::make_shared<QtDesktop>(m_dialogs.Runner())});
        const Text log = program.Context()->board.GetText(kLogBox);
        // Log text is GBK, so the folder path is converted before the comparison, and the line
        // ends in CRLF.
        const Text line = c.line + Utf8ToGbk(m_dir.str()) + "\r\n";
        ASSERT_GE(log.size(), line.size()) << GbkToUtf8(c.line);
        EXPECT_EQ(log.substr(log.size() - line.size()), line) << GbkToUtf8(c.line);
        // find equal to rfind, after the check above, means the phrase occurs exactly once.
        EXPECT_EQ(log.find("数据保存在"), log.rfind("数据保存在")) << GbkToUtf8(c.line);
    }
}

TEST_F(ProgramTest, WaitsOnTheGuiThreadKeepTheWindowClickable) {
    auto program = Start();
    MainWindow& window = program->Window();
    int clicks = 0;
    program->Context()->board.SetClickHandler("按钮_暂停", [&] { ++clicks; });
    QWidget* button = window.Control("按钮_暂停");
    QTimer::singleShot(20, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    // PumpingSleep keeps events flowing, so the click scheduled 20 ms in is delivered during the
    // 300 ms wait and reaches the handler once.
    PumpingSleep(300);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ProgramTest, ControlsAndRowsSurviveARestart) {
    {
        auto program = Start();
        MainWindow& window = program->Window();
        AppContext& context = *program->Context();
        window.SelectTab(kStartTab);
        auto* secret = static_cast<QLineEdit*>(window.Control("编辑框_secret代理"));
        // The value carries non-ASCII text and a typed quote, which the saved file must keep
        // intact.
        secret->insert(QString::fromUtf8(u8"密钥"));  // as typed through an input method
        QTest::keyClicks(secret, "\"x");
        context.board.SetText("编辑框_User伪原创", "用户\r\n第二行");
        // A cleared page box shows 5 again after the restart.
        static_cast<QLineEdit*>(window.Control("编辑框_Page"))->clear();
        QTest::mouseClick(window.Control("选择框5"), Qt::LeftButton, {}, QPoint(8, 12));
        context.board.SetText("编辑框2", "不保存的文章");
        ImportText(context.keywords, "甲\r\n乙\r\n丙\r\n");
        ASSERT_TRUE(WaitFor([&] { return window.ListModel()->rowCount() == 3; }));
        // Row 1 is unchecked so that the restored states read 1, 0, 1 and can be told apart.
        window.ListModel()->setData(window.ListModel()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
        window.close();
    }
    auto program = Start();
    MainWindow& window = program->Window();
    AppContext& context = *program->Context();
    EXPECT_EQ(ShownText(window.Control("编辑框_secret代理")), QString::fromUtf8(u8"密钥\"x"));
    EXPECT_EQ(context.board.GetText("编辑框_User伪原创"), "用户\r\n第二行");
    EXPECT_EQ(ShownText(window.Control("编辑框_Page")), "5");
    EXPECT_EQ(ShownText(window.Control("编辑框2")), "");
    EXPECT_TRUE(static_cast<QAbstractButton*>(window.Control("选择框5"))->isChecked());
    ASSERT_EQ(context.keywords.RowCount(), 3u);
    EXPECT_EQ(window.ListModel()->rowCount(), 3);
    EXPECT_EQ(context.keywords.Keyword(2), "丙");
    EXPECT_EQ(context.keywords.CheckState(0), 1);
    EXPECT_EQ(context.keywords.CheckState(1), 0);
    EXPECT_EQ(context.keywords.CheckState(2), 1);
}

TEST_F(ProgramTest, FilesThatCannotBeReadAreKeptAsideAndNamedInTheLogAndTheCloseSavesBesideThem) {
    const std::filesystem::path settings = ControlStateFile(m_dir.path());
    const std::filesystem::path items = ListItemFile(m_dir.path());
    // The settings path becomes a directory and the list file is one byte over kListFileLimit, so
    // neither can be read at start.
    std::filesystem::create_directories(settings);  // a folder where the file belongs
    ASSERT_TRUE(test::WriteFileBytes(items, ""));
    std::filesystem::resize_file(items, kListFileLimit + 1);
    {
        auto program = Start();
        const Text log = program->Context()->board.GetText(kLogBox);
        for (const std::filesystem::path& file : {settings, items}) {
            // Each unreadable file is renamed aside with .unreadable- in its name, and exactly one
            // such copy must exist.
            const std::vector<std::filesystem::path> kept = test::FilesBeside(file, ".unreadable-");
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_NE(log.find("无法读取文件[" + Utf8ToGbk(file.string()) + "]，已原样改名保留为[" +
                               Utf8ToGbk(kept[0].string()) + "]"),
                      Text::npos)
                << test::GbkForDisplay(log);
        }
        // An imported row gives the close something to save where the renamed files were.
        ImportText(program->Context()->keywords, "甲\r\n");
        program->Window().close();
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(settings));
    KeywordList restored;
    EXPECT_TRUE(RestoreListRows(restored, m_dir.path()));
    EXPECT_EQ(restored.RowCount(), 1u);
    // The renamed list file keeps its original size, so it was moved, not rewritten.
    EXPECT_EQ(std::filesystem::file_size(test::FilesBeside(items, ".unreadable-").at(0)), kListFileLimit + 1);
}

TEST_F(ProgramTest, NoticeArrivesLaterAndGoesInFrontOfTheLog) {
    services::ServiceConfig config;
    // The notice service answers after 1500 ms, so the window and log exist before the notice
    // comes.
    config.faults[services::Service::Notice] = services::FaultPlan{.latencyMs = 1500};
    services::ServiceSet services;
    std::string error;
    ASSERT_TRUE(services.Start(config, error)) << error;
    Endpoints endpoints = test::UnreachableEndpoints();
    endpoints.notice = services.Base(services::Service::Notice) + "/notice";

    auto program = Start(endpoints);
    AppContext& context = *program->Context();
    // The window is up before the slow notice has come.
    EXPECT_EQ(context.board.GetText(kLogBox), "");
    context.log.LogLine("第一行");
    const Text marker = "=>>：第一行";
    // Each log line starts with a time of kTimeLength characters before the marker; finding the
    // marker further in means text was put in front of the first line.
    const std::size_t kTimeLength = 8;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::size_t line = context.board.GetText(kLogBox).find(marker);
            return line != Text::npos && line > kTimeLength;
        },
        15000));
    const Text log = context.board.GetText(kLogBox);
    // Everything before that time must be exactly the notice as fetched directly.
    EXPECT_EQ(log.substr(0, log.find(marker) - kTimeLength), FetchNotice(endpoints.notice));
    EXPECT_TRUE(
        WaitFor([&] { return ShownText(program->Window().Control(kLogBox)) == ToQStringLines(log); }));
    services.Stop();
}

TEST_F(ProgramTest, GenerationButtonRewritesThePastedArticleIntoTheResultBox) {
    services::ServiceSet services;
    std::string error;
    ASSERT_TRUE(services.Start(services::ServiceConfig{}, error)) << error;
    Endpoints endpoints = test::UnreachableEndpoints();
    // Only the rewrite endpoint is served; the others stay unreachable.
    endpoints.rewrite = services.Base(services::Service::Rewrite);

    auto program = Start(endpoints);
    MainWindow& window = program->Window();
    window.SelectTab(1);
    program->Context()->board.SetText("编辑框2", "这篇文章非常好，内容十分丰富，读者都很喜欢。");
    QWidget* button = window.Control("按钮1");
    QTest::mouseClick(button, Qt::LeftButton);
    // The result box fills, and the button is enabled again once the work ends; the result must
    // differ from the source.
    EXPECT_TRUE(WaitFor([&] { return !ShownText(window.Control("编辑框3")).isEmpty(); }, 20000));
    EXPECT_TRUE(WaitFor([&] { return button->isEnabled(); }, 20000));
    EXPECT_NE(ShownText(window.Control("编辑框3")), ShownText(window.Control("编辑框2")));
    services.Stop();
}

// Collection started from the window's button; the program ends while article tasks are slow. The
// addresses still waiting for a task are given back, so every address left recorded as seen is one an
// article task took and finished.
TEST_F(ProgramTest, CollectionRunsFromItsButtonAndTheExitGivesBackWaitingAddresses) {
    services::ServiceConfig config;
    // Slow article answers keep tasks queued in ArticlePool when the exit comes.
    config.faults[services::Service::Article].latencyMs = 300;
    services::ServiceSet services;
    std::string error;
    ASSERT_TRUE(services.Start(config, error)) << error;
    Endpoints endpoints = test::UnreachableEndpoints();
    endpoints.search = services.Base(services::Service::Search);
    endpoints.article = services.Base(services::Service::Article);

    auto program = Start(endpoints);
    const std::shared_ptr<AppContext> context = program->Context();
    ImportText(context->keywords, "网站");
    context->board.SetText("编辑框_Page", "1");
    QTest::mouseClick(program->Window().Control("按钮_启动"), Qt::LeftButton);
    // Waits until at least one article is stored and at least one task is still queued, so the
    // exit finds addresses waiting.
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto tally = program->Collection()->Tally();
            return tally && tally->stored >= 1 && context->engine.globals->ArticlePool.QueuedTasks() >= 1;
        },
        20000));
    EXPECT_EQ(context->board.Caption("按钮_启动"), "停止");

    // Both pools must reach Idle after ExitRoutine.
    program->ExitRoutine();
    Globals& globals = *context->engine.globals;
    ASSERT_TRUE(WaitFor(
        [&] {
            return globals.SearchPool.State() == PoolState::Idle &&
                   globals.ArticlePool.State() == PoolState::Idle;
        },
        20000));
    const auto tally = program->Collection()->Tally();
    // released counts the addresses given back; PageUrl then holds only the stored and failed
    // ones.
    EXPECT_GT(tally->released, 0);
    OdbcDatabase db;
    ASSERT_TRUE(db.ConnectAccess(DeduplicationDatabasePath(m_dir.path())));
    EXPECT_EQ(db.TableRowCount("PageUrl"), tally->stored + tally->failed);
    services.Stop();
}

// The program in a process of its own with a long task running, ended by closing its window or by a
// termination signal: the process ends within two seconds, after the closing steps have saved and with
// the database files closed, each holding its rows without a log beside it.
TEST_F(ProgramTest, EndingTheProgramWhileALongTaskRunsEndsTheProcessAtOnce) {
    // Each case runs the busy program as a child process in a fresh folder and passes the ending
    // as its second argument.
    for (const char* ending : {"close", "signal"}) {
        SCOPED_TRACE(ending);
        test::TempDir folder;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform needs no display, and the notice and home page addresses go to
        // unreachable endpoints through the environment.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        const Endpoints closed = test::UnreachableEndpoints();
        environment.insert("LANQUE_NOTICE_URL", QString::fromStdString(closed.notice));
        environment.insert("LANQUE_HOME_URL", QString::fromStdString(closed.homePage));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(LANQUE_BUSY_PROGRAM), {PathToQString(folder.str()), ending});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray output;
        // Reads output until the child prints ready, or until a read waits 30 s with nothing new.
        while (!output.contains("ready") && child.waitForReadyRead(30000)) {
            output += child.readAllStandardOutput();
        }
        ASSERT_TRUE(output.contains("ready")) << output.toStdString();
        if (std::string_view(ending) == "signal") {
            // terminate sends the termination signal on Unix.
            child.terminate();
        }
        // The child must end within 2000 ms, normally and with exit code 0.
        EXPECT_TRUE(child.waitForFinished(2000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        EXPECT_TRUE(std::filesystem::exists(ControlStateFile(folder.path())));
        EXPECT_EQ(test::LogFilesUnder(DatabaseFolderPath(folder.path())),
                  std::vector<std::filesystem::path>{});
        EXPECT_EQ(test::ExpectEachFileHoldsItsRowsAlone(DatabaseFolderPath(folder.path())), 2);
        // Ends a child that overran the wait, so the next case starts with no process left
        // running.
        child.kill();
        child.waitForFinished();
    }
}

}  // namespace
}  // namespace lanque
