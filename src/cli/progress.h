#pragma once

#include <chrono>

#include "collect/collection_tally.h"
#include "text/text.h"

namespace lanque {

// The progress line of a run (GBK): keywords done of the total, articles stored, articles stored per
// minute since the start, and the time left, estimated from the keywords done so far ("--:--:--" until
// the first one is done).
Text ProgressLine(const CollectionTally& tally, int keywordsTotal,
                  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace lanque
