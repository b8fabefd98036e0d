#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "concurrency/listeners.h"
#include "controls/window_design.h"
#include "text/date_time.h"
#include "text/text.h"

namespace lanque {

enum class ControlField { Text, Checked, Caption, Enabled, Items, Selection, Date };

// One entry of a combo box's list: its text and its integer value.
struct ComboItem {
    Text text;
    int value = 0;
    bool operator==(const ComboItem&) const = default;
};

// Told the name and field of a control that changed; it reads the new value from the board.
using ControlListener = std::function<void(const Text& name, ControlField field)>;

// The live state of every control of the window, by name: the text of an edit box (or the edit text
// of a combo box), the check state, the caption of a button, label or check box, whether it is
// enabled, a combo box's items and selection and a date box's date and time. Any thread may read and
// write it. Edit boxes and combo boxes start with their default text as text, date boxes with it as
// their date, every other control with it as its caption.
//
// Listeners run on the thread that made the change, after the change and outside the board's own
// lock; they must not wait for the GUI thread (the window forwards them with queued delivery).
// Once Unsubscribe has returned, that listener is never called again.
class ControlBoard {
public:
    explicit ControlBoard(const WindowDesign& design);
    ControlBoard(const ControlBoard&) = delete;
    ControlBoard& operator=(const ControlBoard&) = delete;

    bool Has(const Text& name) const;
    std::vector<Text> Names() const;

    // Reads give the empty value for a name the window does not have; writes to it return false.
    Text GetText(const Text& name) const;
    std::size_t TextLength(const Text& name) const;
    bool SetText(const Text& name, const Text& text);
    // Adds to the end of the text as one step.
    bool AppendText(const Text& name, const Text& text);
    bool IsChecked(const Text& name) const;
    bool SetChecked(const Text& name, bool checked);
    Text Caption(const Text& name) const;
    bool SetCaption(const Text& name, const Text& caption);
    bool IsEnabled(const Text& name) const;
    bool SetEnabled(const Text& name, bool enabled);
    // A combo box's items; setting them clears the selection.
    std::vector<ComboItem> Items(const Text& name) const;
    bool SetItems(const Text& name, std::vector<ComboItem> items);
    // The index of the selected item, -1 for none; an index outside the items selects none.
    int Selection(const Text& name) const;
    bool SetSelection(const Text& name, int index);
    DateTime GetDate(const Text& name) const;
    bool SetDate(const Text& name, const DateTime& date);

    int Subscribe(ControlListener listener);
    void Unsubscribe(int id);

    // The command a click on the control runs (a button's, or a check box's click event). A later
    // handler replaces an earlier one; an empty one removes it.
    void SetClickHandler(const Text& name, std::function<void()> handler);
    // A click as the user makes it: nothing for a control that is missing or disabled; a check box
    // first changes its checked state; then the control's handler runs on the calling thread.
    // False when nothing ran.
    bool Click(const Text& name);

private:
    struct State {
        Text text;
        bool checked = false;
        Text caption;
        bool enabled = true;
        std::vector<ComboItem> items;
        int selection = -1;
        DateTime date;
    };

    // Applies change to the named state under the lock; notifies when it reports a change.
    bool Change(const Text& name, ControlField field, const std::function<bool(State&)>& change);
    void Notify(const Text& name, ControlField field);

    mutable std::mutex m_mutex;
    std::unordered_map<Text, State> m_states;
    std::vector<Text> m_names;

    std::unordered_map<Text, ControlKind> m_kinds;
    std::unordered_map<Text, std::function<void()>> m_clickHandlers;

    Listeners<ControlListener> m_listeners;
};

}  // namespace lanque
