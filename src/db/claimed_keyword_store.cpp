/*
 * Routes address recording, address release and article storing through the held queue claim when
 * there is one, and through the plain store otherwise. Every other operation always goes to the
 * plain store. The claim is guarded by m_mutex, and each operation copies it once, so a concurrent
 * Hold cannot change it midway. StoringAddress puts a per-thread address in place; StoreArticle
 * needs it to store under the claim.
 */
#include "db/claimed_keyword_store.h"

#include <system_error>
#include <utility>

#include "db/database_files.h"

namespace lanque {

namespace {

// Each thread sees only the address its own StoringAddress set; it is empty outside that object's
// lifetime.
thread_local std::optional<Text> t_storingAddress;

}  // namespace

StoringAddress::StoringAddress(const Text& address) {
    t_storingAddress = address;
}

StoringAddress::~StoringAddress() {
    t_storingAddress.reset();
}

ClaimedKeywordStore::ClaimedKeywordStore(std::shared_ptr<ArticleStore> plain,
                                         std::shared_ptr<KeywordQueue> queue, Text holder,
                                         std::filesystem::path programFolder)
    : m_plain(std::move(plain)),
      m_queue(std::move(queue)),
      m_holder(std::move(holder)),
      m_folder(std::move(programFolder)) {}

void ClaimedKeywordStore::Hold(std::optional<QueueClaim> claim) {
    std::lock_guard hold(m_mutex);
    m_claim = std::move(claim);
}

// Returns a copy, so the caller uses the claim after the lock is released.
std::optional<QueueClaim> ClaimedKeywordStore::Held() const {
    std::lock_guard hold(m_mutex);
    return m_claim;
}

RecordOutcome ClaimedKeywordStore::RecordAddress(std::string_view address) {
    const std::optional<QueueClaim> claim = Held();
    return claim ? m_queue->RecordAddress(*claim, m_holder, address) : m_plain->RecordAddress(address);
}

ReleaseOutcome ClaimedKeywordStore::ReleaseAddress(std::string_view address) {
    const std::optional<QueueClaim> claim = Held();
    return claim ? m_queue->ReleaseAddress(*claim, address) : m_plain->ReleaseAddress(address);
}

StoreOutcome ClaimedKeywordStore::StoreArticle(std::string_view keyword, std::string_view title,
                                               std::string_view body, const SharedFileChoice& useSharedFile,
                                               std::string_view pageUrl) {
    const std::optional<QueueClaim> claim = Held();
    // Without a claim, or with no StoringAddress alive on this thread, the plain store takes the
    // article. That is the only path where useSharedFile is used.
    if (!claim || !t_storingAddress) {
        return m_plain->StoreArticle(keyword, title, body, useSharedFile, pageUrl);
    }
    // The folder's creation error is ignored: storing in the queue goes ahead even when the folder
    // could not be made.
    std::error_code error;
    std::filesystem::create_directories(KeywordFolderPath(m_folder, keyword), error);
    return m_queue->StoreArticle(*claim, *t_storingAddress, keyword, title, body, pageUrl);
}

}  // namespace lanque
