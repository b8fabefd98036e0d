#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "collect/engine_context.h"
#include "text/text.h"

namespace lanque {

// One article for an article task: the address recorded as seen and the keyword it was found for.
struct ArticleJob {
    Text address;
    Text keyword;
    unsigned long long ticket = 0;  // tells this job apart from another of the same address
};

// Hands each new article address from the de-duplication table to an article task as a job of its own,
// and sees that every address recorded as seen ends in one of two ways: its article row is stored, or
// the address is released from the table again, so that a later search finds it new. Released are the
// addresses of jobs the article pool refused (it was stopped) or dropped unrun, of jobs whose article a
// task could not fetch or store, and of every job still waiting or at work when the program ends.
class AddressHandoff {
public:
    enum class Outcome {
        Queued,      // recorded as new and its job submitted
        Duplicate,   // not recorded: already seen, or the database refused it
        Unrecorded,  // not recorded: the database could not be opened or reached; not collected
        Released,    // recorded as new, but its job was refused; released again
        Closed,      // the program is ending: nothing was recorded
    };

    // How a job ended.
    enum class Settled {
        Stored,     // its row was stored; the address stays recorded
        Released,   // not stored; the address was released
        Abandoned,  // the program was ending: not stored, and the address was already released
    };

    AddressHandoff() = default;
    AddressHandoff(const AddressHandoff&) = delete;
    AddressHandoff& operator=(const AddressHandoff&) = delete;

    // Records the address; when it is new, gives its job to submit (false: refused, and the address is
    // released unless the refused job already released it as it was dropped).
    [[nodiscard]] Outcome Hand(EngineContext& context, const Text& address, const Text& keyword,
                               const std::function<bool(const ArticleJob&)>& submit);
    // A job for an address already recorded; it is held until settled or dropped.
    [[nodiscard]] ArticleJob Track(const Text& address, const Text& keyword);
    // Whether the job still holds its address: false once the program has begun to end.
    [[nodiscard]] bool Holds(const ArticleJob& job);
    // Ends a job: runs store (nothing: the article could not be fetched) unless the program is ending,
    // keeps the address when store returned true and releases it otherwise.
    [[nodiscard]] Settled Settle(EngineContext& context, const ArticleJob& job,
                                 const std::function<bool()>& store);
    // A job that ends without settling (dropped unrun, refused, or its task gave up): releases its address
    // unless it was settled or released already. True when this released it.
    bool Drop(EngineContext& context, const ArticleJob& job);
    // For the program's exit: waits for a handoff or a storage under way (database steps, never a
    // request), lets no further address be recorded or stored, then releases the address of every job
    // still waiting or at work; how many were released.
    int Close(EngineContext& context);

private:
    // The job's address when it still held it, now no longer held.
    std::optional<Text> Untrack(const ArticleJob& job);

    std::shared_mutex m_mutex;  // shared by each handoff and settling; exclusive while closing
    bool m_closed = false;
    std::mutex m_heldMutex;
    std::map<unsigned long long, Text> m_held;  // ticket → address, for every job not yet settled
    unsigned long long m_lastTicket = 0;
};

}  // namespace lanque
