/*
 * Starts and ends one run of the program. RunProgram makes the QApplication with its translations,
 * resolves the program folder, builds a Program and routes SIGINT and SIGTERM to a window close.
 * Program's constructor makes the context, installs the command sets, builds the window, restores
 * saved state, gives the window RunClosingSteps for its close, and shows it. After the event loop
 * returns, ExitRoutine stops the global objects and the process leaves through _Exit.
 */
#include "gui/program.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "app/collection_commands.h"
#include "app/generation_commands.h"
#include "app/window_commands.h"
#include "concurrency/message_pump.h"
#include "db/article_store.h"
#include "gui/main_window.h"
#include "gui/qt_desktop.h"
#include "gui/qt_translations.h"
#include "http/notice_fetch.h"
#include "settings/block_setting.h"
#include "settings/control_state_file.h"
#include "settings/database_setting.h"
#include "settings/list_files.h"
#include "settings/program_folder.h"
#include "text/encodings.h"

namespace lanque {

namespace {

// The self-pipe: the signal handler writes to end 1 and the notifier reads end 0 on the GUI
// thread; both stay -1 until the pipe is made.
int g_signalPipe[2] = {-1, -1};

void WriteSignal(int) {
    const char byte = 1;
    // The handler only writes one byte, a call allowed inside a signal handler; the pipe is
    // non-blocking, so a full pipe drops the byte instead of stalling.
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
}

}  // namespace

void CloseOnTerminationSignals(QWidget& window) {
    // If the pipe cannot be made, no handlers are installed and the signals keep their default
    // action.
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        // The read end is non-blocking, so the loop empties every pending byte and stops; several
        // signals in a row lead to one close.
        while (read(g_signalPipe[0], &byte, 1) > 0) {
        }
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = WriteSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts instead of having them fail.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

Program::Program(ProgramSetup setup) : m_setup(std::move(setup)) {
    if (!m_setup.desktop) {
        m_setup.desktop = std::make_shared<QtDesktop>();
    }
    m_context =
        MakeAppContext(m_setup.folder, m_setup.endpoints, m_setup.desktop, m_setup.databaseConnection);
    m_context->engine.settings =
        std::make_shared<BoardSettings>(m_context->board, BlockHandlingFor(m_setup.folder));
    InstallWindowCommands(m_context);
    m_generation = InstallGenerationCommands(m_context);  // with the batch globals
    m_collection = InstallCollectionCommands(m_context);

    m_window = std::make_unique<MainWindow>(m_context);
    // The hook runs QCoreApplication::processEvents each time it is called.
    SetPumpHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    RunWindowCreatedSteps();
    m_window->SetClosingSteps([this] { RunClosingSteps(); });
    m_window->show();
}

Program::~Program() {
    // A Program destroyed without Run still runs the exit routine; after Run this call does
    // nothing.
    ExitRoutine();
}

void Program::RunWindowCreatedSteps() {
    StartNoticeFetch();
    m_window->SelectTab(kStartTab);
    // Drops on the whole window reach the list: the window takes them from its building on.
    RestoreListRows(m_context->keywords, m_setup.folder, &m_context->log);
    RestoreControlState(m_context->board, m_context->design, m_setup.folder, {}, &m_context->log);
    ApplyRestoredCoupling(m_context->board);
    if (m_setup.installedFolder) {
        m_context->log.LogLine("数据保存在：" + Utf8ToGbk(m_setup.folder.string()));
    } else if (m_setup.fallbackFolder) {
        m_context->log.LogLine("程序目录不可写，数据保存在：" + Utf8ToGbk(m_setup.folder.string()));
    }
}

void Program::StartNoticeFetch() {
    // The thread holds its own copy of the context pointer, so the context outlives the fetch; an
    // empty notice changes nothing.
    std::thread([context = m_context] {
        const Text notice = FetchNotice(context->engine.endpoints.notice);
        if (notice.empty()) {
            return;
        }
        // In front of whatever the log holds by now, as one step with the lines being written.
        std::lock_guard lock(context->engine.globals->LogLock);
        context->board.SetText(kLogBox, notice + context->board.GetText(kLogBox));
    }).detach();
}

void Program::RunClosingSteps() {
    SaveControlState(m_context->board, m_context->design, m_setup.folder, MainWindowExclusions());
    // Rows an import is still reading belong in the saved list.
    m_window->ListWork().WaitUntilIdle();
    SaveListRows(m_context->keywords, m_setup.folder);
}

int Program::Run() {
    QApplication::exec();
    ExitRoutine();
    return 0;
}

void Program::ExitRoutine() {
    if (m_exited) {
        return;
    }
    m_exited = true;
    // The hook is cleared first so nothing pumps Qt events once the loop has ended.
    SetPumpHook({});
    // Addresses recorded as seen but never handed to an article task are found again next time.
    m_collection->ReleaseAtExit();
    // The files are copied and sent as they are: each must hold its rows without its log.
    m_context->engine.database->Close();
    m_generation->Batch()->SetBatchSaveFolder({});
    std::shared_ptr<Globals> globals = m_context->engine.globals;
    DestroyGlobals(globals);
    m_generation->Batch()->SetBatchFiles({});
}

int RunProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    LoadQtTranslations(app);
    const ProgramFolder folder = ResolveProgramFolder();
    Program program({.folder = folder.path,
                     .fallbackFolder = folder.fallback,
                     .installedFolder = folder.installed,
                     .endpoints = Endpoints::FromEnvironment(),
                     .databaseConnection = DatabaseConnectionFor(folder.path)});
    CloseOnTerminationSignals(program.Window());
    const int code = program.Run();
    // _Exit neither flushes stdio buffers nor runs destructors, so output is flushed here first.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace lanque
