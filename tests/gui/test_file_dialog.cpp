/*
 * Tests FileDialog, which runs every dialog it builds through a DialogScript runner instead of
 * showing it. Each scripted answer can inspect the dialog, fill it in and say whether it was
 * accepted, and a dialog without an answer counts as cancelled. The pure helpers NameFilters and
 * WithDefaultExtension are tested directly, and the dialog tests compare against them.
 */
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "dialogs/file_dialog.h"
#include "dialogs/qt_text.h"
#include "gui_test_support.h"
#include "support/test_support.h"

namespace lanque {
namespace {

using test::ChooseFiles;
using test::DialogScript;

// Descriptions and patterns alternate, separated by '|'.
const Text kFilter = "文本文档(*.txt)|*.txt|配置文件(*.ini)|*.ini";

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureApplication(); }
    QString Folder() const { return PathToQString(m_dir.str()); }
    QString InFolder(const char* name) const { return Folder() + QChar('/') + QString::fromUtf8(name); }
    Text InFolderText(const char* name) const { return m_dir.str() + "/" + name; }

    test::TempDir m_dir;
    DialogScript m_script;
};

TEST_F(FileDialogTest, FilterTextGivesOnePairPerEntryTextDocumentsFirst) {
    const QStringList filters = NameFilters(kFilter);
    ASSERT_EQ(filters.size(), 2);
    // Each description/pattern pair becomes "description (patterns)". The description is kept
    // whole, including its own parentheses.
    EXPECT_EQ(filters[0], ToQString("文本文档(*.txt) (*.txt)"));
    EXPECT_EQ(filters[1], ToQString("配置文件(*.ini) (*.ini)"));
    // Patterns separated by ';' are joined with spaces inside the parentheses.
    EXPECT_EQ(NameFilters("Pictures|*.png;*.jpg"), QStringList{"Pictures (*.png *.jpg)"});
    EXPECT_TRUE(NameFilters("").isEmpty());
}

TEST_F(FileDialogTest, DefaultExtensionEndsUpAfterExactlyOneDot) {
    // The extension may be given with or without its dot. A name ending in one or more dots gets
    // exactly one. An existing matching extension is kept, while a different one is left alone and
    // not replaced. An empty extension leaves the path as it is.
    const struct {
        Text path;
        Text extension;
        Text expected;
    } cases[] = {
        {"/t/list", ".txt", "/t/list.txt"},
        {"/t/list", "txt", "/t/list.txt"},
        {"/t/list.", ".txt", "/t/list.txt"},
        {"/t/list..txt", ".txt", "/t/list.txt"},
        {"/t/list.txt", ".txt", "/t/list.txt"},
        {"/t/list.ini", ".txt", "/t/list.ini"},
        {"/t/list", "", "/t/list"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithDefaultExtension(c.path, c.extension), c.expected) << c.path << " " << c.extension;
    }
}

TEST_F(FileDialogTest, OpenFileShowsTheRequestAndReturnsTheChosenPath) {
    ASSERT_TRUE(test::WriteFileBytes(m_dir.path() / "keywords.txt", "a\r\n"));
    QStringList shownFilters;
    QString shownDirectory;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    m_script.Add([&](QDialog& dialog) {
        auto& fileDialog = static_cast<QFileDialog&>(dialog);
        shownFilters = fileDialog.nameFilters();
        shownDirectory = fileDialog.directory().absolutePath();
        mode = fileDialog.fileMode();
        // The dialog's state is recorded before the answer fills it in, so the checks below see
        // what the caller requested.
        return ChooseFiles(Folder(), {"keywords.txt"})(dialog);
    });
    FileDialog dialogs(m_script.Runner());
    const Text chosen = dialogs.OpenFile({.filter = kFilter,
                                          .initialDirectory = m_dir.str(),
                                          .fileMustExist = true,
                                          .keepCurrentDirectory = false});
    EXPECT_EQ(chosen, InFolderText("keywords.txt"));
    EXPECT_EQ(shownFilters, NameFilters(kFilter));
    EXPECT_EQ(shownDirectory, Folder());
    // fileMustExist makes the dialog accept only existing files.
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
}

TEST_F(FileDialogTest, CancelledDialogsGiveEmptyTextAndTheDefaultFont) {
    FileDialog dialogs(m_script.Runner());  // no answers: every dialog is cancelled
    EXPECT_EQ(dialogs.OpenFile({.filter = kFilter}), "");
    EXPECT_EQ(dialogs.SaveFile({.defaultExtension = ".txt"}), "");
    EXPECT_EQ(dialogs.OpenFiles({}), "");
    EXPECT_EQ(dialogs.ChooseFolder("请选择路径"), "");
    const FontRecord font = dialogs.ChooseFont({.faceName = "Noto Sans", .pointSize = 20, .bold = true});
    // A cancelled font dialog gives this fixed default, not the font it was asked to start from.
    EXPECT_EQ(font.faceName, "宋体");
    EXPECT_EQ(font.pointSize, 9);
    EXPECT_EQ(font.angle, 0);
    EXPECT_FALSE(font.bold || font.italic || font.strikeOut || font.underline);
    // All five calls showed a dialog, even though none of them was answered.
    EXPECT_EQ(m_script.Shown(), 5);
}

TEST_F(FileDialogTest, SaveFileAppendsTheExtensionAndAsksBeforeOverwritingWhenTold) {
    bool confirms = false;
    m_script.Add([&](QDialog& dialog) {
        confirms = !static_cast<QFileDialog&>(dialog).testOption(QFileDialog::DontConfirmOverwrite);
        return ChooseFiles(Folder(), {"export"})(dialog);
    });
    m_script.Add([&](QDialog& dialog) {
        confirms = !static_cast<QFileDialog&>(dialog).testOption(QFileDialog::DontConfirmOverwrite);
        // The name already ends in a dot, so only "txt" is added, giving export.txt again.
        return ChooseFiles(Folder(), {"export."})(dialog);
    });
    FileDialog dialogs(m_script.Runner());
    EXPECT_EQ(dialogs.SaveFile({.filter = kFilter,
                                .initialDirectory = m_dir.str(),
                                .defaultExtension = ".txt",
                                .confirmOverwrite = true}),
              InFolderText("export.txt"));
    EXPECT_TRUE(confirms);
    EXPECT_EQ(dialogs.SaveFile({.initialDirectory = m_dir.str(), .defaultExtension = ".txt"}),
              InFolderText("export.txt"));
    // Without confirmOverwrite the dialog is told not to ask before overwriting.
    EXPECT_FALSE(confirms);
}

TEST_F(FileDialogTest, LongPathComesBackWhole) {
    // A path of 254 bytes: the folder, "/", and a name filling the rest.
    const std::size_t nameLength = 254 - m_dir.str().size() - 1;
    ASSERT_LT(nameLength, 250u);
    // The name already includes ".txt", so nothing is appended and the path stays at 254 bytes.
    const std::string name = std::string(nameLength - 4, 'n') + ".txt";
    m_script.Add(ChooseFiles(Folder(), {QString::fromStdString(name)}));
    FileDialog dialogs(m_script.Runner());
    const Text chosen = dialogs.SaveFile({.initialDirectory = m_dir.str()});
    EXPECT_EQ(chosen.size(), 254u);
    EXPECT_EQ(chosen, m_dir.str() + "/" + name);
}

TEST_F(FileDialogTest, OpenFilesJoinsFullPathsWithLineBreaksAndNothingAfterTheLast) {
    for (const char* name : {"a.txt", "b.txt"}) {
        ASSERT_TRUE(test::WriteFileBytes(m_dir.path() / name, "x"));
    }
    m_script.Add(ChooseFiles(Folder(), {"a.txt"}));
    m_script.Add(ChooseFiles(Folder(), {"a.txt", "b.txt"}));
    FileDialog dialogs(m_script.Runner());
    EXPECT_EQ(dialogs.OpenFiles({.initialDirectory = m_dir.str()}), InFolderText("a.txt"));
    // Paths are joined by CRLF with nothing after the last one; a single choice has no separator
    // at all.
    EXPECT_EQ(dialogs.OpenFiles({.initialDirectory = m_dir.str()}),
              InFolderText("a.txt") + "\r\n" + InFolderText("b.txt"));
}

TEST_F(FileDialogTest, ChosenFontComesBackAsItsRecordWithTheSizeKeptInRange) {
    m_script.Add([](QDialog& dialog) {
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPointSize(96);
        font.setBold(true);
        font.setUnderline(true);
        static_cast<QFontDialog&>(dialog).setCurrentFont(font);
        return true;
    });
    FileDialog dialogs(m_script.Runner());
    const FontRecord font = dialogs.ChooseFont({.faceName = "Noto Sans CJK SC", .pointSize = 12});
    EXPECT_TRUE(font.bold);
    EXPECT_TRUE(font.underline);
    EXPECT_FALSE(font.italic);
    // The chosen 96 points comes back as 72, so the size is capped there.
    EXPECT_EQ(font.pointSize, 72);
    EXPECT_FALSE(font.faceName.empty());
}

TEST_F(FileDialogTest, QuestionBoxIsTitledAndAnsweredYesOrNo) {
    QString title;
    QMessageBox::StandardButtons buttons;
    m_script.Add([&](QDialog& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        title = box.windowTitle();
        buttons = box.standardButtons();
        // Shown modally for real; the Yes button is pressed once the dialog's own loop runs.
        QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Yes)->click(); });
        // The dialog runs modally for real. The Yes click ends its loop as accepted, so the runner
        // returns true.
        return RunDialogModally(dialog);
    });
    FileDialog dialogs(m_script.Runner());
    EXPECT_TRUE(dialogs.Ask({}, "确定要清空链接表中所有记录？", true));
    EXPECT_EQ(title, ToQString("信息："));
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
    // The second question has no answer left, so it is cancelled, and that counts as No.
    EXPECT_FALSE(dialogs.Ask({}, "确定要删除库中所有文件？", true));  // no answer: No
}

}  // namespace
}  // namespace lanque
