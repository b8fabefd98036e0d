/*
 * Tests QtDesktop::ShowFolderSelected against a fake org.freedesktop.FileManager1 on a private
 * session bus. SetUp starts dbus-daemon and reads the address it prints. It then exports that
 * address as DBUS_SESSION_BUS_ADDRESS, so the desktop code connects to this bus. Finally it
 * registers FileManager on a thread of its own, so it can answer while the main thread waits for
 * the result. TearDown takes the manager off the bus, moves it back to the main thread and stops
 * the thread, in that order, before killing the daemon.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include "dialogs/qt_text.h"
#include "gui/qt_desktop.h"
#include "gui_test_support.h"
#include "support/test_support.h"

// A file manager on the session bus: records what it is asked to show.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Only the manager thread touches this list; the test reads it through a blocking queued call.
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        shown << uris;
    }
};

namespace lanque {
namespace {

// A private session bus (dbus-daemon) with a file manager answering on it from a thread of its own.
class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApplication();
        // --print-address makes the daemon write its bus address as the first line of its output,
        // and --nofork keeps it running as this child process.
        m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(m_bus.waitForStarted()) << "dbus-daemon (scripts/install-deps) did not start";
        ASSERT_TRUE(m_bus.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        // This must be set before QtDesktop opens its session bus connection.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        m_thread.start();
        // The slots and the registration lambda run on m_thread. The blocking connection means
        // registered is already set when the assertion reads it.
        m_manager.moveToThread(&m_thread);
        bool registered = false;
        QMetaObject::invokeMethod(
            &m_manager,
            [&] {
                QDBusConnection bus = QDBusConnection::connectToBus(m_address, "file-manager");
                registered = bus.registerService("org.freedesktop.FileManager1") &&
                             bus.registerObject("/org/freedesktop/FileManager1", &m_manager,
                                                QDBusConnection::ExportAllSlots);
            },
            Qt::BlockingQueuedConnection);
        ASSERT_TRUE(registered);
    }
    void TearDown() override {
        QMetaObject::invokeMethod(
            &m_manager,
            [this] {
                QDBusConnection::disconnectFromBus("file-manager");
                // The manager goes back to the main thread before its thread stops, since the
                // fixture destroys it there.
                m_manager.moveToThread(qApp->thread());
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        // The daemon does not exit by itself, so it is killed and reaped.
        m_bus.kill();
        m_bus.waitForFinished();
    }

    QProcess m_bus;
    QString m_address;
    QThread m_thread;
    FileManager m_manager;
};

TEST_F(FileManagerTest, FolderIsShownSelectedByTheFileManager) {
    test::TempDir dir;
    const std::filesystem::path folder = dir.path() / "数据库文件";
    std::filesystem::create_directory(folder);
    QtDesktop desktop;
    desktop.ShowFolderSelected(folder.string());
    // WaitFor keeps processing events while polling, since the call travels over the bus
    // asynchronously.
    EXPECT_TRUE(test::WaitFor([&] {
        QStringList shown;
        QMetaObject::invokeMethod(
            &m_manager, [&] { shown = m_manager.shown; }, Qt::BlockingQueuedConnection);
        // The file manager must receive exactly one URI, the file URL of the folder, with its
        // non-ASCII name preserved.
        return shown == QStringList{QUrl::fromLocalFile(PathToQString(folder.string())).toString()};
    }));
}

}  // namespace
}  // namespace lanque

#include "test_file_manager.moc"
