#pragma once

#include <atomic>
#include <chrono>

namespace lanque {

// What one collection run has done so far. The search and article tasks count into it from their
// threads; the summary line at the end of a run and a front end's progress display read it.
struct CollectionTally {
    std::atomic<int> keywordsTotal{0};     // checked rows the run will search
    std::atomic<int> keywordsSearched{0};  // search tasks that read their last page
    std::atomic<int> pagesRead{0};         // result pages that held at least one result block
    std::atomic<int> pagesFailed{0};       // result pages that held none
    std::atomic<int> articlesNew{0};       // addresses recorded as new and queued
    std::atomic<int> duplicates{0};        // addresses already recorded
    std::atomic<int> stored{0};            // article rows stored
    std::atomic<int> failed{0};            // articles that were not stored (fetch or storage failed)
    std::atomic<int> released{0};          // queued addresses dropped unfetched and released again
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

}  // namespace lanque
