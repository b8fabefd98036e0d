/*
 * Builds a run's one-line summary from a tally: each counter becomes a label with its value in
 * brackets, the time since the start is shown as hours:minutes:seconds, and the block, unreachable
 * and skipped parts appear only when nonzero.
 */
#include "collect/collection_tally.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace lanque {

namespace {

// Gives the label followed by the value in brackets, e.g. "重复[3]".
Text Count(const char* label, int value) {
    return Text(label) + "[" + std::to_string(value) + "]";
}

Text Elapsed(std::chrono::steady_clock::duration duration) {
    // A negative duration shows as 00:00:00. Hours do not wrap, so 3725 s gives "01:02:05" and
    // 360000 s gives "100:00:00".
    const long long seconds =
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// Blocked and unreachable result pages, said only when there were any, so a sound run's line stays as it was.
Text Troubles(const CollectionTally& tally) {
    Text troubles;
    if (tally.pagesBlocked > 0) {
        troubles += Count("被拦截", tally.pagesBlocked) + "退避[" +
                    Elapsed(std::chrono::milliseconds(tally.heldBackMs.load())) + "]";
    }
    if (tally.pagesUnreachable > 0) {
        troubles += Count("无法访问", tally.pagesUnreachable);
    }
    return troubles;
}

}  // namespace

Text CollectionSummary(const CollectionTally& tally, std::chrono::steady_clock::time_point now) {
    // Elapsed time is measured up to the now argument.
    return "采集汇总：" + Count("关键词", tally.keywordsSearched) + Count("页面", tally.pagesRead) +
           Count("空页面", tally.pagesFailed) + Count("新文章", tally.articlesNew) +
           Count("重复", tally.duplicates) + Count("入库", tally.stored) + Count("未入库", tally.failed) +
           Count("退回", tally.released) + "用时[" + Elapsed(now - tally.started) + "]" + Troubles(tally) +
           (tally.skipped > 0 ? Count("跳过", tally.skipped) : Text());
}

}  // namespace lanque
