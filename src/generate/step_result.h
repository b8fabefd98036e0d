#pragma once

#include "text/text.h"

// How a processing step on a text ended: the translation round trip here, and the collector's translation
// and rewriting of titles and bodies built on it and on the rewriting service.
namespace lanque {

enum class StepOutcome { Done, Failed };

struct [[nodiscard]] StepResult {
    StepOutcome outcome = StepOutcome::Failed;
    Text output;  // empty unless done
    Text status;  // "成功" or "失败" for a rewrite; a translation's own status text
};

}  // namespace lanque
