#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/extract_command.h"
#include "generate/engine_settings.h"
#include "text/text.h"

// The command line of lanque-collect: "run" collects like the window's start button, "export" writes the
// collected rows out for a site's import, "extract" reads articles out of saved pages, "enqueue" and
// "status" fill and show a job's keyword queue on the shared server.
namespace lanque {

struct RunOptions {
    std::filesystem::path folder;                      // the program folder F
    std::optional<std::filesystem::path> keywordFile;  // else the checked rows of F's saved list
    std::optional<Text> database;                      // --database (GBK)
    std::optional<std::filesystem::path> caFile;       // --ca-file: trusted beside the system's CAs
    std::optional<Text> job;                           // --job (GBK): keywords from the job's queue
    std::chrono::seconds lease{60};                    // --lease-seconds: a claimed keyword's lease
    // The settings given as options, in their order, each over the saved settings.
    std::vector<std::function<void(SettingValues&)>> settings;
};

enum class ExportFormat { Csv, JsonLines };

struct ExportOptions {
    std::filesystem::path folder;
    std::optional<Text> keyword;  // GBK
    ExportFormat format = ExportFormat::Csv;
    std::optional<std::filesystem::path> out;  // else standard output
    bool markPublished = false;
    bool all = false;
    std::optional<Text> database;
};

struct EnqueueOptions {
    std::filesystem::path folder;
    std::optional<Text> database;
    Text job;  // GBK
    std::filesystem::path keywordFile;
    std::optional<int> pages;  // else the saved 页码
};

struct StatusOptions {
    std::filesystem::path folder;
    std::optional<Text> database;
    Text job;  // GBK
    bool json = false;
    int minutes = 5;  // the rate is taken over this many minutes
};

enum class Command { Run, Export, Extract, Enqueue, Status, Finished };

struct CommandLine {
    Command command = Command::Finished;
    RunOptions run;
    ExportOptions exportOptions;
    ExtractOptions extractOptions;
    EnqueueOptions enqueueOptions;
    StatusOptions statusOptions;
    // For Finished: the help text (status 0) or the one-line reason (status 2), UTF-8.
    int status = 0;
    std::string message;
};

// Parses the arguments (UTF-8). F defaults to the current directory and must be an existing folder.
CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace lanque
