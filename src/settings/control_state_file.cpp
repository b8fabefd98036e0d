#include "settings/control_state_file.h"

#include <algorithm>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "collect/engine_context.h"
#include "db/database_target.h"
#include "settings/board_settings.h"
#include "settings/ini_file.h"
#include "settings/unreadable_file.h"
#include "text/gbk.h"

namespace lanque {

namespace {

constexpr const char* kEditBoxSection = "编辑框";
constexpr const char* kCheckBoxSection = "选择框";
constexpr const char* kComboBoxSection = "组合框";
constexpr const char* kRadioButtonSection = "单选框";
constexpr const char* kDateBoxSection = "日期框";

constexpr const char* kChecked = "真";
constexpr const char* kUnchecked = "假";
constexpr const char* kLineBreakMark = "><br><";
constexpr const char* kQuoteMark = "#引号";
constexpr const char* kItemEnd = "<||>";
constexpr const char* kFieldSeparator = "<|>";

// Names of controls that other windows of this family have and that are never stored.
constexpr const char* kFixedEditBoxExclusions =
    "|编辑框_路由连接状态|编辑框_路由连接状态5620|编辑框_宽带连接状态|编辑框_打码帐号|编辑框_打码密码|编辑框_"
    "输出|"
    "编辑框_接码帐号|编辑框_接码密码|编辑框_接码密码|编辑框_接码项目";
constexpr const char* kFixedComboBoxExclusions = "|组合框_接码平台|组合框_打码平台";

bool Excluded(const Text& name, const Text& exclusions) {
    for (const Text& member : GbkSplit(exclusions, "|")) {
        if (member == name) {
            return true;
        }
    }
    return false;
}

// The parts between separators, an empty last part after a separator at the end included.
std::vector<std::string_view> SplitAll(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t found; (found = GbkFind(text, separator, start)) != kNoPos;) {
        parts.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

int IntValue(std::string_view text) {
    return static_cast<int>(std::clamp<long long>(TextToInt(text), std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

// The text before the first "<|>" and the text after the last one; both empty without any.
std::pair<std::string_view, std::string_view> Fields(std::string_view part) {
    const std::size_t first = GbkFind(part, kFieldSeparator);
    if (first == kNoPos) {
        return {};
    }
    const std::size_t last = GbkFindLast(part, kFieldSeparator);
    return {part.substr(0, first), part.substr(last + std::string_view(kFieldSeparator).size())};
}

Text ComboValue(const ControlBoard& board, const Text& name) {
    Text value;
    for (const ComboItem& item : board.Items(name)) {
        value += item.text + kFieldSeparator + std::to_string(item.value) + kItemEnd;
    }
    value += std::to_string(board.Selection(name)) + kFieldSeparator + board.GetText(name);
    return GbkReplaceAll(value, "\"", kQuoteMark);
}

void RestoreCombo(ControlBoard& board, const Text& name, const Text& stored) {
    const Text value = GbkReplaceAll(stored, kQuoteMark, "\"");
    if (value.empty()) {
        return;
    }
    const std::vector<std::string_view> parts = SplitAll(value, kItemEnd);
    std::vector<ComboItem> items;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto [text, number] = Fields(parts[i]);
        items.push_back({Text(text), IntValue(number)});
    }
    board.SetItems(name, std::move(items));
    const auto [selection, text] = Fields(parts.back());
    board.SetSelection(name, IntValue(selection));
    board.SetText(name, Text(text));
}

// How each kind of control is stored: its section and the exclusion list that applies to it.
struct StoredKind {
    ControlKind kind;
    const char* section;
    Text ControlExclusions::*exclusions;
    const char* fixedExclusions;
};

const StoredKind kStoredKinds[] = {
    {ControlKind::EditBox, kEditBoxSection, &ControlExclusions::editBoxes, kFixedEditBoxExclusions},
    {ControlKind::CheckBox, kCheckBoxSection, &ControlExclusions::checkBoxes, ""},
    {ControlKind::ComboBox, kComboBoxSection, &ControlExclusions::comboBoxes, kFixedComboBoxExclusions},
    {ControlKind::RadioButton, kRadioButtonSection, &ControlExclusions::radioButtons, ""},
    {ControlKind::DateBox, kDateBoxSection, &ControlExclusions::dateBoxes, ""},
};

// The controls kept in the settings section beside the database connection, each under its own name: the
// settings that lanque-collect shares with the window and that a user may well set by hand.
constexpr const char* kSettingsSectionControls[] = {kAnySiteBox};

const char* SectionOf(const StoredKind& kind, const ControlDesign& control) {
    for (const char* name : kSettingsSectionControls) {
        if (control.name == name) {
            return kDatabaseSettingsSection;
        }
    }
    return kind.section;
}

// Restores one control from its stored value; nothing for a value that is not stored.
void RestoreControl(ControlBoard& board, const ControlDesign& control, const std::optional<Text>& stored) {
    if (!stored) {
        return;
    }
    const Text& value = *stored;
    switch (control.kind) {
        case ControlKind::EditBox:
            if (!value.empty()) {  // an empty one leaves the design text
                board.SetText(control.name, UnescapeEditText(value));
            }
            break;
        case ControlKind::ComboBox:
            RestoreCombo(board, control.name, value);
            break;
        case ControlKind::DateBox:  // an empty value, or one that is no date, sets the empty date
            board.SetDate(control.name, ParseDateTime(value).value_or(kEmptyDate));
            break;
        default:  // check boxes and radio buttons
            if (!value.empty()) {
                board.SetChecked(control.name, value != kUnchecked);
            }
            break;
    }
}

Text StoredValue(const ControlBoard& board, const ControlDesign& control) {
    switch (control.kind) {
        case ControlKind::EditBox:
            return EscapeEditText(board.GetText(control.name));
        case ControlKind::ComboBox:
            return ComboValue(board, control.name);
        case ControlKind::DateBox:
            return FormatTime(board.GetDate(control.name));
        default:  // check boxes and radio buttons
            return board.IsChecked(control.name) ? kChecked : kUnchecked;
    }
}

// The file to use: the one given, or the default one with its folder made when missing.
std::filesystem::path TargetFile(const std::filesystem::path& programFolder,
                                 const std::filesystem::path& file) {
    if (!file.empty()) {
        return file;
    }
    std::filesystem::path target = ControlStateFile(programFolder);
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    return target;
}

}  // namespace

ControlExclusions MainWindowExclusions() {
    ControlExclusions exclusions;
    exclusions.editBoxes = kMainWindowEditBoxExclusions;
    return exclusions;
}

std::filesystem::path ControlStateFile(const std::filesystem::path& programFolder) {
    return programFolder / "data" / "setsoft.ini";
}

Text EscapeEditText(const Text& text) {
    // A lone CR or LF would end the value's line in the file; it is stored as a line break too.
    Text lines = GbkReplaceAll(text, kCrLf, kLineBreakMark);
    lines = GbkReplaceAll(GbkReplaceAll(lines, "\r", kLineBreakMark), "\n", kLineBreakMark);
    return GbkReplaceAll(lines, "\"", kQuoteMark);
}

Text UnescapeEditText(const Text& value) {
    return GbkReplaceAll(GbkReplaceAll(value, kLineBreakMark, kCrLf), kQuoteMark, "\"");
}

bool RestoreControlState(ControlBoard& board, const WindowDesign& design,
                         const std::filesystem::path& programFolder, const std::filesystem::path& file,
                         LogSink* log) {
    const std::filesystem::path target = TargetFile(programFolder, file);
    const std::optional<IniFile> ini = IniFile::Load(target);
    if (!ini) {
        if (SomethingAt(target)) {
            SetUnreadableFileAside(target, log);
        }
        return false;
    }
    for (const StoredKind& kind : kStoredKinds) {
        for (const ControlDesign& control : design.Controls()) {
            if (control.kind == kind.kind) {
                RestoreControl(board, control, ini->Find(SectionOf(kind, control), control.name));
            }
        }
    }
    return true;
}

bool SaveControlState(const ControlBoard& board, const WindowDesign& design,
                      const std::filesystem::path& programFolder, const ControlExclusions& exclusions,
                      const std::filesystem::path& file) {
    const std::filesystem::path target = TargetFile(programFolder, file);
    std::optional<IniFile> ini = IniFile::Load(target);
    // The file's other entries are kept; a file that could not be read is kept whole, aside.
    if (!ini) {
        if (SomethingAt(target) && !KeepFileAside(target)) {
            return false;
        }
        ini.emplace();
    }
    for (const StoredKind& kind : kStoredKinds) {
        const Text excluded = exclusions.*kind.exclusions + kind.fixedExclusions;
        for (const ControlDesign& control : design.Controls()) {
            if (control.kind == kind.kind && !Excluded(control.name, excluded)) {
                ini->Set(SectionOf(kind, control), control.name, StoredValue(board, control));
            }
        }
    }
    return ini->Save(target);
}

}  // namespace lanque
