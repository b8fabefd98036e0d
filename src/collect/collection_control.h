#pragma once

#include <memory>
#include <mutex>

#include "collect/collection_run.h"

// Starting, pausing and stopping a collection run. The controller owns the run's state; the window shows
// it on its buttons and lanque-collect waits on it, both through the same calls.
namespace lanque {

// The collector's state between runs: the run's state, which run is the current one, the seam the search
// side submits article tasks through, and the handoff that gives back addresses no task took.
class CollectionController {
public:
    CollectionController(const std::shared_ptr<EngineContext>& context, ArticleTask articleTask);
    CollectionController(const CollectionController&) = delete;
    CollectionController& operator=(const CollectionController&) = delete;

    // From Idle: a run of the keyword list's checked rows starts on DispatcherThread. False when not idle,
    // or when the list is empty ("列表不能为空" is logged).
    [[nodiscard]] bool Start();
    // From Running or Paused (after a start still making its pools): the pools drain (the article jobs
    // queued still run), every job refused meanwhile gives its address back, and the run's last lines are
    // written; returns once the run is Idle.
    void Stop();
    // Running → Paused: the search pool takes no further keyword. Resume goes back.
    void Pause();
    void Resume();

    RunState State() const { return m_status->State(); }
    // Where the run's state is heard and waited on.
    RunStatus& Status() { return *m_status; }

    // The current run's counts, or the last run's once it has ended; null before the first run.
    std::shared_ptr<const CollectionTally> Tally() const;
    // For the program's exit: no further address is recorded or stored, the address of every article job
    // still waiting or at work is released, and both pools are told to stop without waiting. How many
    // were released.
    int ReleaseAtExit();

private:
    std::shared_ptr<EngineContext> Context() const;

    // Held weakly: the context's buttons hold this controller through their click handlers.
    std::weak_ptr<EngineContext> m_context;
    ArticleTask m_articleTask;
    std::shared_ptr<AddressHandoff> m_handoff = std::make_shared<AddressHandoff>();
    std::shared_ptr<RunStatus> m_status = std::make_shared<RunStatus>();
    mutable std::mutex m_mutex;
    std::shared_ptr<CollectionTally> m_tally;
};

// The routine of DispatcherThread for one run: creates both pools, submits one search task per checked
// row while a search thread is idle, waits for both pools to drain and stops them. It ends at once when
// the run is stopped from outside.
void RunDispatcher(const std::shared_ptr<CollectionRun>& run);

// How many of the first rows take part in collection (check state 1).
int CheckedRows(const KeywordProgress& keywords, std::size_t rows);

}  // namespace lanque
