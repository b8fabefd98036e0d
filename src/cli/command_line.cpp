/*
 * Builds the lanque-collect command line with CLI11 and turns the parsed values into the option
 * structs of CommandLine. Each option is bound to a string or std::optional, so that a flag left
 * out can be told apart from one that was given. The settings options come from three tables of
 * flag name, SettingValues member pointer and help text. Each one given becomes a function that
 * later writes its value over the saved settings. Asking for help ends with status 0 and the help
 * text, a parse error with status 2 and the reason, and both leave the command as Finished.
 */
#include "cli/command_line.h"

#include <charconv>
#include <cstdint>
#include <system_error>

#include <CLI/CLI.hpp>

#include "settings/board_settings.h"
#include "settings/program_folder.h"
#include "text/encodings.h"
#include "text/numbers.h"

namespace lanque {

namespace {

// A flag that sets a count of the settings over the value saved in the program folder's data/setsoft.ini: a
// whole number of at least 1.
struct CountFlag {
    const char* flag;
    // A member pointer: the help default is read through defaults.*setting, and a given count is
    // written through the same pointer.
    int SettingValues::*setting;
    const char8_t* help;
};

// An entry's index is also its slot in RunFlags::counts, because the slots are sized by std::size
// of this table and filled by the same index.
constexpr CountFlag kCountFlags[] = {
    {"--pages", &SettingValues::pagesPerKeyword, u8"result pages read per keyword (页码)"},
    {"--search-threads", &SettingValues::searchThreads, u8"search threads (采集线程)"},
    {"--article-threads", &SettingValues::articleThreads, u8"article threads (文章线程)"},
    {"--threads", &SettingValues::totalThreads,
     u8"threads in all, moved between searching and articles as their work asks (自动N in 采集线程); "
     u8"without it, the fixed split of --search-threads and --article-threads"},
    {"--passes", &SettingValues::rewritePasses, u8"rewriting passes per text (处理次数)"},
};

// A flag that sets a text of the settings likewise.
struct TextFlag {
    const char* flag;
    Text SettingValues::*setting;
    const char8_t* help;
};

// Values arrive as UTF-8 and are stored as GBK; the help shows a saved default converted back to
// UTF-8, or as "empty".
constexpr TextFlag kTextFlags[] = {
    {"--account", &SettingValues::rewriteUser, u8"rewriting service account"},
    {"--secret", &SettingValues::rewriteSecret, u8"rewriting service secret"},
    {"--order-number", &SettingValues::proxyOrderNumber, u8"forwarding proxy order number"},
    {"--proxy-secret", &SettingValues::proxySecret, u8"forwarding proxy secret"},
};

// A pair of flags that switches a setting on or off.
struct SwitchFlag {
    const char* flag;
    bool SettingValues::*setting;
    const char8_t* help;
};

// Each name becomes a "--name" and "--no-name" pair; the setting's optional stays unset unless one
// of the two appears.
constexpr SwitchFlag kSwitchFlags[] = {
    {"rewrite", &SettingValues::rewrite,
     u8"rewrite each body through the rewriting service (岚雀AI内容处理)"},
    {"rewrite-title", &SettingValues::rewriteTitle, u8"also rewrite the title (标题AI处理)"},
    {"translate", &SettingValues::translate,
     u8"translate Chinese-English-Chinese first; turns --rewrite on (岚雀AI2.0)"},
    {"proxy", &SettingValues::searchThroughProxy,
     u8"read result pages through the forwarding proxy (讯代理动态转发)"},
    {"translate-proxy", &SettingValues::translateThroughProxy, u8"translate through the forwarding proxy"},
    {"shared-db", &SettingValues::sharedResultFile,
     u8"store every keyword's rows in the one shared result file"},
    {"save-txt", &SettingValues::saveTextFiles, u8"also save each rewritten article as a text file"},
    {"any-site", &SettingValues::anySite,
     u8"search without the article platform's restriction and collect articles of any site "
     u8"(采集任意网站文章)"},
};

// from_chars must consume the whole string, and the number must lie in 1..1000000. So "12" passes,
// while "12x", "0", "-3" and "1000001" fail with a message that quotes the value. Parsing into
// std::int64_t lets values such as 3000000000 parse and then fail on the bound.
const CLI::Validator kCount(
    [](std::string& value) -> std::string {
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        return error == std::errc() && end == value.data() + value.size() && number >= 1 && number <= 1000000
                   ? std::string()
                   : "a whole number from 1 to 1000000 is needed, not \"" + value + "\"";
    },
    "");

// The error_code overload returns false instead of throwing, so a path that cannot be examined is
// reported as "no such folder" too.
const CLI::Validator kExistingFolder(
    [](std::string& value) -> std::string {
        std::error_code error;
        return std::filesystem::is_directory(value, error) ? std::string() : "no such folder: " + value;
    },
    "");

// Flag pairs show as "--rewrite, --no-rewrite" without the values CLI11 would add in braces.
class HelpFormatter : public CLI::Formatter {
public:
    // Each brace group is erased, braces included, e.g. "--rewrite{x}" becomes "--rewrite". The
    // search resumes at the erase point, so every group in the name goes.
    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        std::string name = CLI::Formatter::make_option_name(option, positional);
        for (std::size_t open = name.find('{'); open != std::string::npos; open = name.find('{', open)) {
            name.erase(open, name.find('}', open) - open + 1);
        }
        return name;
    }
};

// Help texts are UTF-8 (narrow literals of ours are GBK).
std::string U8(std::u8string_view text) {
    // Copies the UTF-8 bytes unchanged into the std::string that CLI11 takes.
    return std::string(text.begin(), text.end());
}

std::string Shown(const Text& value) {
    // Settings texts are GBK, but help output is UTF-8; an empty default is shown as the word
    // "empty".
    return value.empty() ? "empty" : GbkToUtf8(value);
}

std::string SavedOr(const std::string& designDefault) {
    return " (default: saved in the program folder's data/setsoft.ini, else " + designDefault + ")";
}

// A folder given on the command line must already be a directory when it is parsed. When the
// option is left out the string stays empty, and FolderOrCurrent resolves it later.
void AddFolder(CLI::App& command, std::string& folder) {
    command
        .add_option("--folder", folder,
                    U8(u8"the program folder: settings in its data folder, databases in its 数据库文件 "
                       u8"folder (default: the "
                       u8"current directory; for an installed lanque-collect, the installed window's folder "
                       u8"$XDG_DATA_HOME/lanque)"))
        ->type_name("FOLDER")
        ->check(kExistingFolder);
}

void AddDatabase(CLI::App& command, std::optional<std::string>& database) {
    command
        .add_option(
            "--database", database,
            U8(u8"ODBC connection string of a shared database server (default: $LANQUE_DATABASE, else "
               u8"数据库连接 in [设置] of the program folder's data/setsoft.ini, else the SQLite files under "
               u8"the program folder)"))
        ->type_name("CONNECTION");
}

void AddJobName(CLI::App& command, std::string& job) {
    // Being required, a subcommand parsed without --job fails with status 2.
    command.add_option("--job", job, "the job's name on the shared database server; required")
        ->type_name("NAME")
        ->required();
}

// The run's options, each bound to where its value goes.
struct RunFlags {
    std::string folder;
    std::optional<std::string> keywords;
    std::optional<std::string> database;
    std::optional<std::string> caFile;
    std::optional<std::string> job;
    // Kept as text so kCount can validate it; it becomes seconds only after parsing.
    std::optional<std::string> leaseSeconds;
    // One optional per table entry, matched by index; an empty one leaves the saved setting in
    // force.
    std::vector<std::optional<std::string>> counts =
        std::vector<std::optional<std::string>>(std::size(kCountFlags));
    std::vector<std::optional<std::string>> texts =
        std::vector<std::optional<std::string>>(std::size(kTextFlags));
    std::vector<std::optional<bool>> switches = std::vector<std::optional<bool>>(std::size(kSwitchFlags));
};

void AddJob(CLI::App& run, RunFlags& flags) {
    // excludes makes --job together with --keywords a parse error; needs, below, does the same for
    // --lease-seconds without --job.
    CLI::Option* job =
        run.add_option("--job", flags.job,
                       "take the keywords one at a time from this job's queue on the shared database server "
                       "instead of a keyword file or the saved list, until the job has none left")
            ->type_name("NAME")
            ->excludes("--keywords");
    run.add_option("--lease-seconds", flags.leaseSeconds,
                   "how long a claimed keyword stays this collector's without being renewed; it is renewed "
                   "every third of that while it runs (default: 60)")
        ->type_name("N")
        ->check(kCount)
        ->needs(job);
}

void AddEnqueue(CLI::App& app, EnqueueOptions& options, std::string& folder, std::string& job,
                std::optional<std::string>& database, std::optional<std::string>& pages) {
    CLI::App* command = app.add_subcommand(
        "enqueue",
        U8(u8"add a keyword file's keywords to a job on the shared database server, each once. Exit status: "
           u8"0 "
           u8"done, 1 the server could not be reached, 2 bad arguments, no server or an unreadable file"));
    AddFolder(*command, folder);
    AddJobName(*command, job);
    command
        ->add_option(
            "--pages", pages,
            U8(u8"result pages read per keyword (页码)") +
                SavedOr(std::to_string(DesignSettings(WindowDesign(Endpoints::Defaults())).pagesPerKeyword)))
        ->type_name("N")
        ->check(kCount);
    AddDatabase(*command, database);
    command
        ->add_option(
            "file", options.keywordFile,
            U8(u8"keyword file: one keyword per line, UTF-8 or GBK, as the list's import (导入文件)"))
        ->type_name("FILE")
        ->required();
}

void AddStatus(CLI::App& app, StatusOptions& options, std::string& folder, std::string& job,
               std::optional<std::string>& database) {
    CLI::App* command = app.add_subcommand(
        "status",
        "show a job: keywords waiting, taken, done and failed, articles stored, the rate over the last "
        "minutes and the machines with when each was last heard from. Exit status: 0 done, 1 the server "
        "could not be reached, 2 bad arguments, no server or an unknown job");
    AddFolder(*command, folder);
    AddJobName(*command, job);
    AddDatabase(*command, database);
    command->add_flag("--json", options.json, "one JSON object instead of text (default: text)");
}

void AddRun(CLI::App& app, RunFlags& flags) {
    CLI::App* run = app.add_subcommand(
        "run",
        U8(u8"collect articles for the keywords as the window's start button (启动) does; the first "
           u8"Ctrl+C (or SIGTERM) stops as 停止 does, a second one exits at once. Exit status: 0 done, "
           u8"1 no result page held a result, 2 bad arguments or an unreadable file"));
    AddFolder(*run, flags.folder);
    run->add_option(
           "--keywords", flags.keywords,
           U8(u8"keyword file, imported as the list's import (导入文件): one keyword per line, UTF-8 or "
              u8"GBK (default: the checked rows of the list saved in the program folder)"))
        ->type_name("FILE");
    AddJob(*run, flags);
    AddDatabase(*run, flags.database);
    run->add_option("--ca-file", flags.caFile,
                    "PEM file of certificate authorities trusted for https beside the system's "
                    "(default: $LANQUE_CA_FILE)")
        ->type_name("FILE")
        ->check(CLI::ExistingFile);
    // Built-in design values, shown in each help line as the fallback after the saved file.
    const SettingValues defaults = DesignSettings(WindowDesign(Endpoints::Defaults()));
    for (std::size_t i = 0; i < std::size(kCountFlags); ++i) {
        const CountFlag& flag = kCountFlags[i];
        run->add_option(flag.flag, flags.counts[i],
                        U8(flag.help) + SavedOr(std::to_string(defaults.*flag.setting)))
            ->type_name("N")
            ->check(kCount);
    }
    for (std::size_t i = 0; i < std::size(kTextFlags); ++i) {
        const TextFlag& flag = kTextFlags[i];
        run->add_option(flag.flag, flags.texts[i], U8(flag.help) + SavedOr(Shown(defaults.*flag.setting)))
            ->type_name("TEXT");
    }
    for (std::size_t i = 0; i < std::size(kSwitchFlags); ++i) {
        const SwitchFlag& flag = kSwitchFlags[i];
        std::optional<bool>& value = flags.switches[i];
        // The callback fires only when either form is given, so the optional stays empty
        // otherwise. It captures a reference into flags.switches, which lives in ParseCommandLine
        // past the parse.
        run->add_flag_function(
            "--" + std::string(flag.flag) + ",!--no-" + flag.flag,
            [&value](std::int64_t count) { value = count > 0; },
            U8(flag.help) + "; --no-" + flag.flag +
                " turns it off (default: saved in the program folder's data/setsoft.ini, else off)");
    }
}

struct ExportFlags {
    std::string folder;
    std::optional<std::string> keyword;
    std::string format;
    std::optional<std::string> out;
    bool markPublished = false;
    bool all = false;
    std::optional<std::string> database;
};

void AddExport(CLI::App& app, ExportFlags& flags) {
    CLI::App* command = app.add_subcommand(
        "export",
        "write the collected rows (keyword, title, body, Id) as UTF-8 CSV or JSON Lines. Exit status: "
        "0 done, 1 the rows could not be read or written, 2 bad arguments");
    AddFolder(*command, flags.folder);
    command->add_option("--keyword", flags.keyword, "only this keyword's rows (default: every keyword)")
        ->type_name("KEYWORD");
    command
        ->add_option(
            "--format", flags.format,
            "csv (RFC 4180, a header row, CR LF line ends) or jsonl (one JSON object a line); required")
        ->type_name("FORMAT")
        ->required()
        ->check(CLI::IsMember({"csv", "jsonl"}));
    command
        ->add_option("--out", flags.out,
                     "the file to write, replaced once complete (default: standard output)")
        ->type_name("FILE");
    command->add_flag(
        "--mark-published", flags.markPublished,
        U8(u8"set 已发 to -1 on the rows written, in the transaction that reads them (default: off)"));
    command->add_flag("--all", flags.all, "also the rows already marked as published (default: off)");
    AddDatabase(*command, flags.database);
}

void AddExtract(CLI::App& app, ExtractOptions& options) {
    CLI::App* command = app.add_subcommand(
        "extract",
        "print the title, body, publish date and charset of saved article pages, UTF-8. Exit status: 0 every "
        "page gave a body, 1 one did not, 2 bad arguments or a file that cannot be read");
    command->add_flag(
        "--json", options.json,
        "one JSON object a line: file, title, body, date, charset (default: a text block a file)");
    command->add_option("--url", options.url, "the pages' address, when known")->type_name("ADDRESS");
    command->add_option("files", options.files, "saved pages; a name ending in .gz is read as gzip")
        ->type_name("FILE")
        ->required();
}

std::optional<Text> Gbk(const std::optional<std::string>& utf8) {
    // Keeps "not given" apart from "given empty" and converts only a given value to GBK.
    return utf8 ? std::optional<Text>(Utf8ToGbk(*utf8)) : std::nullopt;
}

// An installed collector shares the installed window's folder instead of writing wherever the shell stands.
std::filesystem::path FolderOrCurrent(const std::string& folder) {
    if (!folder.empty()) {
        return folder;
    }
    // An empty --folder takes the installed program folder when there is one, else the current
    // directory.
    if (const ProgramFolder own = ResolveProgramFolder(); own.installed) {
        return own.path;
    }
    std::error_code error;
    // On failure the error_code overload returns an empty path rather than throwing.
    return std::filesystem::current_path(error);
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CLI::App app(
        "lanque-collect: the article collector of lanque without a window. Outside services come from "
        "the LANQUE_* variables, as for the window.",
        "lanque-collect");
    // Exactly one subcommand is required, which lets the dispatch below fall through to export.
    app.require_subcommand(1, 1);
    app.formatter(std::make_shared<HelpFormatter>());
    RunFlags runFlags;
    ExportFlags exportFlags;
    AddRun(app, runFlags);
    AddExport(app, exportFlags);
    // Created before extract, enqueue and status are added, so their options bind straight into
    // it; run and export go through flag structs that need converting.
    CommandLine result;
    AddExtract(app, result.extractOptions);
    std::string queueFolder;
    std::string queueJob;
    std::optional<std::string> queueDatabase;
    std::optional<std::string> queuePages;
    AddEnqueue(app, result.enqueueOptions, queueFolder, queueJob, queueDatabase, queuePages);
    // Enqueue and status bind the same folder, job and database variables; only one subcommand is
    // parsed, so only one of them fills these.
    AddStatus(app, result.statusOptions, queueFolder, queueJob, queueDatabase);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        result.message = app.help("", CLI::AppFormatMode::All);
        return result;
    } catch (const CLI::ParseError& error) {
        result.status = 2;
        result.message = error.what();
        return result;
    }
    if (app.got_subcommand("run")) {
        result.command = Command::Run;
        RunOptions& run = result.run;
        run.folder = FolderOrCurrent(runFlags.folder);
        if (runFlags.keywords) {
            run.keywordFile = std::filesystem::path(*runFlags.keywords);
        }
        run.database = Gbk(runFlags.database);
        run.job = Gbk(runFlags.job);
        if (runFlags.leaseSeconds) {
            // IntegerValue only sees text that kCount passed, so the lease is 1..1000000 seconds;
            // without the option, RunOptions' 60-second default stays.
            run.lease = std::chrono::seconds(IntegerValue(*runFlags.leaseSeconds));
        }
        if (runFlags.caFile) {
            run.caFile = std::filesystem::path(*runFlags.caFile);
        }
        for (std::size_t i = 0; i < std::size(kCountFlags); ++i) {
            if (runFlags.counts[i]) {
                // Each value is converted now and captured, so the function only assigns. The
                // vector ends up in table order, counts then texts then switches, whatever order
                // the options were typed in.
                run.settings.push_back([setting = kCountFlags[i].setting,
                                        count = IntegerValue(*runFlags.counts[i])](SettingValues& values) {
                    values.*setting = count;
                });
            }
        }
        for (std::size_t i = 0; i < std::size(kTextFlags); ++i) {
            if (runFlags.texts[i]) {
                run.settings.push_back([setting = kTextFlags[i].setting,
                                        text = Utf8ToGbk(*runFlags.texts[i])](SettingValues& values) {
                    values.*setting = text;
                });
            }
        }
        for (std::size_t i = 0; i < std::size(kSwitchFlags); ++i) {
            if (runFlags.switches[i]) {
                run.settings.push_back([setting = kSwitchFlags[i].setting, on = *runFlags.switches[i]](
                                           SettingValues& values) { values.*setting = on; });
            }
        }
        return result;
    }
    if (app.got_subcommand("enqueue")) {
        result.command = Command::Enqueue;
        EnqueueOptions& options = result.enqueueOptions;
        options.folder = FolderOrCurrent(queueFolder);
        options.database = Gbk(queueDatabase);
        // The job name is typed as UTF-8 and stored as GBK.
        options.job = Utf8ToGbk(queueJob);
        // Left unset when --pages is absent, so the saved 页码 applies.
        if (queuePages) {
            options.pages = IntegerValue(*queuePages);
        }
        return result;
    }
    if (app.got_subcommand("status")) {
        result.command = Command::Status;
        StatusOptions& options = result.statusOptions;
        options.folder = FolderOrCurrent(queueFolder);
        options.database = Gbk(queueDatabase);
        options.job = Utf8ToGbk(queueJob);
        return result;
    }
    if (app.got_subcommand("extract")) {
        result.command = Command::Extract;
        return result;
    }
    // Reached only for export, since exactly one subcommand is required and every other one
    // returned above.
    result.command = Command::Export;
    ExportOptions& options = result.exportOptions;
    options.folder = FolderOrCurrent(exportFlags.folder);
    options.keyword = Gbk(exportFlags.keyword);
    options.format = exportFlags.format == "jsonl" ? ExportFormat::JsonLines : ExportFormat::Csv;
    if (exportFlags.out) {
        options.out = std::filesystem::path(*exportFlags.out);
    }
    options.markPublished = exportFlags.markPublished;
    options.all = exportFlags.all;
    options.database = Gbk(exportFlags.database);
    return result;
}

}  // namespace lanque
