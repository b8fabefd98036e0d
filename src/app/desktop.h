#pragma once

#include "text/text.h"

// What the commands ask of the desktop: the file dialogs, the folder browser, message boxes, the
// clipboard, the web browser and the file manager. The window provides it with Qt; tests answer it
// with a script of their own; a program without a window answers every question with "cancel".
// Paths cross this interface as native (UTF-8) byte strings, every other text as GBK.
namespace lanque {

// The arguments of the open-file dialog; any not given are empty or false.
struct OpenFileRequest {
    bool withPreview = false;
    Text title{};
    Text initialFileName{};
    Text filter{};  // pairs of description and pattern, all separated by "|"
    Text initialDirectory{};
    Text defaultExtension{};
    bool promptToCreate = false;
    bool fileMustExist = false;
    bool pathMustExist = false;
    bool keepCurrentDirectory = false;
};

// The arguments of the save-file dialog; any not given are empty or false.
struct SaveFileRequest {
    bool withPreview = false;
    Text title{};
    Text initialFileName{};
    Text filter{};
    Text initialDirectory{};
    Text defaultExtension{};  // ".txt" or "txt": the chosen name carries exactly one dot before it
    bool confirmOverwrite = false;
    bool pathMustExist = false;
    bool keepCurrentDirectory = false;
};

// The arguments of the multi-select open-file dialog; any not given are empty or false.
struct OpenFilesRequest {
    bool withPreview = false;
    Text title{};
    Text filter{};
    Text initialDirectory{};
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // The chosen path; empty when the user cancels.
    virtual Text OpenFile(const OpenFileRequest& request) = 0;
    virtual Text SaveFile(const SaveFileRequest& request) = 0;
    // The chosen paths joined by "\r\n"; empty when the user cancels.
    virtual Text OpenFiles(const OpenFilesRequest& request) = 0;
    // The folder browser with the given title; empty when the user cancels.
    virtual Text ChooseFolder(const Text& title) = 0;
    // A message box with only an OK button.
    virtual void ShowMessage(const Text& text) = 0;
    // A message box with Yes and No, modal to the program; true for Yes.
    virtual bool AskYesNo(const Text& title, const Text& text) = 0;
    // The clipboard's text; empty when it holds none.
    virtual Text ClipboardText() = 0;
    // Opens a web address in the default browser.
    virtual void OpenAddress(const Text& address) = 0;
    // Shows the folder in the desktop's file manager with the folder itself selected.
    virtual void ShowFolderSelected(const Text& folder) = 0;
};

// The desktop of a program without a window: every dialog is cancelled, every question answered No,
// the clipboard is empty and nothing is opened.
class NoDesktop : public Desktop {
public:
    Text OpenFile(const OpenFileRequest&) override { return {}; }
    Text SaveFile(const SaveFileRequest&) override { return {}; }
    Text OpenFiles(const OpenFilesRequest&) override { return {}; }
    Text ChooseFolder(const Text&) override { return {}; }
    void ShowMessage(const Text&) override {}
    bool AskYesNo(const Text&, const Text&) override { return false; }
    Text ClipboardText() override { return {}; }
    void OpenAddress(const Text&) override {}
    void ShowFolderSelected(const Text&) override {}
};

}  // namespace lanque
