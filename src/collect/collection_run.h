#pragma once

#include <functional>
#include <memory>

#include "collect/address_handoff.h"
#include "collect/collection_tally.h"
#include "collect/engine_context.h"
#include "collect/host_backoff.h"
#include "collect/run_state.h"

namespace lanque {

// One article task as the article pool runs it for each job the search side hands on: it carries that
// article to storage, counting into the tally, and settles the job through the handoff. The program's
// is RunArticleTask; the search side only ever sees this seam.
using ArticleTask = std::function<void(EngineContext& context, CollectionTally& tally,
                                       AddressHandoff& handoff, const ArticleJob& job)>;

// What the dispatcher of one run, its search tasks and the article tasks they submit share. Every task
// holds the run by shared pointer, so a task still finishing after the window has gone finds all of it.
struct CollectionRun {
    std::shared_ptr<EngineContext> context;
    std::shared_ptr<CollectionTally> tally;
    std::shared_ptr<AddressHandoff> handoff;
    ArticleTask articleTask;
    std::shared_ptr<RunStatus> status;
    // When each search engine may be asked again after a block, shared by the run's search tasks.
    std::shared_ptr<HostBackoff> backoff = std::make_shared<HostBackoff>();
};

}  // namespace lanque
