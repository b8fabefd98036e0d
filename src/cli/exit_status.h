#pragma once

// The exit statuses of lanque-collect.
namespace lanque {

inline constexpr int kExitDone = 0;      // the run completed (or was stopped); the export wrote every row
inline constexpr int kExitNothing = 1;   // run: no result page held a result; export: it failed
inline constexpr int kExitBadInput = 2;  // bad arguments, or a folder or file that cannot be read

}  // namespace lanque
