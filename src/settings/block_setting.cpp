#include "settings/block_setting.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "db/database_target.h"
#include "settings/control_state_file.h"
#include "text/gbk.h"

namespace lanque {

namespace {

// A whole number of at least `least`, or nothing.
std::optional<long long> NumberAtLeast(const Text& text, long long least) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

BlockHandling BlockHandlingOf(const IniFile& settings) {
    BlockHandling handling;
    const Text section = kDatabaseSettingsSection;
    for (const Text& marker : GbkSplit(settings.Get(section, kBlockMarkersKey), "|")) {
        if (!marker.empty()) {
            handling.markers.push_back(marker);
        }
    }
    if (const auto first = NumberAtLeast(settings.Get(section, kBlockFirstWaitKey), 0)) {
        handling.firstWait = std::chrono::milliseconds(*first);
    }
    if (const auto longest = NumberAtLeast(settings.Get(section, kBlockLongestWaitKey), 0)) {
        handling.longestWait = std::chrono::milliseconds(*longest);
    }
    handling.longestWait = std::max(handling.longestWait, handling.firstWait);
    if (const auto tries = NumberAtLeast(settings.Get(section, kBlockTriesKey), 1)) {
        handling.triesPerPage = static_cast<int>(std::min<long long>(*tries, 1000));
    }
    return handling;
}

BlockHandling BlockHandlingFor(const std::filesystem::path& programFolder) {
    const std::optional<IniFile> settings = IniFile::Load(ControlStateFile(programFolder));
    return settings ? BlockHandlingOf(*settings) : BlockHandling{};
}

}  // namespace lanque
