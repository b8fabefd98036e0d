#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "text/text.h"

// Which database the collector keeps its tables in: the SQLite files under the program folder, or one
// database server that several processes on several machines share, named by an ODBC connection string.
// On the server the tables are created when missing, the result table has a keyword column in place of
// the per-keyword files, and the unique index on the addresses is the server's.
namespace lanque {

struct DatabaseServerOptions {
    std::chrono::seconds loginTimeout{10};      // connecting and logging in
    std::chrono::seconds statementTimeout{30};  // each statement
    // A kept connection idle longer than this is checked before it is used again.
    std::chrono::seconds idleCheck{5};
};

// Where the line "数据库连接失败: " + the driver's message goes when the server cannot be reached.
using DatabaseFailureReporter = std::function<void(const Text& line)>;

// The environment variable that names the server for every front end.
inline constexpr const char* kDatabaseVariable = "LANQUE_DATABASE";
// The section and key of the settings file that names it for the window.
inline constexpr const char* kDatabaseSettingsSection = "设置";
inline constexpr const char* kDatabaseSettingsKey = "数据库连接";

// The connection string in force (GBK): the command line's when given, else LANQUE_DATABASE when set and not
// empty, else the settings file's value; empty means the files.
Text ChooseDatabaseConnection(const std::optional<Text>& commandLine, const Text& settingsValue);

}  // namespace lanque
