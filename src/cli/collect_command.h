#pragma once

#include "cli/command_line.h"
#include "cli/console.h"

namespace lanque {

// "lanque-collect run": the engine of the window's start button without a window. Builds the program's
// context for the program folder (settings from its data/setsoft.ini with the options over them, the
// keywords from the file or the folder's saved list), starts a run through the collection controller and
// writes the activity log to standard output until the run has ended. The first SIGINT or SIGTERM stops
// the run as the window's stop does (the keywords already started stop after their current page, the
// articles already queued are stored) and says what is left; a second one gives back the addresses of
// every article not yet stored and ends the process at once with 128 + the signal's number.
// Returns the exit status: kExitDone, kExitNothing when no result page held a result, kExitBadInput
// with a note when the keywords cannot be read or none is checked.
int RunCollection(const RunOptions& options, Console& console);

}  // namespace lanque
