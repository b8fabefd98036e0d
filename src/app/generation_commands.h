#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "app/app_context.h"
#include "app/batch_commands.h"
#include "generate/background_work.h"

// The commands of the tab "原创生成" on the control board: "按钮1" generates, "按钮2" and "按钮4" pick the
// batch's files and folder, "按钮3" starts the batch. Generation and batches run off the window's thread.
namespace lanque {

// What the installed commands share for the program's run: the batch state and the work under way.
// The click handlers hold it; a front end may keep it too, to wait for work at exit.
class GenerationCommands {
public:
    const std::shared_ptr<BatchState>& Batch() const { return m_batch; }
    BackgroundWork& Work() { return m_work; }
    // Waits until every generation and batch started so far has ended.
    void WaitUntilIdle() const { m_work.WaitUntilIdle(); }
    bool WaitUntilIdleFor(std::chrono::milliseconds timeout) const {
        return m_work.WaitUntilIdleFor(timeout);
    }

    // "按钮1": GenerateCommand on a thread of its own, with "按钮1" disabled until it ends. False when a
    // generation runs already or none could start.
    bool StartGeneration(const std::shared_ptr<AppContext>& context);

private:
    std::shared_ptr<BatchState> m_batch = std::make_shared<BatchState>();
    BackgroundWork m_work;
    std::shared_ptr<std::atomic<bool>> m_generating = std::make_shared<std::atomic<bool>>(false);
};

// Registers the four click handlers on context->board. The handlers hold the context weakly, so the
// context does not keep itself alive; work they start holds it strongly until it ends.
std::shared_ptr<GenerationCommands> InstallGenerationCommands(const std::shared_ptr<AppContext>& context);

}  // namespace lanque
