#pragma once

#include "cli/command_line.h"
#include "cli/console.h"

// A job: keywords on the shared database server that collectors on several machines take one at a time.
namespace lanque {

// "lanque-collect enqueue --job NAME FILE": adds the file's keywords (read as the list's import) to the job,
// each once. Returns kExitDone, kExitBadInput (no server, an unreadable or empty file) or kExitNothing
// (the server could not be reached or refused).
int RunEnqueue(const EnqueueOptions& options, Console& console);

// "lanque-collect run --job NAME": as "run", with the keywords claimed from the job one at a time, as many
// at once as the search threads; each claimed keyword is a run of its own with a share of the article
// threads, and its lease is renewed while it runs. Ends when the job has no keyword waiting or held.
// The first SIGINT or SIGTERM stops the runs as "run" does and gives their keywords back to the job;
// a second one releases their articles' addresses, gives the keywords back and exits at once.
int RunJob(const RunOptions& options, Console& console);

// "lanque-collect status --job NAME": keywords per state, articles stored, the recent rate and the
// machines, as text or one JSON object.
int ShowJobStatus(const StatusOptions& options, Console& console);

}  // namespace lanque
