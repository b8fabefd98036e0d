/*
 * Picks the connection string by precedence: the command line, then a non-empty environment
 * variable converted from UTF-8 to GBK, then the settings value.
 */
#include "db/database_target.h"

#include <cstdlib>

#include "text/encodings.h"

namespace lanque {

Text ChooseDatabaseConnection(const std::optional<Text>& commandLine, const Text& settingsValue) {
    if (commandLine) {
        return *commandLine;
    }
    const char* variable = std::getenv(kDatabaseVariable);
    if (variable != nullptr && *variable != '\0') {
        return Utf8ToGbk(variable);
    }
    return settingsValue;
}

}  // namespace lanque
