#pragma once

#include <QCheckBox>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include "controls/control_board.h"
#include "text/text.h"

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace lanque {

// A check box whose state only the control board changes: a click asks the board (ControlBoard::Click),
// which toggles it and runs its handler, and the binding shows the result.
class BoardCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {}
};

// Keeps the window's widgets and the control board in step. A user's edit or click reaches the board at
// once, on the GUI thread; a change made on the board by any other thread reaches the widget on the GUI
// thread, changes that arrive close together shown in one update. A multi-line box whose text only grew
// gets just the new tail and scrolls to its end, so a log that many workers write stays cheap.
class ControlBinding : public QObject {
    Q_OBJECT
public:
    // How long changes from other threads gather before the widgets show them.
    static constexpr int kGatherMs = 20;

    explicit ControlBinding(ControlBoard& board, QObject* parent = nullptr);
    ~ControlBinding() override;

    void BindEditBox(const Text& name, QLineEdit* edit);
    void BindEditBox(const Text& name, QPlainTextEdit* edit);
    void BindCheckBox(const Text& name, BoardCheckBox* box);
    void BindButton(const Text& name, QAbstractButton* button);
    // A control whose caption is shown some other way (label, window title, group box, browser).
    void BindCaption(const Text& name, QWidget* widget, std::function<void(const Text& caption)> show);

private:
    struct Bound {
        QWidget* widget = nullptr;
        QLineEdit* line = nullptr;
        QPlainTextEdit* lines = nullptr;
        QAbstractButton* button = nullptr;
        std::function<void(const Text&)> showCaption;
        Text shownText;  // the board text the edit box shows
    };

    Bound& Add(const Text& name, QWidget* widget);
    void OnBoardChange(const Text& name, ControlField field);
    void ShowGathered();
    void Show(const Text& name, ControlField field);
    void ShowText(Bound& bound, const Text& text);
    void TakeUserText(const Text& name, const Text& text);

    ControlBoard& m_board;
    std::unordered_map<Text, Bound> m_bound;
    bool m_showing = false;  // widget changes made by the binding itself are not the user's edits

    std::mutex m_gatheredMutex;
    std::set<std::pair<Text, ControlField>> m_gathered;
    std::atomic<bool> m_showQueued{false};
    QTimer m_gatherTimer;

    int m_subscription = 0;
};

}  // namespace lanque
