#include "collect/address_handoff.h"

#include <mutex>

#include "db/database_target.h"
#include "text/cutters.h"

namespace lanque {

AddressHandoff::Outcome AddressHandoff::Hand(AppContext& context, const Text& address, const Text& keyword,
                                             const std::function<bool()>& submit) {
    std::shared_lock hold(m_mutex);
    if (m_closed) {
        return Outcome::Closed;
    }
    Globals& globals = *context.globals;
    if (RecordArticleAddress(context.database, globals.DatabaseLock, address) != 1) {
        return Outcome::Duplicate;
    }
    if (!globals.ArticleBuffer.PushText(address + "|" + keyword)) {
        ReleaseArticleAddress(context.database, globals.DatabaseLock, address);
        return Outcome::Released;
    }
    if (submit && submit()) {
        return Outcome::Queued;
    }
    ReleaseOne(context);
    return Outcome::Released;
}

bool AddressHandoff::ReleaseOne(AppContext& context) {
    Globals& globals = *context.globals;
    Text entry;
    if (!globals.ArticleBuffer.PopText(entry)) {
        return false;
    }
    // The address ends at the first "|"; the keyword after it may hold more.
    ReleaseArticleAddress(context.database, globals.DatabaseLock, TextLeftOf(entry, "|"));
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
    {
        std::unique_lock hold(m_mutex);
        m_closed = true;
    }
    return ReleaseWaiting(context);
}

}  // namespace lanque
