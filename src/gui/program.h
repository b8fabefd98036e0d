#pragma once

#include <filesystem>
#include <memory>

#include "app/app_context.h"
#include "app/desktop.h"
#include "http/endpoints.h"

class QWidget;

namespace lanque {

class CollectionController;
class GenerationCommands;
class MainWindow;

// What one run of the program starts from.
struct ProgramSetup {
    std::filesystem::path folder{};  // program folder F
    bool fallbackFolder = false;     // F is the per-user data folder, the executable's being read-only
    bool installedFolder = false;    // F is the per-user data folder of an installed program
    Endpoints endpoints{};
    std::shared_ptr<Desktop> desktop{};  // the Qt desktop when none is given
    Text databaseConnection{};           // a shared database server; empty: the SQLite files under F
};

// One run of the program, from start-up to the exit routine, on the GUI thread of a QApplication.
// Starting makes the context (with the global objects), installs the commands, builds the window, runs
// the window-created steps (the notice fetched off the GUI thread and put in front of the log, the tab
// "内容采集", drops on the whole window, the list rows, then the controls restored; one log line naming
// the per-user data folder when F is one) and shows the window. Closing the window saves the controls
// (without the four article boxes and the log) and then the list rows.
class Program {
public:
    explicit Program(ProgramSetup setup);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    const std::shared_ptr<AppContext>& Context() const { return m_context; }
    // The collection's controller: the current run's tally.
    const std::shared_ptr<CollectionController>& Collection() const { return m_collection; }
    MainWindow& Window() { return *m_window; }

    // Runs the event loop until the window has closed, then the exit routine. Returns 0.
    int Run();
    // Stops the global objects' work without waiting for it, after giving back the article addresses
    // still waiting for a task; runs once, later calls do nothing.
    void ExitRoutine();

private:
    void RunWindowCreatedSteps();
    void RunClosingSteps();
    void StartNoticeFetch();

    ProgramSetup m_setup;
    std::shared_ptr<AppContext> m_context;
    std::shared_ptr<GenerationCommands> m_generation;
    std::shared_ptr<CollectionController> m_collection;
    std::unique_ptr<MainWindow> m_window;
    bool m_exited = false;
};

// Ctrl+C in a terminal (SIGINT) or a termination request (SIGTERM) closes the window as the user would,
// so the closing steps save the controls and the list before the process ends.
void CloseOnTerminationSignals(QWidget& window);

// The program's whole life: start-up, the event loop, the exit routine; then the process ends at once,
// so work still running (collection, uploads) ends with it instead of being waited for.
int RunProgram(int argc, char** argv);

}  // namespace lanque
