/*
 * Formats the console progress line from a run's shared tally. Keywords done are capped at the
 * total, the rate is stored articles per minute of elapsed time, and the time left scales the
 * elapsed time by the keywords still to do.
 */
#include "cli/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lanque {

namespace {

Text Clock(long long seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace

Text ProgressLine(const CollectionTally& tally, int keywordsTotal,
                  std::chrono::steady_clock::time_point now) {
    const double elapsed = std::max(std::chrono::duration<double>(now - tally.started).count(), 0.0);
    const int done = std::min(tally.keywordsSearched.load(), keywordsTotal);
    const int stored = tally.stored.load();
    const double perMinute = elapsed > 0 ? stored * 60.0 / elapsed : 0.0;
    Text left = "--:--:--";
    if (done > 0) {
        // Example: 120 s elapsed with 2 of 10 keywords done gives 120 × 8 / 2 = 480 s, shown as
        // 00:08:00.
        left = Clock(std::llround(elapsed * (keywordsTotal - done) / done));
    }
    char text[160];
    std::snprintf(text, sizeof text, "关键词 %d/%d  已入库 %d 篇  %.1f 篇/分钟  剩余 %s", done, keywordsTotal,
                  stored, perMinute, left.c_str());
    return text;
}

}  // namespace lanque
