/*
 * Checks QtDesktop against Qt's desktop services, dialogs and clipboard without opening anything
 * outside the test process. QtDesktopTest routes http and file addresses to an OpenedUrls object,
 * and a dialog script answers each dialog in the order it appears.
 */
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "dialogs/qt_text.h"
#include "gui/qt_desktop.h"
#include "gui_test_support.h"
#include "support/test_support.h"

// Takes the addresses the desktop hands to the default browser or file manager.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Addresses received, in order; the class declares Q_OBJECT inside this .cpp file, so the moc
    // output is included at the end of the file.
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

namespace lanque {
namespace {

class QtDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApplication();
        for (const char* scheme : {"http", "file"}) {
            // setUrlHandler calls the slot named Open on m_opened for every address with these
            // schemes.
            QDesktopServices::setUrlHandler(scheme, &m_opened, "Open");
        }
    }
    void TearDown() override {
        // Unset so that no handler is left pointing at this fixture's object after it is
        // destroyed.
        for (const char* scheme : {"http", "file"}) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    OpenedUrls m_opened;
    test::DialogScript m_dialogs;
};

TEST_F(QtDesktopTest, AddressesOpenInTheDefaultBrowser) {
    QtDesktop desktop;
    desktop.OpenAddress("http://127.0.0.1:18606/api");
    ASSERT_EQ(m_opened.urls.size(), 1);
    EXPECT_EQ(m_opened.urls[0], QUrl("http://127.0.0.1:18606/api"));
}

TEST_F(QtDesktopTest, WithoutAFileManagerTheParentFolderOpens) {
    // With no session bus address there is no file manager to ask, so the parent folder is opened
    // instead.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    test::TempDir dir;
    const std::filesystem::path folder = dir.path() / "数据库文件";
    std::filesystem::create_directory(folder);
    QtDesktop desktop;
    desktop.ShowFolderSelected(folder.string());
    ASSERT_EQ(m_opened.urls.size(), 1);
    EXPECT_EQ(m_opened.urls[0], QUrl::fromLocalFile(PathToQString(dir.str())));
}

TEST_F(QtDesktopTest, FolderBrowserIsTitledAndQuestionsAskedFromWorkersRunOnTheGuiThread) {
    QString title;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QThread* shownOn = nullptr;
    // The first scripted dialog is cancelled, so ChooseFolder returns empty; the second is
    // accepted, so AskYesNo returns true.
    m_dialogs.Add([&](QDialog& dialog) {
        title = dialog.windowTitle();
        mode = static_cast<QFileDialog&>(dialog).fileMode();
        return false;
    });
    m_dialogs.Add([&](QDialog& dialog) {
        shownOn = QThread::currentThread();
        title = dialog.windowTitle();
        return true;
    });
    QtDesktop desktop(m_dialogs.Runner());
    EXPECT_EQ(desktop.ChooseFolder(""), "");
    EXPECT_EQ(title, ToQString("请选择路径"));
    EXPECT_EQ(mode, QFileDialog::Directory);

    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = desktop.AskYesNo("信息：", "确定要删除库中所有文件？") ? 1 : 0; });
    EXPECT_TRUE(test::WaitFor([&] { return answer != -1; }));
    worker.join();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(shownOn, qApp->thread());
    EXPECT_EQ(title, ToQString("信息："));
}

TEST_F(QtDesktopTest, ClipboardTextComesAsGbkWithWindowsLineBreaks) {
    // A bare \n and an existing \r\n both come back as a single \r\n.
    QGuiApplication::clipboard()->setText(QString::fromUtf8(u8"关键词一\n关键词二\r\n三"));
    QtDesktop desktop;
    EXPECT_EQ(desktop.ClipboardText(), Text("关键词一\r\n关键词二\r\n三"));
}

}  // namespace
}  // namespace lanque

#include "test_qt_desktop.moc"
