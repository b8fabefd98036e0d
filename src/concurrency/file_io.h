#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "text/text.h"

namespace lanque {

// Who may read a file the program writes.
enum class FileAccess {
    Shared,     // mode 0666 less the process's umask, as any new file
    OwnerOnly,  // mode 0600: the file holds the user's secrets
};

// Replaces the file with the bytes as one step: they are written to a temporary file in the same
// folder, flushed to disk and renamed over the file. A crash, a full disk or a failed write never
// leaves a half file: either the old file or the new one is there. False when the file could not be
// replaced (missing or unwritable folder, a name the file system refuses, a failed write); the old
// file is then left as it was and no temporary file remains.
bool ReplaceFileContents(const std::filesystem::path& file, std::string_view bytes,
                         FileAccess access = FileAccess::Shared);

// The whole contents of a regular file; nothing when it is missing, unreadable or larger than limit.
std::optional<Bytes> ReadWholeFile(const std::filesystem::path& file, std::size_t limit);

}  // namespace lanque
