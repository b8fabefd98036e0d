/*
 * Wraps Qt's file, folder, font and message dialogs behind one runner, which by default runs each
 * dialog modally; a runner given to the constructor replaces it. Each public method builds a
 * dialog parented to the active window, applies the shared title, filter and directory settings,
 * runs it through m_runner and turns the choice into a Text path or record. A cancelled dialog
 * always gives an empty result. Chosen single paths pass through WithDefaultExtension and an
 * optional parent-folder check before they are returned.
 */
#include "dialogs/file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <algorithm>
#include <utility>

#include "dialogs/qt_text.h"

namespace lanque {

namespace {

// The file-name buffer of the dialogs holds 255 bytes with its terminator.
constexpr int kMaxInitialNameBytes = 254;
// ChooseFont clamps the chosen size into this range, so a 100-point choice is stored as 72 and a
// 4-point one as 8.
constexpr int kMinFontPoints = 8;
constexpr int kMaxFontPoints = 72;

// Every leading dot goes, so both ".txt" and "..txt" become "txt", which is the form
// setDefaultSuffix and WithDefaultExtension expect.
QString StripDots(const Text& extension) {
    QString suffix = ToQString(extension);
    while (suffix.startsWith(QChar('.'))) {
        suffix.remove(0, 1);
    }
    return suffix;
}

// The initial name cut to what the dialog's buffer holds, never inside a character.
QString InitialName(const Text& name) {
    QString text = ToQString(name);
    // Drops one UTF-16 unit from the end at a time until the UTF-8 form fits, so a 300-byte name
    // is shortened to at most 254 bytes.
    while (text.toUtf8().size() > kMaxInitialNameBytes) {
        text.chop(1);
    }
    return text;
}

// A file dialog owned by the active window with the settings every kind shares.
void Prepare(QFileDialog& dialog, const Text& title, const Text& filter, const Text& directory) {
    if (!title.empty()) {
        dialog.setWindowTitle(ToQString(title));
    }
    const QStringList filters = NameFilters(filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.front());
    }
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    if (!directory.empty()) {
        dialog.setDirectory(PathToQString(directory));
    }
}

bool ParentExists(const Text& path) {
    return QFileInfo(PathToQString(path)).absoluteDir().exists();
}

}  // namespace

bool RunDialogModally(QDialog& dialog) {
    const int result = dialog.exec();
    // A message box's exec result does not say which button was pressed, so the clicked button
    // decides: Yes or Ok counts as accepted, while No or closing the box counts as refused.
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        const auto button = box->standardButton(box->clickedButton());
        return button == QMessageBox::Yes || button == QMessageBox::Ok;
    }
    return result == QDialog::Accepted;
}

QStringList NameFilters(const Text& filter) {
    // The filter alternates names and patterns: "Text|*.txt;*.log|All|*.*" gives "Text (*.txt
    // *.log)" and "All (*.*)". A pair with blank patterns is dropped, and a trailing name without
    // patterns is ignored.
    const QStringList parts = ToQString(filter).split(QChar('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QChar(';'), QChar(' '));
        if (!patterns.trimmed().isEmpty()) {
            filters << parts[i] + QStringLiteral(" (") + patterns.trimmed() + QChar(')');
        }
    }
    return filters;
}

Text WithDefaultExtension(const Text& path, const Text& defaultExtension) {
    const QString suffix = StripDots(defaultExtension);
    QString name = PathToQString(path);
    if (suffix.isEmpty() || name.isEmpty()) {
        return path;
    }
    // A doubled dot before the suffix collapses to one: "a..txt" loses four characters to become
    // "a.", then gains "txt" to give "a.txt".
    const QString doubled = QStringLiteral("..") + suffix;
    if (name.endsWith(doubled)) {
        name.chop(doubled.size() - 1);
        name += suffix;
    } else if (QFileInfo(name).suffix().isEmpty()) {
        name += name.endsWith(QChar('.')) ? suffix : QChar('.') + suffix;
    }
    return PathFromQString(name);
}

// A null runner falls back to RunDialogModally.
FileDialog::FileDialog(DialogRunner runner) : m_runner(runner ? std::move(runner) : RunDialogModally) {}

Text FileDialog::OpenFile(const OpenFileRequest& request) const {
    QFileDialog dialog(QApplication::activeWindow());
    Prepare(dialog, request.title, request.filter, request.initialDirectory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    Text chosen =
        ChooseOnePath(dialog, request.initialFileName, request.defaultExtension, request.pathMustExist);
    // The creation question is asked only for a chosen path that does not yet exist; answering no
    // returns empty instead of the path.
    if (!chosen.empty() && request.promptToCreate && !QFileInfo::exists(PathToQString(chosen)) &&
        !Ask({}, FromQString(PathToQString(chosen)) + "\r\n该文件不存在。\r\n要创建该文件吗？", true)) {
        return {};
    }
    return chosen;
}

Text FileDialog::SaveFile(const SaveFileRequest& request) const {
    QFileDialog dialog(QApplication::activeWindow());
    Prepare(dialog, request.title, request.filter, request.initialDirectory);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's overwrite question is switched off unless the request asks for it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    return ChooseOnePath(dialog, request.initialFileName, request.defaultExtension, request.pathMustExist);
}

Text FileDialog::ChooseOnePath(QFileDialog& dialog, const Text& initialFileName, const Text& defaultExtension,
                               bool pathMustExist) const {
    dialog.setDefaultSuffix(StripDots(defaultExtension));
    if (!initialFileName.empty()) {
        dialog.selectFile(InitialName(initialFileName));
    }
    // A cancelled dialog, or one that returns no selection, gives an empty path.
    if (!m_runner(dialog) || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    Text chosen = WithDefaultExtension(PathFromQString(dialog.selectedFiles().front()), defaultExtension);
    // Only the folder holding the path must exist, and it is checked after the default extension
    // was added.
    if (pathMustExist && !ParentExists(chosen)) {
        return {};
    }
    return chosen;
}

Text FileDialog::OpenFiles(const OpenFilesRequest& request) const {
    QFileDialog dialog(QApplication::activeWindow());
    Prepare(dialog, request.title, request.filter, request.initialDirectory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (!m_runner(dialog)) {
        return {};
    }
    Text joined;
    // The absolute paths are joined with CRLF; no default extension is applied here.
    for (const QString& file : dialog.selectedFiles()) {
        if (!joined.empty()) {
            joined += "\r\n";
        }
        joined += PathFromQString(QFileInfo(file).absoluteFilePath());
    }
    return joined;
}

Text FileDialog::ChooseFolder(const Text& title) const {
    QFileDialog dialog(QApplication::activeWindow());
    if (!title.empty()) {
        dialog.setWindowTitle(ToQString(title));
    }
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!m_runner(dialog) || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return PathFromQString(dialog.selectedFiles().front());
}

FontRecord FileDialog::ChooseFont(const FontRequest& request) const {
    QFont initial(ToQString(request.faceName));
    if (request.pointSize > 0) {
        initial.setPointSize(request.pointSize);
    }
    initial.setBold(request.bold);
    initial.setItalic(request.italic);
    initial.setStrikeOut(request.strikeOut);
    initial.setUnderline(request.underline);
    QFontDialog dialog(initial, QApplication::activeWindow());
    if (!m_runner(dialog)) {
        return {};
    }
    const QFont chosen = dialog.currentFont();
    FontRecord record;
    // Only the exact Bold weight counts, so heavier weights such as Black are recorded as not
    // bold.
    record.bold = chosen.weight() == QFont::Bold;
    record.italic = chosen.italic();
    record.strikeOut = chosen.strikeOut();
    record.underline = chosen.underline();
    // A non-positive integer size falls back to the truncated fractional size; the clamp below
    // then keeps either value within 8..72.
    const int points = chosen.pointSize() > 0 ? chosen.pointSize() : static_cast<int>(chosen.pointSizeF());
    record.pointSize = std::clamp(points, kMinFontPoints, kMaxFontPoints);
    record.faceName = FromQString(chosen.family());
    return record;
}

bool FileDialog::Ask(const Text& title, const Text& text, bool yesNo) const {
    QMessageBox box(yesNo ? QMessageBox::Question : QMessageBox::Information,
                    ToQString(title.empty() ? Text("信息：") : title), ToQString(text),
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    QApplication::activeWindow());
    // The result is the runner's verdict, which with the default runner is true for Yes or Ok.
    return m_runner(box);
}

}  // namespace lanque
