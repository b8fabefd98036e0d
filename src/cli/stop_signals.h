#pragma once

#include <chrono>

// SIGINT and SIGTERM as a run of lanque-collect hears them: each becomes a byte on a pipe that the run's
// loop waits on, so a stop is handled there and not inside the signal handler.
namespace lanque {

// Installs the handlers; false when the pipe or a handler could not be made.
bool CatchStopSignals();
// The next stop signal within the wait, or 0.
int NextSignal(std::chrono::milliseconds wait);

}  // namespace lanque
