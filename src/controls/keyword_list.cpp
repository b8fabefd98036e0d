/*
 * Implements the keyword list shared between the GUI thread and the collector's workers. Each
 * accessor and mutator does its work on m_rows in one scope under m_mutex. Each change that alters
 * something calls Notify only after that scope has ended, so a listener that reads the list again
 * does not block on the mutex the change still holds. Reads of a missing row give default values.
 * Renumber alone spans several lock scopes, so a change made between its steps is seen by the step
 * that follows.
 */
#include "controls/keyword_list.h"

#include <algorithm>
#include <string>
#include <utility>

namespace lanque {

std::size_t KeywordList::RowCount() const {
    std::lock_guard lock(m_mutex);
    return m_rows.size();
}

int KeywordList::CheckState(std::size_t row) const {
    std::lock_guard lock(m_mutex);
    return row < m_rows.size() ? m_rows[row].checkState : 0;
}

Text KeywordList::Keyword(std::size_t row) const {
    std::lock_guard lock(m_mutex);
    return row < m_rows.size() ? m_rows[row].keyword : Text();
}

Text KeywordList::Status(std::size_t row) const {
    std::lock_guard lock(m_mutex);
    return row < m_rows.size() ? m_rows[row].status : Text();
}

KeywordRow KeywordList::Row(std::size_t row) const {
    std::lock_guard lock(m_mutex);
    return row < m_rows.size() ? m_rows[row] : KeywordRow();
}

std::vector<KeywordRow> KeywordList::Rows() const {
    std::lock_guard lock(m_mutex);
    return m_rows;
}

bool KeywordList::SetStatus(std::size_t row, const Text& status) {
    {
        std::lock_guard lock(m_mutex);
        if (row >= m_rows.size()) {
            return false;
        }
        // Writing the status a row already has returns true without notifying, so a view is not
        // redrawn when nothing changed.
        if (m_rows[row].status == status) {
            return true;
        }
        m_rows[row].status = status;
    }
    Notify({KeywordListChange::Kind::Status, row, 1});
    return true;
}

bool KeywordList::SetCheckState(std::size_t row, int state) {
    {
        std::lock_guard lock(m_mutex);
        if (row >= m_rows.size()) {
            return false;
        }
        if (m_rows[row].checkState == state) {
            return true;
        }
        m_rows[row].checkState = state;
    }
    Notify({KeywordListChange::Kind::Checks, row, 1});
    return true;
}

void KeywordList::ChangeAllChecks(const std::function<int(int state)>& change) {
    std::size_t count = 0;
    {
        std::lock_guard lock(m_mutex);
        for (KeywordRow& row : m_rows) {
            // change runs under the lock, so it must not call back into this list. For example,
            // [](int s) { return s == 1 ? 0 : 1; } inverts every check. Listeners hear Checks for
            // all rows even when no state actually changed.
            row.checkState = change(row.checkState);
        }
        count = m_rows.size();
    }
    // An empty list sends no notice.
    if (count != 0) {
        Notify({KeywordListChange::Kind::Checks, 0, count});
    }
}

void KeywordList::AppendRows(std::vector<KeywordRow> rows) {
    if (rows.empty()) {
        return;
    }
    std::size_t first = 0;
    std::size_t count = rows.size();
    {
        std::lock_guard lock(m_mutex);
        // first is the size before the append: with 5 rows and 3 appended, listeners hear Appended
        // with first 5 and count 3, covering rows [5, 8).
        first = m_rows.size();
        m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()),
                      std::make_move_iterator(rows.end()));
    }
    Notify({KeywordListChange::Kind::Appended, first, count});
}

void KeywordList::ReplaceRows(std::vector<KeywordRow> rows) {
    {
        std::lock_guard lock(m_mutex);
        m_rows = std::move(rows);
    }
    // Reset is sent even when the new rows equal the old ones.
    Notify({KeywordListChange::Kind::Reset, 0, 0});
}

void KeywordList::Renumber(const std::function<void()>& pause) {
    bool changed = false;
    std::size_t next = 0;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            // The size is read again on each step, so rows changed during pause are seen. For
            // example, 2500 rows are numbered as [0, 1000), [1000, 2000) and [2000, 2500), and
            // pause runs twice.
            const std::size_t end = std::min(m_rows.size(), next + kRenumberStep);
            for (; next < end; ++next) {
                // Row 0 gets "1". Only numbers that differ are written, and changed records
                // whether any did.
                Text number = std::to_string(next + 1);
                if (m_rows[next].number != number) {
                    m_rows[next].number = std::move(number);
                    changed = true;
                }
            }
            // The loop leaves while still holding the lock, so pause never runs after the last
            // step.
            if (next >= m_rows.size()) {
                break;
            }
        }
        if (pause) {
            pause();
        }
    }
    if (changed) {
        Notify({KeywordListChange::Kind::Reset, 0, 0});
    }
}

void KeywordList::Clear() {
    // Listeners hear Reset even when the list was already empty.
    ReplaceRows({});
}

int KeywordList::Subscribe(KeywordListListener listener) {
    return m_listeners.Subscribe(std::move(listener));
}

void KeywordList::Unsubscribe(int id) {
    m_listeners.Unsubscribe(id);
}

// Every caller reaches this after releasing m_mutex.
void KeywordList::Notify(const KeywordListChange& change) {
    m_listeners.Notify(change);
}

}  // namespace lanque
