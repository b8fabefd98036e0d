#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "db/article_store.h"
#include "db/database_server.h"
#include "text/text.h"

// A job's keywords on the shared database server, claimed one at a time by collectors on any machine. A
// claim is a lease on the server's clock: its holder renews it while it works, and a row whose lease ran
// out (its machine died or lost the server) is claimed again by the next collector, up to a bound of tries.
// Every statement is one statement, so two claimers never get the same row.
namespace lanque {

// One claimed keyword: its row, the pages to read and which try of the row this claim is.
struct QueueClaim {
    long long id = 0;
    Text keyword;  // GBK
    int pages = 1;
    int attempt = 1;
};

// A keyword's counts from its run's summary.
struct KeywordCounts {
    int pagesRead = 0;
    int emptyPages = 0;
    int newArticles = 0;
    int duplicates = 0;
    int stored = 0;
    int notStored = 0;
    int released = 0;
};

enum class ClaimOutcome {
    Claimed,      // the claim holds a keyword
    NoneWaiting,  // no keyword is waiting and no lease has run out
    Unreachable,  // the server could not be reached (reported)
};

// A collector that holds or held keywords of the job, by the name it claims with.
struct JobMachine {
    Text holder;
    int holding = 0;
    int done = 0;
    Text lastHeard;            // the server's time, "YYYY-MM-DD HH:MM:SS+ZZ"
    double secondsSilent = 0;  // since it was last heard from, on the server's clock
};

struct JobStatus {
    int waiting = 0;
    int taken = 0;
    int done = 0;
    int failed = 0;
    long long stored = 0;        // articles stored by the keywords done (and given back) so far
    double storedPerMinute = 0;  // over the last minutes, by the keywords finished in them
    std::vector<JobMachine> machines;
};

class KeywordQueue {
public:
    explicit KeywordQueue(std::shared_ptr<ServerConnections> connections);

    // Adds the keywords (GBK) to the job; a keyword the job has already is left as it is. How many were
    // added, or nothing when the server could not be reached or refused.
    std::optional<int> Enqueue(const Text& job, const std::vector<Text>& keywords, int pages);
    // Whether the job has any keyword; nothing when the server could not be asked.
    std::optional<bool> JobExists(const Text& job);
    // Marks failed the rows whose lease ran out on their last allowed try (their recorded, unsettled
    // addresses given back), then claims a row whose lease ran out, else the first waiting one.
    ClaimOutcome Claim(const Text& job, const Text& holder, std::chrono::seconds lease, int maxTries,
                       QueueClaim& claim);
    // Extends the claim's lease from the server's now: true when renewed, false when the row is no longer
    // this claim's, nothing when the server could not be reached.
    std::optional<bool> Renew(const QueueClaim& claim, const Text& holder, std::chrono::seconds lease);
    // The keyword is done: its counts are added to the row and it leaves the holder.
    bool Finish(const QueueClaim& claim, const Text& holder, const KeywordCounts& counts);
    // The keyword waits again for the next claimer, with the counts of the work done so far added; the try
    // is not counted against it.
    bool GiveBack(const QueueClaim& claim, const Text& holder, const KeywordCounts& counts);
    // Keywords waiting or taken, or nothing when the server could not be asked.
    std::optional<int> Unfinished(const Text& job);
    // The job's state; rate over the last `minutes`.
    std::optional<JobStatus> Status(const Text& job, int minutes);

    // The article store's statements under a claim. An address is recorded together with the claim that
    // recorded it, and stored or released together with forgetting that; a claim taken over by another
    // collector records, stores and releases nothing more.
    RecordOutcome RecordAddress(const QueueClaim& claim, const Text& holder, std::string_view address);
    ReleaseOutcome ReleaseAddress(const QueueClaim& claim, std::string_view address);
    // The row's PageUrl is the address the article was read from (pageUrl), which for a page of any site
    // may differ from the recorded address.
    StoreOutcome StoreArticle(const QueueClaim& claim, std::string_view address, std::string_view keyword,
                              std::string_view title, std::string_view body, std::string_view pageUrl);

private:
    // One statement on a kept connection; one that touched no row ran all the same.
    ServerOutcome Run(std::string_view statement, const std::vector<Text>& texts, long long* rows = nullptr);
    // Gives back the addresses earlier claims of the row recorded and never settled.
    bool ReleaseAbandoned(const QueueClaim& claim);
    bool FailExhausted(const Text& job, int maxTries);
    // Claims the first row the condition (with its texts) selects.
    ClaimOutcome ClaimWhere(std::string_view which, std::vector<Text> texts, const Text& holder,
                            std::chrono::seconds lease, QueueClaim& claim);
    bool Settle(std::string_view state, const QueueClaim& claim, const Text& holder,
                const KeywordCounts& counts);

    const std::shared_ptr<ServerConnections> m_connections;
};

}  // namespace lanque
