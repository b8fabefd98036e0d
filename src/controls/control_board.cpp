/*
 * Keeps each control's state in one map guarded by a single mutex, filled once from the window
 * design in the order the design lists its controls. Reads look the name up under the lock and
 * fall back to an empty or default value when it is absent. Every write goes through Change, which
 * applies a lambda to the state under the lock and, only when the lambda reports a difference,
 * notifies listeners after releasing it. Click gathers the control's kind and handler under the
 * lock, then toggles a check box and runs the handler outside it.
 */
#include "controls/control_board.h"

namespace lanque {

ControlBoard::ControlBoard(const WindowDesign& design) {
    for (const ControlDesign& control : design.Controls()) {
        State state;
        if (control.kind == ControlKind::EditBox || control.kind == ControlKind::ComboBox) {
            state.text = control.defaultText;
        } else if (control.kind == ControlKind::DateBox) {
            // A default text that does not parse as a date gives the time at which the board was
            // built.
            state.date = ParseDateTime(control.defaultText).value_or(DateTime::Now());
        } else {
            state.caption = control.defaultText;
        }
        // A repeated name keeps the first control's state and kind and skips the later one, so
        // m_names holds each name once, in order of first appearance.
        if (m_states.emplace(control.name, std::move(state)).second) {
            m_names.push_back(control.name);
            m_kinds.emplace(control.name, control.kind);
        }
    }
}

bool ControlBoard::Has(const Text& name) const {
    std::lock_guard lock(m_mutex);
    return m_states.count(name) != 0;
}

std::vector<Text> ControlBoard::Names() const {
    std::lock_guard lock(m_mutex);
    return m_names;
}

Text ControlBoard::GetText(const Text& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_states.find(name);
    return it == m_states.end() ? Text() : it->second.text;
}

std::size_t ControlBoard::TextLength(const Text& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_states.find(name);
    return it == m_states.end() ? 0 : it->second.text.size();
}

bool ControlBoard::IsChecked(const Text& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_states.find(name);
    return it != m_states.end() && it->second.checked;
}

Text ControlBoard::Caption(const Text& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_states.find(name);
    return it == m_states.end() ? Text() : it->second.caption;
}

bool ControlBoard::IsEnabled(const Text& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_states.find(name);
    return it != m_states.end() && it->second.enabled;
}

std::vector<ComboItem> ControlBoard::Items(const Text& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_states.find(name);
    return it == m_states.end() ? std::vector<ComboItem>() : it->second.items;
}

int ControlBoard::Selection(const Text& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_states.find(name);
    return it == m_states.end() ? -1 : it->second.selection;
}

DateTime ControlBoard::GetDate(const Text& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_states.find(name);
    return it == m_states.end() ? DateTime() : it->second.date;
}

bool ControlBoard::SetText(const Text& name, const Text& text) {
    return Change(name, ControlField::Text, [&](State& s) {
        if (s.text == text) {
            return false;
        }
        s.text = text;
        return true;
    });
}

bool ControlBoard::AppendText(const Text& name, const Text& text) {
    return Change(name, ControlField::Text, [&](State& s) {
        s.text += text;
        // Appending empty text leaves the state as it was, so no listener is told; the call still
        // returns true for a known name.
        return !text.empty();
    });
}

bool ControlBoard::SetChecked(const Text& name, bool checked) {
    return Change(name, ControlField::Checked, [&](State& s) {
        bool changed = s.checked != checked;
        s.checked = checked;
        return changed;
    });
}

bool ControlBoard::SetCaption(const Text& name, const Text& caption) {
    return Change(name, ControlField::Caption, [&](State& s) {
        if (s.caption == caption) {
            return false;
        }
        s.caption = caption;
        return true;
    });
}

bool ControlBoard::SetEnabled(const Text& name, bool enabled) {
    return Change(name, ControlField::Enabled, [&](State& s) {
        bool changed = s.enabled != enabled;
        s.enabled = enabled;
        return changed;
    });
}

bool ControlBoard::SetItems(const Text& name, std::vector<ComboItem> items) {
    const bool done = Change(name, ControlField::Items, [&](State& s) {
        if (s.items == items) {
            return false;
        }
        s.items = std::move(items);
        return true;
    });
    // Change returns true for any known name, so the selection is cleared even when the items were
    // equal. For example, equal items with selection 2 give no Items notice, only a Selection
    // notice as it becomes -1.
    return done && SetSelection(name, -1);
}

bool ControlBoard::SetSelection(const Text& name, int index) {
    return Change(name, ControlField::Selection, [&](State& s) {
        // With three items, index 2 is kept, while 3 or -5 become -1; an out-of-range index
        // therefore clears a previous selection.
        const int selection = index >= 0 && static_cast<std::size_t>(index) < s.items.size() ? index : -1;
        bool changed = s.selection != selection;
        s.selection = selection;
        return changed;
    });
}

bool ControlBoard::SetDate(const Text& name, const DateTime& date) {
    return Change(name, ControlField::Date, [&](State& s) {
        bool changed = s.date != date;
        s.date = date;
        return changed;
    });
}

// Returns false only for an unknown name; a known name gives true whether or not the lambda
// changed anything.
bool ControlBoard::Change(const Text& name, ControlField field, const std::function<bool(State&)>& change) {
    bool changed;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_states.find(name);
        if (it == m_states.end()) {
            return false;
        }
        changed = change(it->second);
    }
    // Listeners run after the lock is released, so they can read the board again without blocking
    // on m_mutex.
    if (changed) {
        Notify(name, field);
    }
    return true;
}

void ControlBoard::Notify(const Text& name, ControlField field) {
    m_listeners.Notify(name, field);
}

int ControlBoard::Subscribe(ControlListener listener) {
    return m_listeners.Subscribe(std::move(listener));
}

void ControlBoard::Unsubscribe(int id) {
    m_listeners.Unsubscribe(id);
}

void ControlBoard::SetClickHandler(const Text& name, std::function<void()> handler) {
    std::lock_guard lock(m_mutex);
    if (handler) {
        m_clickHandlers[name] = std::move(handler);
    } else {
        m_clickHandlers.erase(name);
    }
}

bool ControlBoard::Click(const Text& name) {
    // The handler is copied out under the lock and called after it, so the handler may call back
    // into the board or replace its own entry.
    std::function<void()> handler;
    bool checkBox = false;
    {
        std::lock_guard lock(m_mutex);
        auto state = m_states.find(name);
        if (state == m_states.end() || !state->second.enabled) {
            return false;
        }
        auto kind = m_kinds.find(name);
        checkBox = kind != m_kinds.end() && kind->second == ControlKind::CheckBox;
        auto found = m_clickHandlers.find(name);
        if (found != m_clickHandlers.end()) {
            handler = found->second;
        }
    }
    // The check box is toggled before the handler runs, so the handler reads the new checked
    // state.
    if (checkBox) {
        SetChecked(name, !IsChecked(name));
    }
    if (handler) {
        handler();
    }
    // An enabled control that is not a check box and has no handler returns false, as nothing ran.
    return checkBox || handler;
}

}  // namespace lanque
