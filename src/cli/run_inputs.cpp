/*
 * Gathers what a run reads before it starts. Settings come from the program folder with each
 * command-line setter applied in order. A keyword file is checked for readability before it is
 * imported, and each failure leaves a console note.
 */
#include "cli/run_inputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "controls/keyword_import.h"
#include "settings/board_settings.h"
#include "text/encodings.h"

namespace lanque {

SettingValues RunSettings(const RunOptions& options, LogSink& log) {
    SettingValues values = SavedSettings(options.folder, &log);
    for (const auto& set : options.settings) {
        set(values);
    }
    // This runs after every setter, so no combination of options leaves translation on with
    // rewriting off.
    if (values.translate) {
        values.rewrite = true;
    }
    return values;
}

bool ImportKeywordFileNoting(KeywordList& keywords, const std::filesystem::path& file, Console& console) {
    const Text name = Utf8ToGbk(file.string());
    std::error_code error;
    // A directory is refused without opening it. error then stays clear unless the check itself
    // failed, and the note falls back to the errno left by fopen.
    FILE* probe = std::filesystem::is_directory(file, error) ? nullptr : std::fopen(file.c_str(), "rb");
    if (probe == nullptr) {
        console.Note("无法读取关键词文件 " + name + ": " +
                     Utf8ToGbk(error ? error.message() : std::strerror(errno)));
        return false;
    }
    std::fclose(probe);
    if (ImportFile(keywords, file) == 0) {
        console.Note("关键词文件中没有关键词: " + name);
        return false;
    }
    return true;
}

}  // namespace lanque
