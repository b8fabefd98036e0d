#pragma once

#include "app/desktop.h"
#include "dialogs/file_dialog.h"

namespace lanque {

// The desktop on Qt: file and folder dialogs through FileDialog, message boxes, the clipboard, the
// default browser and the file manager. Callable from any thread: a call from another thread is run on
// the GUI thread and waited for.
class QtDesktop : public Desktop {
public:
    explicit QtDesktop(DialogRunner runner = RunDialogModally);

    Text OpenFile(const OpenFileRequest& request) override;
    Text SaveFile(const SaveFileRequest& request) override;
    Text OpenFiles(const OpenFilesRequest& request) override;
    // The folder browser; its title is "请选择路径" when none is given.
    Text ChooseFolder(const Text& title) override;
    void ShowMessage(const Text& text) override;
    // The question box; its title is "信息：" when none is given.
    bool AskYesNo(const Text& title, const Text& text) override;
    Text ClipboardText() override;
    void OpenAddress(const Text& address) override;
    // Asks the file manager (org.freedesktop.FileManager1.ShowItems over D-Bus) to show the folder
    // selected in its parent; without one, opens the parent folder.
    void ShowFolderSelected(const Text& folder) override;

private:
    FileDialog m_dialogs;
};

}  // namespace lanque
