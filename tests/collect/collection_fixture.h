#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_context.h"
#include "app/collection_commands.h"
#include "collect_fixture.h"
#include "db/database_files.h"
#include "db/odbc_database.h"
#include "support/blocker.h"
#include "support/test_support.h"
#include "text/gbk.h"

// A program folder, the reference services on free ports, and a context whose collection buttons are
// installed, for driving collection runs the way the window does: through the board's clicks.
namespace lanque::test {

// Every line written to the log box, without its time prefix, in order (the box itself is emptied
// past its size limit).
class LogRecorder {
public:
    explicit LogRecorder(ControlBoard& board) : m_board(board) {
        m_id = board.Subscribe([this](const Text& name, ControlField field) {
            if (name != kLogBox || field != ControlField::Text) {
                return;
            }
            const Text text = m_board.GetText(kLogBox);
            if (text.size() < 2) {
                return;  // emptied before a line
            }
            const std::size_t start = text.rfind("\r\n", text.size() - 3);
            Text line = text.substr(start == Text::npos ? 0 : start + 2);
            line.resize(line.size() - 2);
            const std::size_t marker = line.find("=>>：");
            std::lock_guard hold(m_mutex);
            m_lines.push_back(marker == Text::npos ? line : line.substr(marker + Text("=>>：").size()));
        });
    }
    ~LogRecorder() { m_board.Unsubscribe(m_id); }
    std::vector<Text> Lines() const {
        std::lock_guard hold(m_mutex);
        return m_lines;
    }
    int CountOf(const Text& line) const {
        std::lock_guard hold(m_mutex);
        return static_cast<int>(std::count(m_lines.begin(), m_lines.end(), line));
    }
    bool HasLineStartingWith(const Text& start) const {
        std::lock_guard hold(m_mutex);
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const Text& l) { return l.rfind(start, 0) == 0; });
    }

private:
    ControlBoard& m_board;
    int m_id = 0;
    mutable std::mutex m_mutex;
    std::vector<Text> m_lines;
};

// An article task for the search side alone: takes its job, keeps the address as stored and records
// address + "|" + keyword; while held, it waits before finishing.
class EntryTaker {
public:
    ArticleTask Task() {
        return [this](EngineContext& context, CollectionTally& tally, AddressHandoff& handoff,
                      const ArticleJob& job) {
            if (handoff.Settle(context, job, [] { return true; }) != AddressHandoff::Settled::Stored) {
                return;
            }
            std::unique_lock hold(m_mutex);
            m_entries.push_back(job.address + "|" + job.keyword);
            m_changed.notify_all();
            m_changed.wait_for(hold, kTestWaitBound, [this] { return !m_held; });
            ++tally.stored;
        };
    }
    std::vector<Text> Entries() const {
        std::lock_guard hold(m_mutex);
        return m_entries;
    }
    std::set<Text> Addresses() const {
        std::set<Text> addresses;
        for (const Text& entry : Entries()) {
            addresses.insert(entry.substr(0, entry.find('|')));
        }
        return addresses;
    }
    void Hold(bool held) {
        std::lock_guard hold(m_mutex);
        m_held = held;
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Text> m_entries;
    bool m_held = false;
};

class CollectionFixture : public CollectTest {
protected:
    void TearDown() override {
        m_taker.Hold(false);  // a test that failed early may have left it holding
        // Nothing of a run may outlive the folder it writes to or the services it asks.
        m_context->engine.globals->DispatcherThread.Wait(30000);
        WaitUntil([this] {
            return m_context->engine.globals->SearchPool.State() == PoolState::Idle &&
                   m_context->engine.globals->ArticlePool.State() == PoolState::Idle;
        });
        CollectTest::TearDown();
    }

    // A fresh context with its collection commands installed; the article side is the given task.
    void Install(ArticleTask task, std::optional<Endpoints> endpoints = {}) {
        m_collector.reset();
        m_log.reset();  // it listens to the board of the context it replaces
        Remake(endpoints ? *endpoints : ServiceEndpoints());
        m_log = std::make_unique<LogRecorder>(m_context->board);
        m_collector = InstallCollectionCommands(m_context, std::move(task));
    }

    // Checked rows (unless told otherwise), numbered on from the rows already there.
    void AddKeywords(const std::vector<Text>& keywords, int checkState = 1) {
        std::vector<KeywordRow> rows;
        for (const Text& k : keywords) {
            rows.push_back(KeywordRow{std::to_string(m_context->keywords.RowCount() + rows.size() + 1), k, "",
                                      checkState});
        }
        m_context->keywords.AppendRows(rows);
    }

    void Set(const Text& box, const Text& text) { m_context->board.SetText(box, text); }
    Text StartCaption() const { return m_context->board.Caption("按钮_启动"); }

    // Presses "启动" and waits for the run to end on its own.
    void RunToEnd() {
        ASSERT_EQ(StartCaption(), "启动");
        ASSERT_TRUE(m_context->board.Click("按钮_启动"));
        ASSERT_TRUE(m_context->engine.globals->DispatcherThread.Wait(60000)) << "the run did not end";
        EXPECT_EQ(StartCaption(), "启动");
        EXPECT_TRUE(m_context->board.IsEnabled("按钮_启动"));
    }

    // Presses "停止" and waits for the stop, which runs off the pressing thread, to end.
    void StopAndWait() {
        ASSERT_TRUE(m_context->board.Click("按钮_启动"));
        ASSERT_TRUE(m_collector->Status().WaitUntilIdleFor(kTestWaitBound)) << "the stop did not end";
    }

    // The addresses in the de-duplication table.
    std::set<Text> RecordedAddresses() const {
        std::set<Text> addresses;
        OdbcDatabase db;
        if (!db.ConnectAccess(DeduplicationDatabasePath(m_dir.path()))) {
            return addresses;
        }
        StatementHandle st = db.OpenQuery("select Urls from PageUrl", CursorType::ForwardOnly);
        while (st && db.FetchNext(st)) {
            addresses.insert(db.TextAt(st, 0));
        }
        db.FreeStatement(st);
        return addresses;
    }

    EntryTaker m_taker;  // before the context, so it outlives every task that may call it
    std::unique_ptr<LogRecorder> m_log;
    std::shared_ptr<CollectionController> m_collector;
};

}  // namespace lanque::test
