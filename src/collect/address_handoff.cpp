/*
 * Tracks each article address from its record in the de-duplication table to its end. Hand records
 * the address and submits a ticketed job, Settle stores it or releases it, Drop releases it unrun,
 * and Close releases whatever is still held. Handoffs and settlings share m_mutex, so they run
 * together. Close takes the lock exclusively, so it waits for them, and it empties the held map so
 * that later settlings see their jobs as no longer held.
 */
#include "collect/address_handoff.h"

#include "db/article_store.h"

namespace lanque {

AddressHandoff::Outcome AddressHandoff::Hand(EngineContext& context, const Text& address, const Text& keyword,
                                             const std::function<bool(const ArticleJob&)>& submit) {
    std::shared_lock hold(m_mutex);
    if (m_closed) {
        return Outcome::Closed;
    }
    switch (context.database->RecordAddress(address)) {
        case RecordOutcome::New:
            break;
        case RecordOutcome::AlreadySeen:
            return Outcome::Duplicate;
        case RecordOutcome::Unavailable:
            return Outcome::Unrecorded;
    }
    const ArticleJob job = Track(address, keyword);
    if (submit && submit(job)) {
        return Outcome::Queued;
    }
    // Untrack fails when the submit callback already dropped the refused job, which released the
    // address then; releasing only on success keeps it from being released twice.
    if (Untrack(job)) {
        context.database->ReleaseAddress(address);
    }
    return Outcome::Released;
}

ArticleJob AddressHandoff::Track(const Text& address, const Text& keyword) {
    std::lock_guard holdHeld(m_heldMutex);
    // Tickets start at 1 and only grow, so two jobs for the same address never share one.
    ArticleJob job{address, keyword, ++m_lastTicket};
    m_held.emplace(job.ticket, address);
    return job;
}

bool AddressHandoff::Holds(const ArticleJob& job) {
    std::lock_guard holdHeld(m_heldMutex);
    return m_held.contains(job.ticket);
}

std::optional<Text> AddressHandoff::Untrack(const ArticleJob& job) {
    std::lock_guard holdHeld(m_heldMutex);
    const auto held = m_held.find(job.ticket);
    if (held == m_held.end()) {
        return std::nullopt;
    }
    Text address = std::move(held->second);
    m_held.erase(held);
    return address;
}

AddressHandoff::Settled AddressHandoff::Settle(EngineContext& context, const ArticleJob& job,
                                               const std::function<bool()>& store) {
    std::shared_lock hold(m_mutex);
    if (!Holds(job)) {
        return Settled::Abandoned;  // released by Close while the task worked
    }
    // An empty store (the fetch failed) counts as not stored, so the address goes back to the
    // table.
    const bool stored = store && store();
    if (!stored) {
        context.database->ReleaseAddress(job.address);
    }
    static_cast<void>(Untrack(job));
    return stored ? Settled::Stored : Settled::Released;
}

bool AddressHandoff::Drop(EngineContext& context, const ArticleJob& job) {
    std::shared_lock hold(m_mutex);
    const std::optional<Text> address = Untrack(job);
    if (!address) {
        return false;
    }
    context.database->ReleaseAddress(*address);
    return true;
}

int AddressHandoff::Close(EngineContext& context) {
    std::unique_lock hold(m_mutex);
    m_closed = true;
    // The map is swapped out under the held lock, so the database releases run without holding it.
    std::map<unsigned long long, Text> held;
    {
        std::lock_guard holdHeld(m_heldMutex);
        held.swap(m_held);
    }
    for (const auto& [ticket, address] : held) {
        context.database->ReleaseAddress(address);
    }
    return static_cast<int>(held.size());
}

}  // namespace lanque
