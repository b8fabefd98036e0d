/*
 * Runs the server-side keyword queue as single SQL statements, each on a connection leased from
 * the shared ServerConnections. Claim first fails the rows whose lease ran out on their last
 * allowed try, then takes an expired row, else the first waiting one, and raises Tries so that
 * each claim has its own pair of Id and Tries. That pair, with the holder name, guards every later
 * statement: Renew, Finish and GiveBack update a row only while it is still taken under the same
 * try. The address and article statements act only through a KeywordAddress link made under that
 * try. Run turns each statement's result into Done, Refused or Unreachable.
 */
#include "db/keyword_queue.h"

#include <string>
#include <utility>

#include "text/numbers.h"

namespace lanque {

namespace {

// Integers are bound as text and cast on the server (?::int, ?::bigint), so every number goes
// through this decimal form.
Text Number(long long value) {
    return std::to_string(value);
}

Text Seconds(std::chrono::seconds lease) {
    return Number(lease.count());
}

// Parses a number the server returned as text: empty or unparsable text gives 0 instead of
// throwing, so "" and "abc" both give 0.0, while a valid prefix is kept, so "12.5s" gives 12.5.
double DecimalValue(const Text& text) {
    try {
        return text.empty() ? 0.0 : std::stod(text);
    } catch (const std::exception&) {
        return 0.0;
    }
}

// Parses 64-bit row ids and stored totals in the same way as DecimalValue, with 0 for empty or
// unparsable text.
long long LongValue(const Text& text) {
    try {
        return text.empty() ? 0 : std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

// The order must match Settle's seven added columns: pagesRead, emptyPages, newArticles,
// duplicates, stored, notStored, released.
std::vector<Text> CountTexts(const KeywordCounts& counts) {
    return {Number(counts.pagesRead),  Number(counts.emptyPages), Number(counts.newArticles),
            Number(counts.duplicates), Number(counts.stored),     Number(counts.notStored),
            Number(counts.released)};
}

// A claim's row in the statements below: its id and its try; a row claimed again has another try.
constexpr const char* kClaimedRow = "\"Id\" = ?::bigint and \"Tries\" = ?::int and \"State\" = 'taken'";

// Fills kClaimedRow's two placeholders, the id first and then the try, so callers append these
// after their own texts.
std::vector<Text> ClaimTexts(const QueueClaim& claim) {
    return {Number(claim.id), Number(claim.attempt)};
}

}  // namespace

// The lease lives only for this one statement and gives its connection back when it ends, unless
// Failed has closed it.
ServerOutcome KeywordQueue::Run(std::string_view statement, const std::vector<Text>& texts, long long* rows) {
    ServerConnections::Lease lease = m_connections->Acquire();
    if (!lease) {
        return ServerOutcome::Unreachable;
    }
    long long affected = 0;
    if (lease.Db().ExecuteWithTexts(statement, texts, &affected)) {
        if (rows != nullptr) {
            *rows = affected;
        }
        return ServerOutcome::Done;
    }
    // A statement that touched no row ends with "no data" and no diagnostic: it ran.
    if (lease.Db().LastStatementError().state.empty() && !lease.Db().ConnectionDead()) {
        if (rows != nullptr) {
            *rows = 0;
        }
        return ServerOutcome::Done;
    }
    // Any other failure is judged on the lease: a lost connection is reported and closed
    // (Unreachable), and an error such as a unique violation is Refused.
    return lease.Failed();
}

KeywordQueue::KeywordQueue(std::shared_ptr<ServerConnections> connections)
    : m_connections(std::move(connections)) {}

// Only statements that report an inserted row count toward the result, because the on-conflict
// clause inserts nothing for a keyword the job already has.
std::optional<int> KeywordQueue::Enqueue(const Text& job, const std::vector<Text>& keywords, int pages) {
    ServerConnections::Lease lease = m_connections->Acquire();
    if (!lease) {
        return std::nullopt;
    }
    OdbcDatabase& db = lease.Db();
    // One transaction: a keyword file goes in whole or not at all.
    if (!db.BeginTransaction()) {
        lease.Failed();
        return std::nullopt;
    }
    int added = 0;
    for (const Text& keyword : keywords) {
        long long rows = 0;
        if (!db.ExecuteWithTexts(
                "insert into \"KeywordQueue\" (\"Job\", \"Keyword\", \"Pages\") values (?, ?, "
                "?::int) on conflict (\"Job\", \"Keyword\") do nothing",
                {job, keyword, Number(pages)}, &rows)) {
            // The rollback comes before the failure is judged, so no part of the keyword list
            // stays in the table.
            db.Rollback();
            lease.Failed();
            return std::nullopt;
        }
        added += rows > 0 ? 1 : 0;
    }
    if (!db.Commit()) {
        lease.Failed();
        return std::nullopt;
    }
    return added;
}

// Returns false when the query ran but found no row for the job; limit 1 stops the server at the
// first match.
std::optional<bool> KeywordQueue::JobExists(const Text& job) {
    ServerConnections::Lease lease = m_connections->Acquire();
    if (!lease) {
        return std::nullopt;
    }
    StatementHandle query =
        lease.Db().OpenQueryWithTexts("select 1 from \"KeywordQueue\" where \"Job\" = ? limit 1", {job});
    if (!query) {
        lease.Failed();
        return std::nullopt;
    }
    return lease.Db().FetchNext(query);
}

// Fails every row of the job that is still taken past its lease with Tries at or above maxTries,
// deletes its unsettled KeywordAddress links and the PageUrl rows those links held, so those
// addresses can be collected again. Reason reads the old Holder because SQL evaluates the set
// expressions against the row as it was before the update. With maxTries 3, a row whose third
// lease ran out is failed here instead of being claimed a fourth time.
bool KeywordQueue::FailExhausted(const Text& job, int maxTries) {
    return Run("with failed as (update \"KeywordQueue\" set \"State\" = 'failed', \"Holder\" = null, "
               "\"LeaseUntil\" = null, \"FinishedAt\" = now(), \"Reason\" = 'the lease ran out on each of ' "
               "|| "
               "\"Tries\" || ' tries, last held by ' || coalesce(\"Holder\", '') "
               "where \"Job\" = ? and \"State\" = 'taken' and \"LeaseUntil\" < now() and \"Tries\" >= ?::int "
               "returning \"Id\"), "
               "abandoned as (delete from \"KeywordAddress\" where \"Item\" in (select \"Id\" from failed) "
               "returning \"Urls\") "
               "delete from \"PageUrl\" where \"Urls\" in (select \"Urls\" from abandoned)",
               {job, Number(maxTries)}) == ServerOutcome::Done;
}

// The condition is spliced into the inner select, so its placeholders come after the outer set
// clause's three: holder, holder again for LastHolder, and the lease seconds, which are inserted
// at the front of texts.
ClaimOutcome KeywordQueue::ClaimWhere(std::string_view which, std::vector<Text> texts, const Text& holder,
                                      std::chrono::seconds lease, QueueClaim& claim) {
    ServerConnections::Lease connection = m_connections->Acquire();
    if (!connection) {
        return ClaimOutcome::Unreachable;
    }
    // The row is locked by the inner select and skipped by every other claimer until this one commits.
    const std::string statement =
        "update \"KeywordQueue\" set \"State\" = 'taken', \"Holder\" = ?, \"LastHolder\" = ?, "
        "\"LeaseUntil\" = now() + ?::int * interval '1 second', \"HeardAt\" = now(), \"TakenAt\" = now(), "
        "\"Tries\" = \"Tries\" + 1 where \"Id\" = (select \"Id\" from \"KeywordQueue\" where " +
        std::string(which) +
        " limit 1 for update skip locked) "
        "returning \"Id\", \"Keyword\", \"Pages\", \"Tries\"";
    texts.insert(texts.begin(), {holder, holder, Seconds(lease)});
    OdbcDatabase& db = connection.Db();
    StatementHandle query = db.OpenQueryWithTexts(statement, texts);
    // A failed query counts as Unreachable only when the lease judges the connection lost; a
    // refused statement is reported as having nothing to claim.
    if (!query) {
        return connection.Failed() == ServerOutcome::Unreachable ? ClaimOutcome::Unreachable
                                                                 : ClaimOutcome::NoneWaiting;
    }
    if (!db.FetchNext(query)) {
        return ClaimOutcome::NoneWaiting;
    }
    // Tries is returned already raised, so attempt is this claim's own try number, which later
    // statements match through kClaimedRow.
    claim.id = LongValue(db.TextAt(query, 0));
    claim.keyword = db.TextAt(query, 1);
    claim.pages = IntegerValue(db.TextAt(query, 2));
    claim.attempt = IntegerValue(db.TextAt(query, 3));
    return ClaimOutcome::Claimed;
}

ClaimOutcome KeywordQueue::Claim(const Text& job, const Text& holder, std::chrono::seconds lease,
                                 int maxTries, QueueClaim& claim) {
    // This runs before every claim, so a row that is out of tries is failed instead of being
    // offered by the expired-lease select below.
    if (!FailExhausted(job, maxTries)) {
        return ClaimOutcome::Unreachable;
    }
    // Rows past the bound of tries are never claimed again: the statement above has failed them.
    ClaimOutcome outcome =
        ClaimWhere("\"Job\" = ? and \"State\" = 'taken' and \"LeaseUntil\" < now() and \"Tries\" < ?::int",
                   {job, Number(maxTries)}, holder, lease, claim);
    if (outcome == ClaimOutcome::NoneWaiting) {
        // The claim index keeps a job's waiting rows in order, so this is one index probe however long the
        // queue is.
        outcome =
            ClaimWhere("\"Job\" = ? and \"State\" = 'waiting' order by \"Id\"", {job}, holder, lease, claim);
    }
    // A row claimed before may still hold addresses that an earlier try recorded; they are
    // released before work starts. When that fails, the row stays taken under this holder until
    // its lease runs out.
    if (outcome == ClaimOutcome::Claimed && claim.attempt > 1 && !ReleaseAbandoned(claim)) {
        return ClaimOutcome::Unreachable;  // the lease runs out and the next claim tries again
    }
    return outcome;
}

// Deletes only the links whose Try is below this claim's, so the addresses the current try records
// are kept; the PageUrl rows those old links held go in the same statement.
bool KeywordQueue::ReleaseAbandoned(const QueueClaim& claim) {
    return Run("with abandoned as (delete from \"KeywordAddress\" where \"Item\" = ?::bigint "
               "and \"Try\" < ?::int returning \"Urls\") "
               "delete from \"PageUrl\" where \"Urls\" in (select \"Urls\" from abandoned)",
               ClaimTexts(claim)) == ServerOutcome::Done;
}

std::optional<bool> KeywordQueue::Renew(const QueueClaim& claim, const Text& holder,
                                        std::chrono::seconds lease) {
    long long rows = 0;
    // The order follows the placeholders: lease seconds, holder, then the claim's id and try.
    std::vector<Text> texts = {Seconds(lease), holder};
    for (Text& text : ClaimTexts(claim)) {
        texts.push_back(std::move(text));
    }
    const ServerOutcome outcome =
        Run("update \"KeywordQueue\" set \"LeaseUntil\" = now() + ?::int * "
            "interval '1 second', \"HeardAt\" = now() where \"Holder\" = ? and " +
                std::string(kClaimedRow),
            texts, &rows);
    if (outcome == ServerOutcome::Unreachable) {
        return std::nullopt;
    }
    // Exactly one row must match. Zero means the row was failed, settled, or claimed again under
    // another try, so this holder no longer owns it; Run reports such a statement as Done with 0
    // rows.
    return outcome == ServerOutcome::Done && rows == 1;
}

// The state is spliced into the SQL text; Finish and GiveBack pass only the literals done and
// waiting.
bool KeywordQueue::Settle(std::string_view state, const QueueClaim& claim, const Text& holder,
                          const KeywordCounts& counts) {
    // The texts follow the placeholders: the seven counts, the holder, then the id and try.
    std::vector<Text> texts = CountTexts(counts);
    texts.push_back(holder);
    for (Text& text : ClaimTexts(claim)) {
        texts.push_back(std::move(text));
    }
    // Giving back lowers Tries, so the try just used does not count toward maxTries: a row given
    // back at Tries 2 waits again with 1, and its next claim is attempt 2. Finishing stamps
    // FinishedAt instead, which Status uses for its rate.
    const bool done = state == "done";
    const std::string statement =
        "update \"KeywordQueue\" set \"State\" = '" + std::string(state) +
        "', \"Holder\" = null, \"LeaseUntil\" = null, \"HeardAt\" = now(), " +
        (done ? "\"FinishedAt\" = now(), " : "\"Tries\" = \"Tries\" - 1, ") +
        "\"PagesRead\" = \"PagesRead\" + ?::int, \"EmptyPages\" = \"EmptyPages\" + ?::int, "
        "\"NewArticles\" = \"NewArticles\" + ?::int, \"Duplicates\" = \"Duplicates\" + ?::int, "
        "\"Stored\" = \"Stored\" + ?::int, \"NotStored\" = \"NotStored\" + ?::int, "
        "\"Released\" = \"Released\" + ?::int where \"Holder\" = ? and " +
        kClaimedRow;
    long long rows = 0;
    return Run(statement, texts, &rows) == ServerOutcome::Done && rows == 1;
}

bool KeywordQueue::Finish(const QueueClaim& claim, const Text& holder, const KeywordCounts& counts) {
    return Settle("done", claim, holder, counts);
}

bool KeywordQueue::GiveBack(const QueueClaim& claim, const Text& holder, const KeywordCounts& counts) {
    return Settle("waiting", claim, holder, counts);
}

std::optional<int> KeywordQueue::Unfinished(const Text& job) {
    ServerConnections::Lease lease = m_connections->Acquire();
    if (!lease) {
        return std::nullopt;
    }
    StatementHandle query = lease.Db().OpenQueryWithTexts(
        "select count(*) from \"KeywordQueue\" where \"Job\" = ? and \"State\" in ('waiting', 'taken')",
        {job});
    if (!query || !lease.Db().FetchNext(query)) {
        lease.Failed();
        return std::nullopt;
    }
    return IntegerValue(lease.Db().TextAt(query, 0));
}

// Runs two queries on one connection: the job's totals, then one row per LastHolder.
std::optional<JobStatus> KeywordQueue::Status(const Text& job, int minutes) {
    ServerConnections::Lease lease = m_connections->Acquire();
    if (!lease) {
        return std::nullopt;
    }
    OdbcDatabase& db = lease.Db();
    // The rate is the Stored sum of the rows finished within the window, divided by minutes, which
    // is bound twice: 120 articles finished in the last 10 minutes gives 12.0.
    StatementHandle totals = db.OpenQueryWithTexts(
        "select count(*) filter (where \"State\" = 'waiting'), count(*) filter (where \"State\" = 'taken'), "
        "count(*) filter (where \"State\" = 'done'), count(*) filter (where \"State\" = 'failed'), "
        "coalesce(sum(\"Stored\"), 0), coalesce(sum(\"Stored\") filter (where \"FinishedAt\" > now() - "
        "?::int * interval '1 minute'), 0)::float8 / ?::int from \"KeywordQueue\" where \"Job\" = ?",
        {Number(minutes), Number(minutes), job});
    if (!totals || !db.FetchNext(totals)) {
        lease.Failed();
        return std::nullopt;
    }
    JobStatus status;
    status.waiting = IntegerValue(db.TextAt(totals, 0));
    status.taken = IntegerValue(db.TextAt(totals, 1));
    status.done = IntegerValue(db.TextAt(totals, 2));
    status.failed = IntegerValue(db.TextAt(totals, 3));
    status.stored = LongValue(db.TextAt(totals, 4));
    status.storedPerMinute = DecimalValue(db.TextAt(totals, 5));
    db.FreeStatement(totals);
    // A keyword counts as done for whoever claimed it last. Holding counts only the taken rows
    // whose current holder is that same name. Silence is measured on the server's clock, so the
    // machines' clocks do not matter.
    StatementHandle machines = db.OpenQueryWithTexts(
        "select \"LastHolder\", count(*) filter (where \"State\" = 'taken' and \"Holder\" = \"LastHolder\"), "
        "count(*) filter (where \"State\" = 'done'), to_char(max(\"HeardAt\"), 'YYYY-MM-DD HH24:MI:SSOF'), "
        "extract(epoch from now() - max(\"HeardAt\"))::float8 from \"KeywordQueue\" where \"Job\" = ? and "
        "\"LastHolder\" is not null group by \"LastHolder\" order by \"LastHolder\"",
        {job});
    if (!machines) {
        lease.Failed();
        return std::nullopt;
    }
    while (db.FetchNext(machines)) {
        status.machines.push_back({db.TextAt(machines, 0), IntegerValue(db.TextAt(machines, 1)),
                                   IntegerValue(db.TextAt(machines, 2)), db.TextAt(machines, 3),
                                   DecimalValue(db.TextAt(machines, 4))});
    }
    return status;
}

// Inserts into PageUrl only while the claim still holds its row, and links the address to the
// claim's id and try in the same statement. The texts are address, holder, id and try for the
// guard, then id and try again for the link.
RecordOutcome KeywordQueue::RecordAddress(const QueueClaim& claim, const Text& holder,
                                          std::string_view address) {
    long long rows = 0;
    const ServerOutcome outcome = Run(
        "with recorded as (insert into \"PageUrl\" (\"Urls\") select ? where exists (select 1 from "
        "\"KeywordQueue\" where \"Holder\" = ? and " +
            std::string(kClaimedRow) +
            ") returning \"Urls\") "
            "insert into \"KeywordAddress\" (\"Urls\", \"Item\", \"Try\") select \"Urls\", ?::bigint, ?::int "
            "from recorded",
        {Text(address), holder, Number(claim.id), Number(claim.attempt), Number(claim.id),
         Number(claim.attempt)},
        &rows);
    switch (outcome) {
        case ServerOutcome::Done:
            // Zero rows means the guard found no row this claim still holds; like a unique
            // violation on the address (Refused), it reports AlreadySeen.
            return rows == 1 ? RecordOutcome::New : RecordOutcome::AlreadySeen;
        case ServerOutcome::Refused:
            return RecordOutcome::AlreadySeen;
        case ServerOutcome::Unreachable:
            break;
    }
    return RecordOutcome::Unavailable;
}

// Removes the address from PageUrl only through this claim's own link, so an address linked to
// another claim or try is NotHeld and stays recorded.
ReleaseOutcome KeywordQueue::ReleaseAddress(const QueueClaim& claim, std::string_view address) {
    long long rows = 0;
    const ServerOutcome outcome =
        Run("with settled as (delete from \"KeywordAddress\" where \"Urls\" = ? and \"Item\" "
            "= ?::bigint and \"Try\" = ?::int returning \"Urls\") "
            "delete from \"PageUrl\" where \"Urls\" in (select \"Urls\" from settled)",
            {Text(address), Number(claim.id), Number(claim.attempt)}, &rows);
    switch (outcome) {
        case ServerOutcome::Done:
            return rows == 1 ? ReleaseOutcome::Released : ReleaseOutcome::NotHeld;
        case ServerOutcome::Refused:
            return ReleaseOutcome::NotHeld;
        case ServerOutcome::Unreachable:
            break;
    }
    return ReleaseOutcome::Unavailable;
}

// Deleting the link and inserting the Content row happen in one statement, and the PageUrl row is
// kept, so the stored address stays seen.
StoreOutcome KeywordQueue::StoreArticle(const QueueClaim& claim, std::string_view address,
                                        std::string_view keyword, std::string_view title,
                                        std::string_view body, std::string_view pageUrl) {
    long long rows = 0;
    // The row is stored only while the address is still this claim's: after a takeover the next claimer
    // collects it again, and it must not be stored twice.
    const ServerOutcome outcome =
        Run("with settled as (delete from \"KeywordAddress\" where \"Urls\" = ? and \"Item\" = ?::bigint and "
            "\"Try\" = ?::int returning 1) "
            "insert into \"Content\" "
            "(\"标题\",\"内容\",\"标题En\",\"内容En\",\"PageUrl\",\"已采\",\"已发\",\"关键词\") "
            "select ?, ?, '', '', ?, '-1', '0', ? where exists (select 1 from settled)",
            {Text(address), Number(claim.id), Number(claim.attempt), Text(title), Text(body), Text(pageUrl),
             Text(keyword)},
            &rows);
    switch (outcome) {
        case ServerOutcome::Done:
            // Zero rows means no link under this try was found, because the row was taken over or
            // the address was already settled, so nothing is stored.
            return rows == 1 ? StoreOutcome::Stored : StoreOutcome::Refused;
        case ServerOutcome::Refused:
            return StoreOutcome::Refused;
        case ServerOutcome::Unreachable:
            break;
    }
    return StoreOutcome::Unavailable;
}

}  // namespace lanque
