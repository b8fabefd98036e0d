#pragma once

#include <QAbstractTableModel>
#include <QTimer>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>

#include "controls/keyword_list.h"

namespace lanque {

// The keyword list as a table for the list view: "序列号", "关键词", "状态", the check state as a check
// box in the first column (a click writes the row's state). Rows are read from the list when drawn, so
// a list of 100 000 rows costs the view only the rows on screen. Status and check changes from worker
// threads are gathered and shown together a moment later instead of one repaint each; those made on
// the GUI thread, and rows added or replaced, are shown on the GUI thread at once.
class KeywordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 3;
    static constexpr int kColumnWidths[kColumnCount] = {50, 150, 300};
    // How long status and check changes gather before the view shows them.
    static constexpr int kGatherMs = 50;

    explicit KeywordListModel(KeywordList& list, QObject* parent = nullptr);
    ~KeywordListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void OnListChange(const KeywordListChange& change);
    void FollowRowCount(bool reset);
    void ShowGatheredRows();

    KeywordList& m_list;
    int m_rowCount = 0;  // the rows the view knows of

    std::mutex m_gatheredMutex;
    std::set<std::size_t> m_gatheredRows;
    bool m_allRowsChanged = false;
    std::atomic<bool> m_showQueued{false};
    QTimer m_gatherTimer;

    int m_subscription = 0;
};

}  // namespace lanque
