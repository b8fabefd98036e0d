#include "collect/address_handoff.h"

#include "text/cutters.h"
#include "text/gbk.h"

namespace lanque {

AddressHandoff::Outcome AddressHandoff::Hand(AppContext& context, const Text& address, const Text& keyword,
                                             const std::function<bool()>& submit) {
    std::shared_lock hold(m_mutex);
    if (m_closed) {
        return Outcome::Closed;
    }
    Globals& globals = *context.globals;
    if (context.database->RecordAddress(address) != RecordOutcome::New) {
        return Outcome::Duplicate;
    }
    if (!globals.ArticleBuffer.PushText(address + "|" + keyword)) {
        context.database->ReleaseAddress(address);
        return Outcome::Released;
    }
    if (submit && submit()) {
        return Outcome::Queued;
    }
    ReleaseOne(context);
    return Outcome::Released;
}

std::optional<TakenArticle> AddressHandoff::Take(AppContext& context) {
    std::shared_lock hold(m_mutex);
    Text entry;
    if (m_closed || !context.globals->ArticleBuffer.PopText(entry)) {
        return std::nullopt;
    }
    // The address holds no "|": the first one ends it, and the keyword is all the rest, "|" included.
    TakenArticle taken;
    const std::size_t separator = GbkFind(entry, "|");
    taken.address = entry.substr(0, separator);
    if (separator != kNoPos) {
        taken.keyword = entry.substr(separator + 1);
    }
    std::lock_guard holdTaken(m_takenMutex);
    taken.ticket = ++m_lastTicket;
    m_taken.emplace(taken.ticket, taken.address);
    return taken;
}

AddressHandoff::Settled AddressHandoff::Settle(AppContext& context, const TakenArticle& taken,
                                               const std::function<bool()>& store) {
    std::shared_lock hold(m_mutex);
    {
        std::lock_guard holdTaken(m_takenMutex);
        if (!m_taken.contains(taken.ticket)) {
            return Settled::Abandoned;  // released by Close while the task worked
        }
    }
    const bool stored = store && store();
    if (!stored) {
        context.database->ReleaseAddress(taken.address);
    }
    std::lock_guard holdTaken(m_takenMutex);
    m_taken.erase(taken.ticket);
    return stored ? Settled::Stored : Settled::Released;
}

bool AddressHandoff::ReleaseOne(AppContext& context) {
    Globals& globals = *context.globals;
    Text entry;
    if (!globals.ArticleBuffer.PopText(entry)) {
        return false;
    }
    // The address ends at the first "|"; the keyword after it may hold more.
    context.database->ReleaseAddress(TextLeftOf(entry, "|"));
    return true;
}

int AddressHandoff::ReleaseWaiting(AppContext& context) {
    int taken = 0;
    while (ReleaseOne(context)) {
        ++taken;
    }
    return taken;
}

int AddressHandoff::Close(AppContext& context) {
    std::unique_lock hold(m_mutex);
    m_closed = true;
    std::map<unsigned long long, Text> held;
    {
        std::lock_guard holdTaken(m_takenMutex);
        held.swap(m_taken);
    }
    for (const auto& [ticket, address] : held) {
        context.database->ReleaseAddress(address);
    }
    return static_cast<int>(held.size()) + ReleaseWaiting(context);
}

}  // namespace lanque
