#pragma once

// The exit statuses of lanque-collect.
namespace lanque {

inline constexpr int kExitDone = 0;  // the run completed (or was stopped); the export wrote every row
// run: no result page held a result, or no article could be stored at all; export: it failed
inline constexpr int kExitNothing = 1;
inline constexpr int kExitBadInput = 2;  // bad arguments, or a folder or file that cannot be read

}  // namespace lanque
