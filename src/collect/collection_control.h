#pragma once

#include <memory>
#include <mutex>

#include "collect/collection_run.h"

// Starting, pausing and stopping a collection run from the buttons "按钮_启动" and "按钮_暂停". The
// caption of "按钮_启动" is the run's state: "启动" (idle), "启动…" (creating the pools), "停止"
// (running), "正在停止" (stopping), then "启动" again. Everything goes through the context, so the same
// engine runs with a window or without one.
namespace lanque {

// The collector's state between runs: which run is the current one, the seam the search side submits
// article tasks through, and the handoff that gives back addresses no task took.
class CollectionController {
public:
    CollectionController(const std::shared_ptr<AppContext>& context, ArticleTask articleTask);
    CollectionController(const CollectionController&) = delete;
    CollectionController& operator=(const CollectionController&) = delete;

    // The click handlers, run on the thread that clicks (the GUI thread in the window).
    void StartStopCommand();
    void PauseCommand();

    // The current run's counts, or the last run's once it has ended; null before the first run.
    std::shared_ptr<const CollectionTally> Tally() const;
    // For the program's exit: no further address is recorded, both pools are told to stop without
    // waiting, and every address still waiting for an article task is released. How many were released.
    int ReleaseAtExit();

private:
    std::shared_ptr<AppContext> Context() const;

    // Held weakly: the context's buttons hold this controller through their click handlers.
    std::weak_ptr<AppContext> m_context;
    ArticleTask m_articleTask;
    std::shared_ptr<AddressHandoff> m_handoff = std::make_shared<AddressHandoff>();
    mutable std::mutex m_mutex;
    std::shared_ptr<CollectionTally> m_tally;
};

// The routine of DispatcherThread for one run: creates both pools, submits one search task per checked
// row while a search thread is idle, waits for both pools to drain and stops them. It ends at once,
// touching no control, when the run is stopped from outside.
void RunDispatcher(const std::shared_ptr<CollectionRun>& run);

}  // namespace lanque
