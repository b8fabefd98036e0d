/*
 * Ties Qt widgets to named controls on a ControlBoard in both directions. Each Bind call records a
 * Bound entry for the name, shows the board's current state and connects the widget's signal to
 * the board. The board subscription reports changes back as a name and a field. Changes on the
 * binding's own thread are shown at once. Those from other threads go into a set under a mutex and
 * are shown together by a single-shot timer. m_showing and shownText stop widget updates made by
 * the binding from echoing back to the board.
 */
#include "gui/control_binding.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QThread>

#include "dialogs/qt_text.h"

namespace lanque {

namespace {

void ScrollToEnd(QPlainTextEdit* edit) {
    QScrollBar* bar = edit->verticalScrollBar();
    bar->setValue(bar->maximum());
}

}  // namespace

ControlBinding::ControlBinding(ControlBoard& board, QObject* parent) : QObject(parent), m_board(board) {
    // Single-shot, so the gathering window begins at the first queued start and ends with one
    // ShowGathered call.
    m_gatherTimer.setSingleShot(true);
    m_gatherTimer.setInterval(kGatherMs);
    connect(&m_gatherTimer, &QTimer::timeout, this, &ControlBinding::ShowGathered);
    m_subscription =
        m_board.Subscribe([this](const Text& name, ControlField field) { OnBoardChange(name, field); });
}

ControlBinding::~ControlBinding() {
    m_board.Unsubscribe(m_subscription);
}

ControlBinding::Bound& ControlBinding::Add(const Text& name, QWidget* widget) {
    // Binding a name again reuses its entry: the widget pointer is replaced, while the other
    // pointers and shownText set earlier stay.
    Bound& bound = m_bound[name];
    bound.widget = widget;
    widget->setEnabled(m_board.IsEnabled(name));
    return bound;
}

void ControlBinding::BindEditBox(const Text& name, QLineEdit* edit) {
    Bound& bound = Add(name, edit);
    bound.line = edit;
    ShowText(bound, m_board.GetText(name));
    connect(edit, &QLineEdit::textChanged, this, [this, name](const QString& text) {
        // Text set by ShowText would otherwise be written straight back to the board as a user
        // edit.
        if (!m_showing) {
            TakeUserText(name, FromQString(text));
        }
    });
}

void ControlBinding::BindEditBox(const Text& name, QPlainTextEdit* edit) {
    Bound& bound = Add(name, edit);
    bound.lines = edit;
    ShowText(bound, m_board.GetText(name));
    connect(edit, &QPlainTextEdit::textChanged, this, [this, name, edit] {
        if (!m_showing) {
            TakeUserText(name, FromQStringLines(edit->toPlainText()));
        }
    });
}

void ControlBinding::BindCheckBox(const Text& name, BoardCheckBox* box) {
    BindButton(name, box);
    // The initial state is set here. After that, only a Checked change from the board moves it,
    // because BoardCheckBox ignores its own toggling.
    box->setChecked(m_board.IsChecked(name));
}

void ControlBinding::BindButton(const Text& name, QAbstractButton* button) {
    Bound& bound = Add(name, button);
    bound.button = button;
    button->setText(ToQString(m_board.Caption(name)));
    connect(button, &QAbstractButton::clicked, this, [this, name] { m_board.Click(name); });
}

void ControlBinding::BindCaption(const Text& name, QWidget* widget,
                                 std::function<void(const Text& caption)> show) {
    Bound& bound = Add(name, widget);
    bound.showCaption = std::move(show);
    bound.showCaption(m_board.Caption(name));
}

void ControlBinding::TakeUserText(const Text& name, const Text& text) {
    auto found = m_bound.find(name);
    if (found != m_bound.end()) {
        // Recording the text first means that if the board reports this change back, ShowText
        // finds it equal and leaves the box and its cursor alone.
        found->second.shownText = text;
    }
    m_board.SetText(name, text);
}

void ControlBinding::OnBoardChange(const Text& name, ControlField field) {
    // thread() is the thread this object lives in, normally the GUI thread. Only there may the
    // widgets be touched directly.
    if (QThread::currentThread() == thread()) {
        Show(name, field);
        return;
    }
    {
        std::lock_guard lock(m_gatheredMutex);
        // The set merges repeats. A name and field changed many times within the window is shown
        // once, with the board's value at show time.
        m_gathered.emplace(name, field);
    }
    if (!m_showQueued.exchange(true)) {
        // Only the first change after a show queues a start. The queued call runs start on the
        // timer's own thread, as QTimer requires.
        QMetaObject::invokeMethod(&m_gatherTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    }
}

void ControlBinding::ShowGathered() {
    // The flag is cleared before the swap, so a change that arrives meanwhile queues another show
    // and is not lost. An extra show with an empty set does nothing.
    m_showQueued = false;
    std::set<std::pair<Text, ControlField>> gathered;
    {
        std::lock_guard lock(m_gatheredMutex);
        // The swap happens under the lock, and Show then runs without holding it, so workers are
        // not blocked during widget updates.
        gathered.swap(m_gathered);
    }
    for (const auto& [name, field] : gathered) {
        Show(name, field);
    }
}

void ControlBinding::Show(const Text& name, ControlField field) {
    auto found = m_bound.find(name);
    if (found == m_bound.end()) {
        return;
    }
    Bound& bound = found->second;
    m_showing = true;
    switch (field) {
        case ControlField::Text:
            ShowText(bound, m_board.GetText(name));
            break;
        case ControlField::Checked:
            if (bound.button) {
                bound.button->setChecked(m_board.IsChecked(name));
            }
            break;
        case ControlField::Caption:
            if (bound.showCaption) {
                bound.showCaption(m_board.Caption(name));
            } else if (bound.button) {
                bound.button->setText(ToQString(m_board.Caption(name)));
            }
            break;
        case ControlField::Enabled:
            // widget is never null here, because Add set it for every bound name.
            bound.widget->setEnabled(m_board.IsEnabled(name));
            break;
        case ControlField::Items:
        case ControlField::Selection:
        case ControlField::Date:
            break;  // the window has no combo or date boxes
    }
    m_showing = false;
}

void ControlBinding::ShowText(Bound& bound, const Text& text) {
    if (text == bound.shownText) {
        return;
    }
    const bool wasShowing = m_showing;
    m_showing = true;
    if (bound.line) {
        bound.line->setText(ToQString(text));
    } else if (bound.lines) {
        const Text& shown = bound.shownText;
        // Only the tail is appended when the old text is a non-empty prefix of the new one.
        // Example: "a\r\nb" grown to "a\r\nb\r\nc" inserts "\r\nc". Old text ending in '\r' is
        // excluded, because the tail would then start with "\n" split from its CRLF pair.
        const bool grew = !shown.empty() && text.size() > shown.size() && shown.back() != '\r' &&
                          text.compare(0, shown.size(), shown) == 0;
        if (grew) {
            QTextCursor end(bound.lines->document());
            end.movePosition(QTextCursor::End);
            end.insertText(ToQStringLines(text.substr(shown.size())));
        } else {
            bound.lines->setPlainText(ToQStringLines(text));
        }
        // An editable box whose text was replaced outright keeps the position setPlainText leaves
        // it at. A read-only box, such as a log, always follows the end.
        if (grew || bound.lines->isReadOnly()) {
            ScrollToEnd(bound.lines);
        }
    }
    bound.shownText = text;
    // The earlier value is restored, not false, because Show calls this with m_showing already set
    // and the Bind calls do not.
    m_showing = wasShowing;
}

}  // namespace lanque
