/*
 * Presents a KeywordList as a three-column table model, reading each cell from the list when the
 * view asks for it. The model keeps its own row count and changes it only through FollowRowCount.
 * That way the view hears of inserts and resets through begin and end calls before it reads the
 * new rows. Single-row status and check changes are gathered in a set under a mutex. Later, a
 * single-shot timer emits dataChanged for merged runs of those rows, or for the whole table after
 * a multi-row change.
 */
#include "gui/keyword_list_model.h"

#include <QThread>
#include <algorithm>
#include <limits>
#include <vector>

#include "dialogs/qt_text.h"

namespace lanque {

namespace {

// More separate runs of changed rows than this are shown as one range from the first to the last.
constexpr std::size_t kMaxRanges = 32;

int ClampRows(std::size_t rows) {
    // Qt indexes rows with int, so larger counts are shown as INT_MAX rows.
    return static_cast<int>(std::min<std::size_t>(rows, std::numeric_limits<int>::max()));
}

}  // namespace

KeywordListModel::KeywordListModel(KeywordList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_rowCount(ClampRows(list.RowCount())) {
    m_gatherTimer.setSingleShot(true);
    m_gatherTimer.setInterval(kGatherMs);
    connect(&m_gatherTimer, &QTimer::timeout, this, &KeywordListModel::ShowGatheredRows);
    m_subscription = m_list.Subscribe([this](const KeywordListChange& change) { OnListChange(change); });
}

KeywordListModel::~KeywordListModel() {
    m_list.Unsubscribe(m_subscription);
}

int KeywordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

int KeywordListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant KeywordListModel::data(const QModelIndex& index, int role) const {
    // Rows are checked against the model's own count, not the list's, so a row the view has not
    // yet been told of is never read.
    if (!index.isValid() || index.row() >= m_rowCount) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    if (role == Qt::CheckStateRole && index.column() == 0) {
        // Only a check state of 1 shows as checked; any other value shows unchecked.
        return m_list.CheckState(row) == 1 ? Qt::Checked : Qt::Unchecked;
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
        case 0:
            return ToQString(m_list.Row(row).number);
        case 1:
            return ToQString(m_list.Keyword(row));
        case 2:
            return ToQString(m_list.Status(row));
        default:
            return {};
    }
}

bool KeywordListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) {
        return false;
    }
    const bool checked = value.value<Qt::CheckState>() == Qt::Checked;
    // The model emits no dataChanged here. The cell is redrawn only when the list reports the
    // change through OnListChange.
    return m_list.SetCheckState(static_cast<std::size_t>(index.row()), checked ? 1 : 0);
}

Qt::ItemFlags KeywordListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant KeywordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const Text kTitles[kColumnCount] = {"序列号", "关键词", "状态"};
    // Other orientations, roles and sections fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return ToQString(kTitles[section]);
}

void KeywordListModel::OnListChange(const KeywordListChange& change) {
    using Kind = KeywordListChange::Kind;
    if (change.kind == Kind::Reset || change.kind == Kind::Appended) {
        const bool reset = change.kind == Kind::Reset;
        QMetaObject::invokeMethod(
            this, [this, reset] { FollowRowCount(reset); }, Qt::AutoConnection);
        return;
    }
    {
        std::lock_guard lock(m_gatheredMutex);
        if (change.count > 1) {
            // After a multi-row change, single rows are no longer recorded until the next show,
            // since the whole table will be refreshed anyway.
            m_allRowsChanged = true;
        } else if (!m_allRowsChanged) {
            m_gatheredRows.insert(change.first);
        }
    }
    if (!m_showQueued.exchange(true)) {
        // Only the first change after a show queues a start, and the queued call starts the timer
        // on its own thread.
        QMetaObject::invokeMethod(&m_gatherTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    }
}

void KeywordListModel::FollowRowCount(bool reset) {
    const int rows = ClampRows(m_list.RowCount());
    // Growth without a reset inserts only the new rows: going from 100 to 150 rows calls
    // beginInsertRows for rows 100 to 149. A shrink or a reset resets the model, and an unchanged
    // count does nothing.
    if (!reset && rows > m_rowCount) {
        beginInsertRows({}, m_rowCount, rows - 1);
        m_rowCount = rows;
        endInsertRows();
    } else if (reset || rows != m_rowCount) {
        beginResetModel();
        m_rowCount = rows;
        endResetModel();
    }
}

void KeywordListModel::ShowGatheredRows() {
    // The flag is cleared before the swap, so a change arriving meanwhile queues another show and
    // is not lost.
    m_showQueued = false;
    std::set<std::size_t> rows;
    bool all = false;
    {
        std::lock_guard lock(m_gatheredMutex);
        rows.swap(m_gatheredRows);
        // The swap takes the all-rows flag and clears it in one step, because all starts false.
        std::swap(all, m_allRowsChanged);
    }
    // With no rows, last would be computed from -1, and there is nothing to redraw anyway.
    if (m_rowCount == 0) {
        return;
    }
    const auto last = static_cast<std::size_t>(m_rowCount - 1);
    if (all) {
        emit dataChanged(index(0, 0), index(m_rowCount - 1, kColumnCount - 1));
        return;
    }
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t row : rows) {
        // The set is sorted, so the first row past the model's last row ends the loop. Rows the
        // view has not yet been told of are dropped.
        if (row > last) {
            break;
        }
        // Consecutive rows merge into runs: {3, 4, 5, 9} gives (3, 5) and (9, 9).
        if (!ranges.empty() && ranges.back().second + 1 == row) {
            ranges.back().second = row;
        } else {
            ranges.emplace_back(row, row);
        }
    }
    // Example: the even rows 0 to 100 form 51 runs, so one range from 0 to 100 is emitted,
    // redrawing the rows between them as well.
    if (ranges.size() > kMaxRanges) {
        ranges = {{ranges.front().first, ranges.back().second}};
    }
    for (const auto& [first, lastRow] : ranges) {
        emit dataChanged(index(static_cast<int>(first), 0),
                         index(static_cast<int>(lastRow), kColumnCount - 1));
    }
}

}  // namespace lanque
