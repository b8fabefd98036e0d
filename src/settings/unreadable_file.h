#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "collect/engine_context.h"
#include "text/date_time.h"

// A settings file that is there but could not be read is never written over: it is moved aside in its
// folder, to its name followed by ".unreadable-" and the time ("setsoft.ini.unreadable-20240611-093005",
// with "-2", "-3", ... when that name is taken), the log says where, and the new state is saved beside it.
namespace lanque {

// Whether anything is at the path: a file, a folder, a dangling link; also when it cannot be told.
bool SomethingAt(const std::filesystem::path& file);

// Moves the file aside as above, never over another file. The new path; nothing when it could not be
// moved (it is then left where it is).
std::optional<std::filesystem::path> KeepFileAside(const std::filesystem::path& file,
                                                   const DateTime& now = DateTime::Now());

// For a file that is there but could not be read: moves it aside and writes a log line that names it
// and where it is kept, or that it could not be moved (no line without a log). True when it was moved.
bool SetUnreadableFileAside(const std::filesystem::path& file, LogSink* log,
                            const DateTime& now = DateTime::Now());
// For a file that belongs with one set aside (the check states of the rows set aside): moves it aside
// under the same time, so that the two stay a pair, and logs it in the same way.
bool SetCompanionFileAside(const std::filesystem::path& file, LogSink* log, const DateTime& now);

// Before a file is written anew: a file there that cannot be read (no regular file, not readable, larger
// than limit) is moved aside. False when such a file is still in the way.
bool MakeWayForNewFile(const std::filesystem::path& file, std::size_t limit);

}  // namespace lanque
