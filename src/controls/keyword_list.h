#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "collect/engine_context.h"
#include "concurrency/listeners.h"
#include "text/text.h"

namespace lanque {

// One row of the keyword list: its three columns and its check state.
struct KeywordRow {
    Text number;         // column 0 "序列号": the 1-based row number as decimal text
    Text keyword;        // column 1 "关键词": exactly as imported
    Text status;         // column 2 "状态": written by the search task
    int checkState = 0;  // 1: checked, the row takes part in collection; any other value: not
    int value = 0;       // the row's 32-bit value, kept for the item file
};

// What changed in the list, for a view that follows it.
struct KeywordListChange {
    enum class Kind {
        Reset,     // every row may have changed (cleared, restored, renumbered)
        Appended,  // rows [first, first + count) were added at the end
        Status,    // the status column of row first changed
        Checks,    // check states of rows [first, first + count) changed
    };
    Kind kind;
    std::size_t first = 0;
    std::size_t count = 0;
};

using KeywordListListener = std::function<void(const KeywordListChange& change)>;

// The rows of the keyword list "列表内容采集", without any window: the list commands fill it on the GUI
// thread while the collector reads keywords and check states and writes the status column from its
// worker threads. Every operation is one step under the list's own lock. Rows are 0-based; a read of a
// row that does not exist gives the empty value and a write to it returns false.
//
// Listeners run on the thread that made the change, after the change and outside the lock; a view
// forwards them to its own thread. Once Unsubscribe has returned, that listener is never called again.
class KeywordList : public KeywordProgress {
public:
    KeywordList() = default;
    KeywordList(const KeywordList&) = delete;
    KeywordList& operator=(const KeywordList&) = delete;

    std::size_t RowCount() const override;
    int CheckState(std::size_t row) const override;
    Text Keyword(std::size_t row) const override;
    Text Status(std::size_t row) const;
    KeywordRow Row(std::size_t row) const;
    std::vector<KeywordRow> Rows() const;

    bool SetStatus(std::size_t row, const Text& status) override;
    bool SetCheckState(std::size_t row, int state);
    // Applies change to the check state of every row, as one step.
    void ChangeAllChecks(const std::function<int(int state)>& change);

    // Adds rows at the end in one batch.
    void AppendRows(std::vector<KeywordRow> rows);
    // Replaces every row in one batch.
    void ReplaceRows(std::vector<KeywordRow> rows);
    // Column 0 of every row becomes its 1-based number. The rows are numbered kRenumberStep at a time;
    // between two steps the lock is let go and pause runs (a long list keeps the window's events
    // flowing there). Listeners hear one Reset at the end, and only when a number changed.
    static constexpr std::size_t kRenumberStep = 1000;
    void Renumber(const std::function<void()>& pause = {});
    void Clear();

    int Subscribe(KeywordListListener listener);
    void Unsubscribe(int id);

private:
    void Notify(const KeywordListChange& change);

    mutable std::mutex m_mutex;
    std::vector<KeywordRow> m_rows;

    Listeners<KeywordListListener> m_listeners;
};

}  // namespace lanque
