/*
 * Helpers for window tests: a single offscreen QApplication, endpoints that point every service at
 * a closed loopback port, an event-processing wait, the text a widget shows, and a DialogScript
 * whose runner hands each dialog to the next scripted answer.
 */
#include "gui_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace lanque::test {

void EnsureApplication() {
    // The arguments are static because QApplication keeps references to argc and argv for as long
    // as it lives.
    static int argc = 1;
    static char name[] = "lanque-test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        // The platform must be set before the application object is built, since the platform
        // plugin is chosen at construction.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The application is never deleted; it serves every later test in the process.
        new QApplication(argc, argv);
    }
}

Endpoints UnreachableEndpoints() {
    Endpoints endpoints = Endpoints::Defaults();
    const Text closed = "http://127.0.0.1:9";
    endpoints.rewrite = closed;
    endpoints.translate = closed;
    endpoints.search = closed;
    endpoints.article = closed;
    // The proxy endpoint is host:port without a scheme, unlike the URL endpoints.
    endpoints.proxy = "127.0.0.1:9";
    endpoints.notice = closed + "/notice";
    endpoints.site = closed + "/";
    endpoints.homePage = closed + "/home";
    endpoints.apiDocs = closed + "/api";
    return endpoints;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

QString ShownText(const QWidget* widget) {
    if (auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return line->text();
    }
    if (auto* lines = qobject_cast<const QPlainTextEdit*>(widget)) {
        return lines->toPlainText();
    }
    // Check boxes are QAbstractButtons, so their caption comes back through this branch.
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    return {};
}

DialogRunner DialogScript::Runner() {
    return [this](QDialog& dialog) {
        // m_shown counts every dialog, answered or not, so an answer's index is the order in which
        // dialogs appeared. Once the answers run out, each dialog returns false, which means
        // cancelled.
        const int index = m_shown++;
        return index < static_cast<int>(m_answers.size()) && m_answers[index](dialog);
    };
}

DialogScript::Answer ChooseFiles(const QString& directory, const QStringList& names) {
    return [directory, names](QDialog& dialog) {
        auto* fileDialog = qobject_cast<QFileDialog*>(&dialog);
        if (fileDialog == nullptr) {
            return false;
        }
        fileDialog->setDirectory(directory);
        // A single name is typed as is. Several are each quoted and joined by spaces, the way the
        // file dialog's name box accepts a multiple selection.
        if (names.size() == 1) {
            fileDialog->selectFile(names.front());
            return true;
        }
        QStringList quoted;
        for (const QString& name : names) {
            quoted << QChar('"') + name + QChar('"');
        }
        fileDialog->selectFile(quoted.join(QChar(' ')));
        return true;
    };
}

}  // namespace lanque::test
