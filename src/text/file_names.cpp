#include "text/file_names.h"

#include "text/cutters.h"
#include "text/encodings.h"

namespace lanque {

namespace {

bool LeavesItsFolder(std::string_view name) {
    return name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
           name.find('\0') != std::string_view::npos;
}

}  // namespace

std::optional<std::string> SafeFileName(std::string_view gbkName) {
    if (LeavesItsFolder(Trim(gbkName))) {
        return std::nullopt;
    }
    std::string name = GbkToUtf8(gbkName);
    if (LeavesItsFolder(name)) {
        return std::nullopt;
    }
    return name;
}

}  // namespace lanque
