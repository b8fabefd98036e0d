#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "app/app_context.h"
#include "text/text.h"

namespace lanque {

// An article address an article task has taken off the buffer, with the keyword it was found for.
struct TakenArticle {
    Text address;
    Text keyword;
    unsigned long long ticket = 0;  // tells this taking apart from another of the same address
};

// Carries each new article address from the de-duplication table to an article task, and sees that
// every address recorded as seen ends in one of two ways: its article row is stored, or the address is
// released from the table again, so that a later search finds it new. Released are the addresses whose
// task the article pool refused (it was stopped), whose queue entry is still waiting when the run or the
// program ends, whose article a task could not fetch or store, and whose task was still at work when
// the program ended.
//
// Article tasks take whichever entry is oldest, so the entries waiting are interchangeable: when a task
// is refused, one entry too many waits, and releasing any one of them keeps every task paired with one.
class AddressHandoff {
public:
    enum class Outcome {
        Queued,     // recorded as new, queued and its task submitted
        Duplicate,  // not recorded: already seen, or the database refused it
        Released,   // recorded as new, but its task was refused; released again
        Closed,     // the program is ending: nothing was recorded
    };

    // How a taken article ended.
    enum class Settled {
        Stored,     // its row was stored; the address stays recorded
        Released,   // not stored; the address was released
        Abandoned,  // the program was ending: not stored, and the address was already released
    };

    AddressHandoff() = default;
    AddressHandoff(const AddressHandoff&) = delete;
    AddressHandoff& operator=(const AddressHandoff&) = delete;

    // Records the address; when it is new, queues address + "|" + keyword on ArticleBuffer and submits
    // one article task through submit (false: refused).
    Outcome Hand(AppContext& context, const Text& address, const Text& keyword,
                 const std::function<bool()>& submit);
    // The oldest waiting entry, now held by the caller until it settles it; nothing when none waits or the
    // program is ending.
    std::optional<TakenArticle> Take(AppContext& context);
    // Ends a taken article: runs store (nothing: the article could not be fetched) unless the program is
    // ending, keeps the address when store returned true and releases it otherwise.
    Settled Settle(AppContext& context, const TakenArticle& taken, const std::function<bool()>& store);
    // Takes every entry still waiting off the buffer and releases its address; how many were taken.
    int ReleaseWaiting(AppContext& context);
    // For the program's exit: waits for a handoff or a storage under way (database steps, never a
    // request), lets no further address be recorded or stored, then releases every entry still waiting
    // and every address a task still holds; how many were released.
    int Close(AppContext& context);

private:
    // One waiting entry off the buffer, its address released; false when none was waiting.
    bool ReleaseOne(AppContext& context);

    std::shared_mutex m_mutex;  // shared by each handoff, taking and settling; exclusive while closing
    bool m_closed = false;
    std::mutex m_takenMutex;
    std::map<unsigned long long, Text> m_taken;  // ticket → address, for every article a task holds
    unsigned long long m_lastTicket = 0;
};

}  // namespace lanque
