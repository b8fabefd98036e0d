#pragma once

#include <filesystem>
#include <string_view>

// Replacing a file's contents so that a crash or a full disk never leaves it half written: the bytes go
// to a temporary file in the same folder, which is flushed and then renamed over the old file. A reader
// sees either the old contents or the new ones.
namespace lanque {

// Who may read the file: Shared leaves it to the umask (0666 before it), OwnerOnly makes it 0600
// (files that hold the user's secrets).
enum class FileAccess { Shared, OwnerOnly };

// False when the file could not be replaced (missing or unwritable folder, a name the file system
// refuses, a failed write); the old file is then left as it was and no temporary file remains.
bool ReplaceFileContents(const std::filesystem::path& file, std::string_view bytes,
                         FileAccess access = FileAccess::Shared);

}  // namespace lanque
