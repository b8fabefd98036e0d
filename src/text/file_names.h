#pragma once

#include <optional>
#include <string>
#include <string_view>

// GBK names (keywords, titles) used as names of files and folders on disk, where names are UTF-8.
namespace lanque {

// The UTF-8 name a GBK name takes on disk; nullopt for a name that would not stay one entry inside its
// folder: empty after trimming blanks, ".", "..", or holding "/" or NUL. It is judged both as given and
// as converted, since bytes the conversion drops could leave "." or "..".
std::optional<std::string> SafeFileName(std::string_view gbkName);

}  // namespace lanque
