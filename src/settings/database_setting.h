#pragma once

#include <filesystem>
#include <optional>

#include "text/text.h"

namespace lanque {

// The connection string in force for the program folder F (GBK): the command line's when given, else
// LANQUE_DATABASE when set, else the key "数据库连接" of section "设置" in F/data/setsoft.ini, a key the
// window never writes itself. Empty means the SQLite files under F.
Text DatabaseConnectionFor(const std::filesystem::path& programFolder,
                           const std::optional<Text>& commandLine = std::nullopt);

}  // namespace lanque
