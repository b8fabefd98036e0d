/*
 * Wires the four buttons of the generation tab to one shared GenerationCommands object. Every
 * handler holds the context weakly and does nothing once the context is gone. StartGeneration uses
 * an atomic flag and the disabled button so that one generation runs at a time, and hands the work
 * to BackgroundWork, which holds the context strongly.
 */
#include "app/generation_commands.h"

#include <functional>

#include "app/generation_command.h"

namespace lanque {

namespace {

// A click handler that runs command with the context while it still exists.
std::function<void()> WithContext(const std::weak_ptr<AppContext>& weak,
                                  std::function<void(const std::shared_ptr<AppContext>&)> command) {
    return [weak, command = std::move(command)] {
        if (auto context = weak.lock()) {
            command(context);
        }
    };
}

}  // namespace

bool GenerationCommands::StartGeneration(const std::shared_ptr<AppContext>& context) {
    // exchange sets the flag and returns its old value, so of two racing clicks only the first
    // sees false and goes on.
    if (m_generating->exchange(true)) {
        return false;
    }
    context->board.SetEnabled(kGenerateButton, false);
    // The lambdas copy the shared flag itself, so the flag lives as long as the running work needs
    // it.
    auto generating = m_generating;
    auto finish = [context, generating] {
        // The flag first: until the button is enabled again no click reaches the handler.
        generating->store(false);
        context->board.SetEnabled(kGenerateButton, true);
    };
    const bool started = m_work.Start([context, finish] {
        GenerateCommand(*context);
        finish();
    });
    // When no thread could start, the same finish clears the flag and enables the button again, so
    // a failed start does not block later clicks.
    if (!started) {
        finish();
    }
    return started;
}

std::shared_ptr<GenerationCommands> InstallGenerationCommands(const std::shared_ptr<AppContext>& context) {
    auto commands = std::make_shared<GenerationCommands>();
    const std::weak_ptr<AppContext> weak = context;
    ControlBoard& board = context->board;
    board.SetClickHandler(kGenerateButton,
                          WithContext(weak, [commands](const auto& ctx) { commands->StartGeneration(ctx); }));
    board.SetClickHandler(kPickFilesButton, WithContext(weak, [commands](const auto& ctx) {
                              PickBatchFiles(*ctx, *commands->Batch());
                          }));
    board.SetClickHandler(kPickFolderButton, WithContext(weak, [commands](const auto& ctx) {
                              PickBatchFolder(*ctx, *commands->Batch());
                          }));
    board.SetClickHandler(kStartBatchButton, WithContext(weak, [commands](const auto& ctx) {
                              StartBatch(ctx, commands->Batch(), commands->Work());
                          }));
    return commands;
}

}  // namespace lanque
