#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "app/app_context.h"
#include "dialogs/file_dialog.h"
#include "http/endpoints.h"

class QWidget;

namespace lanque::test {

// The QApplication every window test runs in (offscreen), made on first use.
void EnsureApplication();
// Endpoints whose every service is a closed loopback port, so nothing waits for a network.
Endpoints UnreachableEndpoints();
// Processes window events until the condition holds; false when it still does not after the time.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000);
// The text a widget shows: an edit box's text, a button's, label's or check box's caption.
QString ShownText(const QWidget* widget);

// Answers dialogs as a user would: each answer takes the dialog, may fill it in, and says whether it
// was confirmed. Dialogs with no answer left are cancelled. Keeps the dialogs' settings for checks.
class DialogScript {
public:
    using Answer = std::function<bool(QDialog& dialog)>;
    void Add(Answer answer) { m_answers.push_back(std::move(answer)); }
    DialogRunner Runner();
    int Shown() const { return m_shown; }

private:
    std::vector<Answer> m_answers;
    int m_shown = 0;
};

// An answer that chooses these files of one folder in a file dialog, as typed into its name box.
DialogScript::Answer ChooseFiles(const QString& directory, const QStringList& names);

}  // namespace lanque::test
