// The files the program reads back at start-up, which a user or another program may have changed: the
// profile-file reader, the keyword list's item file and check file, and the control-state file read into
// the main window's controls. Properties: what the readers keep writes back and reads again the same.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "controls/control_board.h"
#include "controls/keyword_list.h"
#include "controls/window_design.h"
#include "fuzz_support.h"
#include "http/endpoints.h"
#include "settings/control_state_file.h"
#include "settings/ini_file.h"
#include "settings/list_files.h"

namespace {

namespace fs = std::filesystem;

bool SameRows(const std::vector<lanque::KeywordRow>& a, const std::vector<lanque::KeywordRow>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].number != b[i].number || a[i].keyword != b[i].keyword || a[i].status != b[i].status)
            return false;
    }
    return true;
}

// A program folder of this process's own, removed again when the run ends.
struct ScratchFolder {
    ScratchFolder() { fs::create_directories(path / "data"); }
    ~ScratchFolder() {
        std::error_code error;
        fs::remove_all(path, error);
    }
    fs::path path = fs::temp_directory_path() / ("lanque-fuzz-settings-" + std::to_string(getpid()));
};

void WriteFile(const fs::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const lanque::IniFile ini = lanque::IniFile::Parse(bytes);
    const lanque::Bytes written = ini.Serialize();
    lanque::fuzz::Require(lanque::IniFile::Parse(written).Serialize() == written);

    const std::vector<lanque::KeywordRow> rows = lanque::ParseListItems(bytes);
    lanque::fuzz::Require(SameRows(lanque::ParseListItems(lanque::ListItemBytes(rows)), rows));

    // The check file applied to a restored list, and the control-state file read into the window.
    static const lanque::WindowDesign design{lanque::Endpoints::Defaults()};
    static const ScratchFolder scratch;
    const fs::path& folder = scratch.path;
    WriteFile(lanque::ListCheckFile(folder), bytes);
    WriteFile(lanque::ListItemFile(folder), lanque::ListItemBytes(rows));
    lanque::KeywordList list;
    lanque::fuzz::Require(lanque::RestoreListRows(list, folder));
    WriteFile(lanque::ControlStateFile(folder), bytes);
    lanque::ControlBoard board(design);
    (void)lanque::RestoreControlState(board, design, folder);
    return 0;
}
