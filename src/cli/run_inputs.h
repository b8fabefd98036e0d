#pragma once

#include <filesystem>

#include "app/app_context.h"
#include "cli/command_line.h"
#include "cli/console.h"

// What a run of lanque-collect and the enqueueing of a job read before they start, the same way for both.
namespace lanque {

// The saved settings with the options over them. As in the window, translation turns the rewrite on.
SettingValues RunSettings(const RunOptions& options, const ControlBoard& saved);

// The keyword file into the context's list; false with a note when it cannot be read or holds none.
bool ImportKeywordFileNoting(AppContext& context, const std::filesystem::path& file, Console& console);

}  // namespace lanque
