#pragma once

#include <filesystem>

#include "collect/engine_context.h"
#include "controls/control_board.h"
#include "controls/window_design.h"
#include "text/date_time.h"
#include "text/text.h"

// The contents of a window's input controls across runs, in the profile file F/data/setsoft.ini:
// edit boxes (section "编辑框", the text with "\r\n" as "><br><" and '"' as "#引号"), check boxes
// ("选择框", "真" or "假"), combo boxes ("组合框", items, selection and edit text), radio buttons
// ("单选框", as check boxes) and date boxes ("日期框", "2020-06-08 09:05:03"), each under the control's
// name, walked in the design's order. The any-site check box is kept in section "设置" instead, beside the
// database connection, as "真" or "假".
namespace lanque {

// The edit boxes the main window never stores: the four article boxes and the log.
inline constexpr const char* kMainWindowEditBoxExclusions = "编辑框1|编辑框2|编辑框3|编辑框4|编辑框_日志";

// Names of controls that are neither written nor cleared, per kind, separated by "|" and matched
// exactly. Saving appends fixed names of its own to the edit-box and combo-box lists.
struct ControlExclusions {
    Text editBoxes;
    Text checkBoxes;
    Text comboBoxes;
    Text radioButtons;
    Text dateBoxes;
};

// What the main window passes when it closes.
ControlExclusions MainWindowExclusions();

// The date box's date when its stored value is empty or is no date: the zero of the common desktop
// date type.
inline constexpr DateTime kEmptyDate{1899, 12, 30, 0, 0, 0};

// F/data/setsoft.ini.
std::filesystem::path ControlStateFile(const std::filesystem::path& programFolder);

// Puts back every stored value: a missing file or key leaves the control as it is, and so does an
// empty stored text of an edit box (which keeps its design text) or an empty check-box value. With
// no file given, the default file is read and F/data is created when missing. A file that is there but
// cannot be read is moved aside, and the log (when given) says where. False when the file could not be
// read (a missing file included).
bool RestoreControlState(ControlBoard& board, const WindowDesign& design,
                         const std::filesystem::path& programFolder, const std::filesystem::path& file = {},
                         LogSink* log = nullptr);

// Stores the value of every control not excluded, in one replacement of the whole file (owner-only);
// the file's other entries, excluded controls' older values among them, stay. A file there that cannot
// be read is moved aside first, never written over. With no file given, the default file is written and
// F/data is created when missing. False when the file could not be written.
bool SaveControlState(const ControlBoard& board, const WindowDesign& design,
                      const std::filesystem::path& programFolder, const ControlExclusions& exclusions = {},
                      const std::filesystem::path& file = {});

// The edit-box escaping: "\r\n" (and a lone CR or LF) as "><br><", then '"' as "#引号"; and back.
Text EscapeEditText(const Text& text);
Text UnescapeEditText(const Text& value);

}  // namespace lanque
