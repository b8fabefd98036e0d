#include "settings/database_setting.h"

#include "db/database_target.h"
#include "settings/control_state_file.h"
#include "settings/ini_file.h"

namespace lanque {

Text DatabaseConnectionFor(const std::filesystem::path& programFolder,
                           const std::optional<Text>& commandLine) {
    const std::optional<IniFile> settings = IniFile::Load(ControlStateFile(programFolder));
    return ChooseDatabaseConnection(
        commandLine, settings ? settings->Get(kDatabaseSettingsSection, kDatabaseSettingsKey) : "");
}

}  // namespace lanque
