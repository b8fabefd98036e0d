#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "cli/collect_command.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/export_command.h"
#include "cli/extract_command.h"
#include "cli/job_command.h"

int main(int argc, char** argv) {
    using namespace lanque;
    // A reader that goes away (a closed pipe) makes writes fail instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    Console console;
    int status = commandLine.status;
    switch (commandLine.command) {
        case Command::Run:
            status = commandLine.run.job ? RunJob(commandLine.run, console)
                                         : RunCollection(commandLine.run, console);
            break;
        case Command::Enqueue:
            status = RunEnqueue(commandLine.enqueueOptions, console);
            break;
        case Command::Status:
            status = ShowJobStatus(commandLine.statusOptions, console);
            break;
        case Command::Export:
            status = RunExport(commandLine.exportOptions, console);
            break;
        case Command::Extract:
            status = RunExtract(commandLine.extractOptions, console);
            break;
        case Command::Finished:
            if (status == kExitDone) {
                std::fputs(commandLine.message.c_str(), stdout);
            } else {
                std::fprintf(stderr, "lanque-collect: %s\n", commandLine.message.c_str());
            }
            break;
    }
    // Work still running (a stopped run's last requests) ends with the process instead of being waited for.
    std::fflush(nullptr);
    std::_Exit(status);
}
