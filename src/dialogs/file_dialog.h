#pragma once

#include <QStringList>
#include <functional>

#include "app/desktop.h"
#include "text/text.h"

class QDialog;
class QFileDialog;

namespace lanque {

// Shows a prepared dialog and says whether the user confirmed it (for a question box: answered Yes or
// OK). The program runs dialogs modally; tests answer them without showing anything.
using DialogRunner = std::function<bool(QDialog& dialog)>;
bool RunDialogModally(QDialog& dialog);

// The font the font dialog starts from; any part not given is empty, 0 or false.
struct FontRequest {
    Text faceName{};
    int pointSize = 0;
    int colour = 0;  // 0x00BBGGRR
    bool bold = false;
    bool italic = false;
    bool strikeOut = false;
    bool underline = false;
};

// The chosen font; a cancelled dialog gives this default record.
struct FontRecord {
    int angle = 0;
    bool bold = false;
    bool italic = false;
    bool strikeOut = false;
    bool underline = false;
    int pointSize = 9;
    Text faceName = "宋体";
};

// The open, save, multi-select, folder and font dialogs, owned by the active window and modal to it.
// Paths come back as UTF-8 byte strings; a cancelled or failed dialog gives empty text (the default
// record for the font dialog). Holds nothing but the way it shows dialogs.
class FileDialog {
public:
    explicit FileDialog(DialogRunner runner = RunDialogModally);

    Text OpenFile(const OpenFileRequest& request = {}) const;
    Text SaveFile(const SaveFileRequest& request = {}) const;
    // The chosen files' full paths joined by "\r\n", nothing after the last.
    Text OpenFiles(const OpenFilesRequest& request = {}) const;
    Text ChooseFolder(const Text& title) const;
    FontRecord ChooseFont(const FontRequest& request = {}) const;
    // A message box with Yes and No (question) or OK alone; true for Yes or OK.
    bool Ask(const Text& title, const Text& text, bool yesNo) const;

private:
    // Shows a dialog for one file; the chosen path with the default extension, or empty text.
    Text ChooseOnePath(QFileDialog& dialog, const Text& initialFileName, const Text& defaultExtension,
                       bool pathMustExist) const;

    DialogRunner m_runner;
};

// The "|"-separated filter text as the dialog's name filters: "description (patterns)" per pair.
QStringList NameFilters(const Text& filter);
// The path with the default extension ("txt" or ".txt") appended when its name has none, with
// exactly one dot before it.
Text WithDefaultExtension(const Text& path, const Text& defaultExtension);

}  // namespace lanque
