#pragma once

#include <atomic>
#include <chrono>

#include "text/text.h"

namespace lanque {

// What one collection run has done so far. The search and article tasks count into it from their
// threads; the summary line at the end of a run and a front end's progress display read it.
// At the end of a run, articlesNew = stored + failed + released + skipped + nearCopies.
struct CollectionTally {
    std::atomic<int> keywordsTotal{0};     // checked rows submitted for searching
    std::atomic<int> keywordsSearched{0};  // search tasks that read their last page
    std::atomic<int> pagesRead{0};         // result pages requested and read
    std::atomic<int> pagesFailed{0};       // of those, the pages that held no result block
    std::atomic<int> articlesNew{0};       // addresses recorded as new, and those the database could not take
    std::atomic<int> unrecorded{0};        // of those, the ones the database could not take (also failed)
    std::atomic<int> duplicates{0};        // addresses already recorded
    std::atomic<int> stored{0};            // article rows stored (the article task counts them)
    std::atomic<int> failed{0};            // articles not stored: fetch or storage failed (likewise)
    std::atomic<int> released{0};          // new addresses dropped unfetched and released again
    std::atomic<int> pagesBlocked{0};      // result-page answers that were blocks (each try of a page counts)
    std::atomic<int> pagesUnreachable{0};  // result pages that brought no answer at all (not in pagesRead)
    std::atomic<long long> heldBackMs{0};  // how long the search engines were left alone after blocks
    std::atomic<int> skipped{0};           // pages of any site that held no article (too short a body)
    std::atomic<int> nearCopies{0};  // articles not stored as near-copies of one stored (also duplicates)
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::atomic<bool> finished{false};  // the run has ended and its summary was written
};

// The run's summary line: keywords, pages (and the empty ones), new, duplicate, stored, not stored and
// released articles, and the time since the run started as hours:minutes:seconds; then, each only when
// not zero, the blocked answers with the time the engines were left alone, the unreachable pages, and
// the pages of any site that held no article.
Text CollectionSummary(const CollectionTally& tally,
                       std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace lanque
