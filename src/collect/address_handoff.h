#pragma once

#include <functional>
#include <shared_mutex>

#include "app/app_context.h"
#include "text/text.h"

namespace lanque {

// Carries each new article address from the de-duplication table to an article task, and gives back the
// ones that never reach a task: an address recorded as seen whose task the article pool refused (it was
// stopped), or whose queue entry is still waiting when the run or the program ends, is released from the
// table again, so that a later search finds it new. An article that was fetched stays recorded.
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

    AddressHandoff() = default;
    AddressHandoff(const AddressHandoff&) = delete;
    AddressHandoff& operator=(const AddressHandoff&) = delete;

    // Records the address; when it is new, queues address + "|" + keyword on ArticleBuffer and submits
    // one article task through submit (false: refused).
    Outcome Hand(AppContext& context, const Text& address, const Text& keyword,
                 const std::function<bool()>& submit);
    // Takes every entry still waiting off the buffer and releases its address; how many were taken.
    int ReleaseWaiting(AppContext& context);
    // For the program's exit: waits for a handoff under way (a database step, never a request), lets no
    // further address be recorded, then releases every entry still waiting; how many were taken.
    int Close(AppContext& context);

private:
    // One waiting entry off the buffer, its address released; false when none was waiting.
    bool ReleaseOne(AppContext& context);

    std::shared_mutex m_mutex;  // shared by each handoff, exclusive while closing
    bool m_closed = false;
};

}  // namespace lanque
