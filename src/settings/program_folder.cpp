#include "settings/program_folder.h"

#include <cstdlib>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace lanque {

namespace {

bool IsWritableFolder(const std::filesystem::path& folder) {
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error) &&
           ::access(folder.c_str(), W_OK) == 0;
}

Text Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? Text(value) : Text();
}

// PREFIX/bin holding the executable, with the program's data in PREFIX/share/lanque.
bool IsInstalledLayout(const std::filesystem::path& folder) {
    std::error_code error;
    return folder.filename() == "bin" &&
           std::filesystem::is_directory(folder.parent_path() / "share" / "lanque", error);
}

// HOME, or the account's home folder when HOME is not set.
Text HomeFolder() {
    Text home = Environment("HOME");
    if (home.empty()) {
        if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir) {
            home = account->pw_dir;
        }
    }
    return home;
}

}  // namespace

ProgramFolder ResolveProgramFolder(const std::filesystem::path& executable, const Text& xdgDataHome,
                                   const Text& home) {
    const std::filesystem::path own = executable.parent_path();
    const bool installed = IsInstalledLayout(own);
    if (!installed && IsWritableFolder(own)) {
        return {own, false, false};
    }
    std::filesystem::path data = std::filesystem::path(xdgDataHome);
    if (!data.is_absolute()) {
        data = std::filesystem::path(home) / ".local" / "share";
    }
    ProgramFolder folder{data / "lanque", true, installed};
    std::error_code error;
    std::filesystem::create_directories(folder.path, error);
    return folder;
}

ProgramFolder ResolveProgramFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return ResolveProgramFolder(error ? std::filesystem::path() : executable, Environment("XDG_DATA_HOME"),
                                HomeFolder());
}

}  // namespace lanque
