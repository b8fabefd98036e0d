/*
 * Puts the Desktop interface on Qt. Each method wraps its dialog, clipboard, browser or
 * file-manager call in OnGuiThread, which runs it directly on the GUI thread, and from any other
 * thread posts it to the application object and blocks until it has run. Dialogs go through the
 * FileDialog built from the given runner. Showing a folder tries the freedesktop FileManager1
 * D-Bus service and falls back to opening the parent folder.
 */
#include "gui/qt_desktop.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <QUrl>
#include <functional>
#include <utility>

#include "dialogs/qt_text.h"

namespace lanque {

namespace {

constexpr int kFileManagerTimeoutMs = 3000;

// Runs the call on the GUI thread and waits for its result; directly when already there.
template <typename Result>
Result OnGuiThread(std::function<Result()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        // With no application object there is no GUI thread, so the call is skipped and a default
        // value, empty text or false, comes back.
        return Result();
    }
    if (QThread::currentThread() == app->thread()) {
        // On the GUI thread a blocking queued call would wait on its own thread forever, so the
        // call runs directly.
        return call();
    }
    Result result{};
    // The blocking connection holds this thread until the GUI thread has run the lambda, which is
    // why result and call can be captured by reference.
    QMetaObject::invokeMethod(
        app, [&] { result = call(); }, Qt::BlockingQueuedConnection);
    return result;
}

void OnGuiThread(std::function<void()> call) {
    OnGuiThread<bool>([&] {
        call();
        return true;
    });
}

bool AskFileManager(const QString& folder) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    request << QStringList{QUrl::fromLocalFile(folder).toString()} << QString();
    // The call waits up to 3 seconds; a time-out or an error reply counts as failure.
    const QDBusMessage reply = bus.call(request, QDBus::Block, kFileManagerTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

QtDesktop::QtDesktop(DialogRunner runner) : m_dialogs(std::move(runner)) {}

Text QtDesktop::OpenFile(const OpenFileRequest& request) {
    return OnGuiThread<Text>([&] { return m_dialogs.OpenFile(request); });
}

Text QtDesktop::SaveFile(const SaveFileRequest& request) {
    return OnGuiThread<Text>([&] { return m_dialogs.SaveFile(request); });
}

Text QtDesktop::OpenFiles(const OpenFilesRequest& request) {
    return OnGuiThread<Text>([&] { return m_dialogs.OpenFiles(request); });
}

Text QtDesktop::ChooseFolder(const Text& title) {
    return OnGuiThread<Text>(
        [&] { return m_dialogs.ChooseFolder(title.empty() ? Text("请选择路径") : title); });
}

void QtDesktop::ShowMessage(const Text& text) {
    OnGuiThread([&] { m_dialogs.Ask({}, text, false); });
}

bool QtDesktop::AskYesNo(const Text& title, const Text& text) {
    return OnGuiThread<bool>([&] { return m_dialogs.Ask(title, text, true); });
}

Text QtDesktop::ClipboardText() {
    return OnGuiThread<Text>([] { return FromQStringLines(QGuiApplication::clipboard()->text()); });
}

void QtDesktop::OpenAddress(const Text& address) {
    OnGuiThread([&] { QDesktopServices::openUrl(QUrl(ToQString(address))); });
}

void QtDesktop::ShowFolderSelected(const Text& folder) {
    OnGuiThread([&] {
        const QString path = QFileInfo(PathToQString(folder)).absoluteFilePath();
        if (!AskFileManager(path)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        }
    });
}

}  // namespace lanque
