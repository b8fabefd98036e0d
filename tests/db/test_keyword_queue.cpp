/*
 * Tests KeywordQueue against one PostgreSQL program server that the whole run shares, registered
 * as a global test environment. Each test empties the collector tables in SetUp and works through
 * a queue built over its own ServerConnections. Keywords are enqueued per job, claimed under a
 * lease by a named holder, then finished, given back, or failed once the bound of tries is
 * reached. ClaimedKeywordStore sits on a held claim to record, store and release addresses. Count
 * reads the tables directly, so the tests can check rows the queue does not report.
 */
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "db/claimed_keyword_store.h"
#include "db/database_server.h"
#include "db/keyword_queue.h"
#include "db_fixture.h"
#include "support/blocker.h"
#include "support/postgres_server.h"
#include "support/test_support.h"

namespace lanque {
namespace {

using namespace std::chrono_literals;

// The pointer is kept only so that the registration runs during static initialisation; gtest owns
// the environment and runs its set-up before any test.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new test::ProgramServerEnvironment);

// Opens a connection of its own, separate from the queue's, and returns -1 when it cannot connect
// or gets no row, so a failure never reads as a real count of 0.
int Count(const std::string& query) {
    OdbcDatabase db;
    if (!db.Connect(test::ProgramServer()->ConnectionString())) {
        return -1;
    }
    const auto rows = test::QueryRows(db, query);
    return rows.empty() || rows[0].empty() ? -1 : std::atoi(rows[0][0].c_str());
}

class KeywordQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops the test at once with the server's error text when the server never came up.
        ASSERT_TRUE(test::ProgramServer()->Ready()) << test::ProgramServer()->Error();
        // Leaves no rows from an earlier test, so counts and attempt numbers start fresh.
        ASSERT_TRUE(test::DropCollectorTables(test::ProgramServer()->ConnectionString()));
    }

    // Each call builds its own ServerConnections, so the claimer threads below never share a
    // connection with each other or with m_queue.
    std::shared_ptr<KeywordQueue> NewQueue() const {
        return std::make_shared<KeywordQueue>(std::make_shared<ServerConnections>(
            test::ProgramServer()->ConnectionString(), DatabaseServerOptions{}, nullptr));
    }

    // Claims until a claim holds a keyword (a lease must run out first), within the test's bound.
    static bool ClaimWhenFree(KeywordQueue& queue, const Text& holder, QueueClaim& claim) {
        // Retries the claim until it succeeds, because the earlier holder's 1 s lease has to lapse
        // first; the lease and the bound of 3 match the other claims in the test.
        return test::WaitUntil(
            [&] { return queue.Claim("job", holder, 1s, 3, claim) == ClaimOutcome::Claimed; });
    }

    test::TempDir m_dir;
    // Built when the fixture is constructed, which is before SetUp runs.
    std::shared_ptr<KeywordQueue> m_queue = NewQueue();
};

TEST_F(KeywordQueueTest, EnqueueAddsEachKeywordOnceAndKeepsJobsApart) {
    // The repeated 甲 in one call is added once, so 2 is returned.
    EXPECT_EQ(m_queue->Enqueue("job", {"甲", "乙", "甲"}, 2), 2);
    // 乙 is already queued for "job", so only 丙 is added.
    EXPECT_EQ(m_queue->Enqueue("job", {"乙", "丙"}, 2), 1);
    // The same keyword under another job is a separate entry.
    EXPECT_EQ(m_queue->Enqueue("other", {"甲"}, 1), 1);
    EXPECT_EQ(m_queue->Unfinished("job"), 3);
    EXPECT_EQ(m_queue->JobExists("other"), true);
    EXPECT_EQ(m_queue->JobExists("none"), false);
}

TEST_F(KeywordQueueTest, ConcurrentClaimersNeverTakeOneKeywordTwice) {
    std::vector<Text> keywords;
    for (int i = 0; i < 200; ++i) {
        keywords.push_back("k" + std::to_string(i));
    }
    ASSERT_EQ(m_queue->Enqueue("job", keywords, 1), 200);
    std::mutex mutex;
    std::multiset<long long> taken;
    std::vector<std::thread> claimers;
    for (int i = 0; i < 6; ++i) {
        // Each thread gets a distinct holder name, m0 to m5, and claims through a queue of its
        // own.
        claimers.emplace_back([&, holder = "m" + std::to_string(i)] {
            const std::shared_ptr<KeywordQueue> queue = NewQueue();
            QueueClaim claim;
            // The 60 s lease is long enough that no claim lapses during the test; the loop ends at
            // the first outcome other than Claimed.
            while (queue->Claim("job", holder, 60s, 3, claim) == ClaimOutcome::Claimed) {
                EXPECT_TRUE(queue->Finish(claim, holder, {1, 0, 9, 1, 9, 0, 0}));
                std::lock_guard hold(mutex);
                taken.insert(claim.id);
            }
        });
    }
    for (std::thread& claimer : claimers) {
        claimer.join();
    }
    // 200 entries and 200 distinct ids: no keyword was lost and none was handed out twice.
    EXPECT_EQ(taken.size(), 200u);
    EXPECT_EQ(std::set<long long>(taken.begin(), taken.end()).size(), 200u);
    const std::optional<JobStatus> status = m_queue->Status("job", 5);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->done, 200);
    // Each Finish reports 9 stored, so 200 finishes add up to 1800.
    EXPECT_EQ(status->stored, 200 * 9);
    EXPECT_EQ(status->machines.size(), 6u);
}

// A collector that goes silent past its lease loses the keyword to the next claimer, which first gives
// back the addresses the silent one recorded and never stored; what the silent one still stores is refused.
// After the bound of tries, the keyword is failed with the reason.
TEST_F(KeywordQueueTest, AKeywordWhoseLeaseRunsOutIsTakenAgainAndFailsAfterTheBound) {
    ASSERT_EQ(m_queue->Enqueue("job", {"甲"}, 1), 1);
    QueueClaim first;
    // A 1 s lease with a bound of 3 tries, so the lease runs out quickly and the keyword fails on
    // the third attempt.
    ASSERT_EQ(m_queue->Claim("job", "silent", 1s, 3, first), ClaimOutcome::Claimed);
    ClaimedKeywordStore silent(nullptr, m_queue, "silent", m_dir.path());
    silent.Hold(first);
    ASSERT_EQ(silent.RecordAddress("http://a/1"), RecordOutcome::New);
    // Recording the same address a second time reports it as seen.
    ASSERT_EQ(silent.RecordAddress("http://a/1"), RecordOutcome::AlreadySeen);

    QueueClaim second;
    ASSERT_TRUE(ClaimWhenFree(*m_queue, "next", second));
    EXPECT_EQ(second.id, first.id);
    // The lapsed claim counts as a used try, so the same keyword comes back on attempt 2.
    EXPECT_EQ(second.attempt, 2);
    EXPECT_EQ(Count("select count(*) from \"PageUrl\""), 0);  // given back: the next claimer collects it
    // The lease now belongs to "next", so the silent holder cannot extend it.
    EXPECT_EQ(m_queue->Renew(first, "silent", 1s), false);
    {
        // The StoringAddress lives only for this block, around the store call.
        const StoringAddress storing("http://a/1");
        EXPECT_EQ(silent.StoreArticle("甲", "title", "body", {}), StoreOutcome::Refused);
    }
    // Once the lease is lost, even an address never recorded before reports AlreadySeen.
    EXPECT_EQ(silent.RecordAddress("http://a/2"), RecordOutcome::AlreadySeen);
    EXPECT_FALSE(m_queue->Finish(first, "silent", {}));

    QueueClaim third;
    ASSERT_TRUE(ClaimWhenFree(*m_queue, "third", third));
    EXPECT_EQ(third.attempt, 3);
    // "fourth" sees NoneWaiting only after the third lease lapses and the keyword is failed with a
    // reason that names the 3 tries.
    ASSERT_TRUE(test::WaitUntil([&] {
        QueueClaim none;
        return m_queue->Claim("job", "fourth", 1s, 3, none) == ClaimOutcome::NoneWaiting &&
               Count(
                   "select count(*) from \"KeywordQueue\" where \"State\" = 'failed' and \"Reason\" like "
                   "'%3 tries%'") == 1;
    }));
    // A failed keyword no longer counts as unfinished.
    EXPECT_EQ(m_queue->Unfinished("job"), 0);
}

TEST_F(KeywordQueueTest, AStoredArticleAndAGivenBackKeywordLeaveNothingToRelease) {
    ASSERT_EQ(m_queue->Enqueue("job", {"甲"}, 1), 1);
    QueueClaim claim;
    ASSERT_EQ(m_queue->Claim("job", "me", 60s, 3, claim), ClaimOutcome::Claimed);
    ClaimedKeywordStore store(nullptr, m_queue, "me", m_dir.path());
    store.Hold(claim);
    ASSERT_EQ(store.RecordAddress("http://a/1"), RecordOutcome::New);
    ASSERT_EQ(store.RecordAddress("http://a/2"), RecordOutcome::New);
    {
        const StoringAddress storing("http://a/1");
        EXPECT_EQ(store.StoreArticle("甲", "title", "body", {}), StoreOutcome::Stored);
    }
    // Gives back the address that was recorded but never stored.
    EXPECT_EQ(store.ReleaseAddress("http://a/2"), ReleaseOutcome::Released);
    // Neither the stored address nor the released one leaves a KeywordAddress row.
    EXPECT_EQ(Count("select count(*) from \"KeywordAddress\""), 0);
    EXPECT_EQ(Count("select count(*) from \"PageUrl\""), 1);
    EXPECT_EQ(Count("select count(*) from \"Content\""), 1);
    ASSERT_TRUE(m_queue->GiveBack(claim, "me", {1, 0, 2, 0, 1, 0, 1}));
    QueueClaim again;
    ASSERT_EQ(m_queue->Claim("job", "me", 60s, 3, again), ClaimOutcome::Claimed);
    EXPECT_EQ(again.attempt, 1);  // a keyword given back has not used up a try
    EXPECT_EQ(Count("select \"Stored\" from \"KeywordQueue\""), 1);
}

}  // namespace
}  // namespace lanque
