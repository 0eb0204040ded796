// The playlist store's records as a list model.
#include "app/dialogs/playlist_model.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "app/dialogs/path_text.h"

namespace tumbly {

PlaylistModel::PlaylistModel(PlaylistStore& store, QObject* parent) : QAbstractListModel(parent), store_(&store) {
    store.setWatcher(this);
}

// Clears the watcher only while it is still this model, so one registered later keeps its place.
// After detach() store_ is null and the store is not touched.
PlaylistModel::~PlaylistModel() {
    if (store_ && store_->watcher() == this) store_->setWatcher(nullptr);
}

void PlaylistModel::detach() {
    if (!store_) return;
    // rowCount() falls to 0 once store_ is null, so the change sits inside a reset: views drop
    // their indexes instead of asking for rows that are gone.
    beginResetModel();
    if (store_->watcher() == this) store_->setWatcher(nullptr);
    store_ = nullptr;
    endResetModel();
}

int PlaylistModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a record's row, and rows of a flat list have no children.
    return parent.isValid() || !store_ ? 0 : store_->count();
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !store_) return {};
    const PlyRecord& r = store_->records()[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return PathText(r.path);
        case Qt::CheckStateRole:
            return r.ticked ? Qt::Checked : Qt::Unchecked;
        case kPathRole:
            // The stored bytes, not PathText: its "\xNN" for invalid bytes cannot be turned back
            // into the path.
            return QByteArray::fromStdString(r.path);
        default:
            return {};
    }
}

bool PlaylistModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !store_ ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // No signal is emitted here; dataChanged comes from ticksChanged(), which the store calls. Any
    // state but Qt::Checked, partly checked included, unticks.
    store_->setTicked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags PlaylistModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

bool PlaylistModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || !store_ || row < 0 || count <= 0 || row + count > store_->count()) return false;
    std::vector<int> rows(static_cast<std::size_t>(count));
    // Row 2 with count 3 gives 2, 3, 4.
    for (int i = 0; i < count; ++i) rows[static_cast<std::size_t>(i)] = row + i;
    store_->removeRows(rows);
    return true;
}

QByteArray PlaylistModel::path(int row) const {
    if (!store_ || row < 0 || row >= store_->count()) return {};
    return QByteArray::fromStdString(store_->records()[static_cast<std::size_t>(row)].path);
}

bool PlaylistModel::isTicked(int row) const {
    return store_ && row >= 0 && row < store_->count() && store_->records()[static_cast<std::size_t>(row)].ticked;
}

void PlaylistModel::setAllTicked(bool ticked) {
    if (store_) store_->setAllTicked(ticked);
}

AppendResult PlaylistModel::appendTunes(const QList<QByteArray>& paths) {
    AppendResult result;
    if (!store_) return result;
    std::unordered_set<std::string> present;
    present.reserve(store_->records().size() + static_cast<std::size_t>(paths.size()));
    for (const PlyRecord& r : store_->records()) present.insert(r.path);
    std::vector<PlyRecord> more;
    for (const QByteArray& path : paths) {
        std::string bytes = path.toStdString();
        // Tested before the insert, so an overlong path given twice is reported twice as too long,
        // never as a duplicate.
        if (bytes.size() > kPlyMaxPath) {
            result.tooLong << path;
        } else if (!present.insert(bytes).second) {
            // insert() both looks up and remembers, so repeats within paths are caught too: with
            // "a" listed, the input a, b, b adds one b and reports a and the second b as
            // duplicates.
            result.duplicates << path;
        } else {
            // The set holds its own copy by now, so the bytes can be moved out.
            more.push_back({std::move(bytes), true});
            result.added << path;
        }
    }
    store_->append(std::move(more));
    return result;
}

void PlaylistModel::removePaths(const QSet<QByteArray>& paths) {
    if (!store_ || paths.isEmpty()) return;
    // Exact comparison: on this file system two paths differing in case are two files.
    std::vector<int> rows;
    const std::vector<PlyRecord>& records = store_->records();
    // Rows are gathered first, in ascending order, and removed together afterwards: removing
    // inside the loop would shift the records still to be visited. Every record with a matching
    // path goes, repeats included.
    for (std::size_t i = 0; i < records.size(); ++i)
        if (paths.contains(QByteArray::fromStdString(records[i].path))) rows.push_back(static_cast<int>(i));
    store_->removeRows(rows);
}

void PlaylistModel::aboutToReplace() {
    beginResetModel();
}

void PlaylistModel::replaced() {
    endResetModel();
}

void PlaylistModel::aboutToAppend(int first, int last) {
    // Qt counts both ends: three records appended to five are rows 5 to 7. The records may change
    // only between this call and appended().
    beginInsertRows({}, first, last);
}

void PlaylistModel::appended() {
    endInsertRows();
}

void PlaylistModel::aboutToRemove(int first, int last) {
    beginRemoveRows({}, first, last);
}

void PlaylistModel::removed() {
    endRemoveRows();
}

void PlaylistModel::ticksChanged(int first, int last) {
    emit dataChanged(index(first), index(last), {Qt::CheckStateRole});
}

}  // namespace tumbly
