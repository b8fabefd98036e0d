#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/console.h"

namespace lanque {

struct ExtractOptions {
    bool json = false;                         // one JSON object a line instead of the text form
    std::string url;                           // the pages' address (UTF-8), when known
    std::vector<std::filesystem::path> files;  // saved pages; a name ending in ".gz" is read as gzip
};

// "lanque-collect extract": every file's title, body, publish date and charset on standard output, UTF-8.
// With --json one object {"file","title","body","date","charset"} a line, else a block of "file:",
// "title:", "date:" and "charset:" lines, the body and a blank line. A file that cannot be read, or whose
// page gives no body, gets a note on standard error (and "error" in its JSON object). Returns kExitDone when
// every file gave a body, kExitNothing when one did not, kExitBadInput when one could not be read.
int RunExtract(const ExtractOptions& options, Console& console);

}  // namespace lanque
