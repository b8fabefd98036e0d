#pragma once

#include <filesystem>

#include "cli/command_line.h"
#include "cli/console.h"
#include "collect/engine_context.h"
#include "controls/keyword_list.h"
#include "generate/engine_settings.h"

// What a run of lanque-collect and the enqueueing of a job read before they start, the same way for both.
namespace lanque {

// The settings saved in the program folder with the options over them. As in the window, translation
// turns the rewrite on. A settings file that cannot be read is set aside, and the log says where.
SettingValues RunSettings(const RunOptions& options, LogSink& log);

// The keyword file into the list; false with a note when it cannot be read or holds none.
bool ImportKeywordFileNoting(KeywordList& keywords, const std::filesystem::path& file, Console& console);

}  // namespace lanque
