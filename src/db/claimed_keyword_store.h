#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "db/article_store.h"
#include "db/keyword_queue.h"

// The article store of one keyword claimed from a job's queue: addresses are recorded under the claim and
// forgotten by it as their articles are stored or released, each in the statement that does it. What a
// collector that dies leaves recorded and unsettled is therefore known, and the next claimer of the keyword
// gives it back before collecting it again.
namespace lanque {

// Names the address of the article being stored on this thread, for the store below; the article task
// holds one while it runs.
class StoringAddress {
public:
    explicit StoringAddress(const Text& address);
    ~StoringAddress();
    StoringAddress(const StoringAddress&) = delete;
    StoringAddress& operator=(const StoringAddress&) = delete;
};

class ClaimedKeywordStore final : public ArticleStore {
public:
    // plain: the server's store, for everything outside a claim. The keyword's folder under the program
    // folder is still made for the article's text file.
    ClaimedKeywordStore(std::shared_ptr<ArticleStore> plain, std::shared_ptr<KeywordQueue> queue, Text holder,
                        std::filesystem::path programFolder);

    // The claim the next operations work under, or none (then they go to the plain store).
    void Hold(std::optional<QueueClaim> claim);

    RecordOutcome RecordAddress(std::string_view address) override;
    ReleaseOutcome ReleaseAddress(std::string_view address) override;
    StoreOutcome StoreArticle(std::string_view keyword, std::string_view title, std::string_view body,
                              const SharedFileChoice& useSharedFile, std::string_view pageUrl = {}) override;
    FingerprintOutcome RecordFingerprint(const BodyFingerprintRecord& record) override {
        return m_plain->RecordFingerprint(record);
    }
    void ForgetFingerprint(std::string_view address) override { m_plain->ForgetFingerprint(address); }
    ClearOutcome ClearAddresses() override { return m_plain->ClearAddresses(); }
    bool DeleteDatabaseFolder() override { return m_plain->DeleteDatabaseFolder(); }
    void FoldLogs() override { m_plain->FoldLogs(); }
    void Close() override { m_plain->Close(); }
    ExportResult ExportResults(const ResultSelection& selection,
                               const std::function<bool(const ResultRow&)>& write,
                               const std::function<bool()>& flush) override {
        return m_plain->ExportResults(selection, write, flush);
    }

private:
    std::optional<QueueClaim> Held() const;

    const std::shared_ptr<ArticleStore> m_plain;
    const std::shared_ptr<KeywordQueue> m_queue;
    const Text m_holder;
    const std::filesystem::path m_folder;
    mutable std::mutex m_mutex;
    std::optional<QueueClaim> m_claim;
};

}  // namespace lanque
