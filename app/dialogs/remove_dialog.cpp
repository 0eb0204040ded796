// The Remove dialog: taking tunes out of the playlist, and off the disk on request.
#include "app/dialogs/remove_dialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <vector>

#include "app/dialogs/add_tunes_dialog.h"
#include "app/dialogs/dialog_host.h"
#include "app/dialogs/editor_list.h"
#include "app/dialogs/path_text.h"
#include "app/dialogs/playlist_model.h"
#include "app/shell/boxes.h"
#include "core/ports.h"

namespace tumbly {

namespace {

// Fills a list with the playlist's tunes, takes the selected rows or all of them out of both, and
// can delete their files as well. Each item carries its path's bytes beside the shown text.
// remove() turns rows into distinct paths; with the delete box ticked, confirmDeletion() asks
// first and a yes leads to take(), otherwise take() runs at once. take() changes the list, then
// the playlist, then the disk, and reports files that stayed. Row numbers hold only until rows go,
// so paths are read before take() starts.
constexpr int kRealPath = Qt::UserRole;

// Deletes the given rows (ascending) of a list, run by run from the back. The rows are
// the selected ones, or all: the selection is taken off first, since every selected range
// would otherwise be tracked through each removal.
void TakeRows(QListWidget* list, const std::vector<int>& rows) {
    list->selectionModel()->clearSelection();
    // Working from the back keeps the smaller row numbers valid. Rows {1, 2, 5} become
    // removeRows(5, 1), then removeRows(1, 2). An empty vector skips the loop.
    for (std::size_t end = rows.size(); end > 0;) {
        std::size_t start = end - 1;
        while (start > 0 && rows[start - 1] == rows[start] - 1) --start;
        list->model()->removeRows(rows[start], static_cast<int>(end - start));
        end = start;
    }
}

std::vector<int> SelectedRows(const QListWidget* list) {
    std::vector<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes()) rows.push_back(index.row());
    // The selection model gives no promise of row order, while TakeRows needs ascending rows and
    // play() takes the last one.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<int> AllRows(const QListWidget* list) {
    std::vector<int> rows(static_cast<std::size_t>(list->count()));
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

}  // namespace

namespace {

QString Why(int error) {
    switch (error) {
        case ENOENT:
            return "not found";
        case EACCES:
        case EPERM:
            return "permission denied";
        case EROFS:
            return "on a read-only disk";
        case EBUSY:
            return "in use";
        case ENOTDIR:
            return "not found (a part of its path is not a folder)";
        case ENAMETOOLONG:
            return "its name is too long";
        default:
            // Other errors use the system's own text, lowered because it follows "path: " in the
            // middle of a line.
            return QString::fromLocal8Bit(std::strerror(error)).toLower();
    }
}

}  // namespace

// The checks run from the name to the file's kind, and unlink comes last, so a refused path leaves
// the disk untouched. The caller adds the path in front of the returned reason.
std::optional<QString> DeleteTuneFile(const QByteArray& path) {
    if (!EditorListView::IsTuneFile(path)) return "not a tune file";
    struct stat st;
    // lstat looks at the link itself, so a link whose target is gone, or is a folder, still counts
    // as a link and can be deleted.
    if (::lstat(path.constData(), &st) != 0) return Why(errno);
    if (S_ISDIR(st.st_mode)) return "a folder, not a file";
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return "not a regular file";
    if (::unlink(path.constData()) != 0) return Why(errno);
    return std::nullopt;
}

RemoveDialog::RemoveDialog(QWidget* parent, DialogHost& main, PlaylistModel& playlist)
    : PreviewDialog(parent, main), playlist_(playlist) {
    // All geometry below goes through du, built from the host's dialog font, so the layout follows
    // the size of the text.
    const DialogUnits du(main.dialogFont());
    setFont(du.font());
    setWindowTitle("Remove");
    setFixedSize(du.size(204, 158));
    if (parent) move(parent->mapToGlobal(du.point(34, 48)));

    // Template order, which is also the tab order; the list is no tab stop.
    remove_ = new QPushButton("Remove", this);
    remove_->setGeometry(du.rect(8, 119, 43, 14));
    remove_->setDefault(true);
    removeList_ = new QListWidget(this);
    removeList_->setGeometry(du.rect(6, 8, 191, 111));
    // Each click toggles one row without clearing the others, so several tunes can be gathered
    // without a modifier key.
    removeList_->setSelectionMode(QAbstractItemView::MultiSelection);
    removeList_->setFocusPolicy(Qt::ClickFocus);
    removeList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    removeList_->setUniformItemSizes(true);
    removeList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    removeAll_ = new QPushButton("Remove All", this);
    removeAll_->setGeometry(du.rect(55, 119, 42, 14));
    close_ = new QPushButton("Close", this);
    close_->setGeometry(du.rect(145, 120, 42, 14));
    deleteBox_ = new QCheckBox("Delete from disk", this);
    deleteBox_->setGeometry(du.rect(131, 141, 72, 12));
    play_ = new QPushButton("Play", this);
    play_->setGeometry(du.rect(8, 138, 42, 14));
    stop_ = new QPushButton("Stop", this);
    stop_->setGeometry(du.rect(55, 138, 42, 14));
    QWidget* tabStops[] = {remove_, removeAll_, close_, deleteBox_, play_, stop_};
    for (std::size_t i = 1; i < std::size(tabStops); ++i) setTabOrder(tabStops[i - 1], tabStops[i]);
    remove_->setFocus();

    // Whole paths as they are; a long one loses its middle rather than its file name.
    removeList_->setTextElideMode(Qt::ElideMiddle);
    ToggleOnlyUnderThePress(removeList_);
    removeList_->setUpdatesEnabled(false);
    for (int i = 0; i < playlist_.rowCount(); ++i) {
        const QString shown = playlist_.index(i).data(Qt::DisplayRole).toString();
        auto* item = new QListWidgetItem(shown);
        // The path is kept as bytes, since a file name need not be valid text and the shown string
        // may not lead back to the file.
        item->setData(kRealPath, playlist_.path(i));
        item->setToolTip(shown);
        removeList_->addItem(item);
    }
    removeList_->setUpdatesEnabled(true);

    connect(removeList_, &QListWidget::itemSelectionChanged, this, [this] { command(); });
    // clicked comes from the user's own presses; a setChecked() call in code would not stop the
    // preview.
    connect(deleteBox_, &QCheckBox::clicked, this, [this] { command(); });
    connect(remove_, &QPushButton::clicked, this, [this] {
        command();
        remove(false);
    });
    connect(removeAll_, &QPushButton::clicked, this, [this] {
        command();
        remove(true);
    });
    connectPreviewButtons(close_, play_, stop_);
}

QByteArray RemoveDialog::realPath(int row) const {
    const QListWidgetItem* item = removeList_->item(row);
    // item() gives null for a row outside the list, which becomes an empty path here.
    return item ? item->data(kRealPath).toByteArray() : QByteArray();
}

namespace {

constexpr int kNamedAtMost = 10;

// The first ten lines, then how many more there are.
QString FirstLines(const QStringList& lines) {
    QString text = lines.mid(0, kNamedAtMost).join('\n');
    // With 13 lines the text shows ten and ends in "and 3 more"; with exactly ten nothing is
    // added.
    if (lines.size() > kNamedAtMost) text += QString("\nand %1 more").arg(lines.size() - kNamedAtMost);
    return text;
}

QStringList Shown(const QList<QByteArray>& paths) {
    QStringList shown;
    for (const QByteArray& path : paths) shown << PathText(path);
    return shown;
}

}  // namespace

// The question names the files that will go and those that will stay.
void RemoveDialog::confirmDeletion(const QList<QByteArray>& tunes, const QList<QByteArray>& others,
                                   std::function<void()> yes) {
    // remove() has already returned when no row was chosen, so at least one of the two parts is
    // present.
    QStringList parts;
    if (!tunes.isEmpty()) parts << "These files will be deleted from disk:\n" + FirstLines(Shown(tunes));
    if (!others.isEmpty()) parts << "These are not tune files and will be left on disk:\n" + FirstLines(Shown(others));
    QMessageBox* box = Ask(this, "You have selected the delete files option\nAre you sure?", QMessageBox::Yes,
                           std::move(yes), QMessageBox::Critical);
    box->setInformativeText(parts.join("\n\n"));
}

void RemoveDialog::remove(bool all) {
    const std::vector<int> rows = all ? AllRows(removeList_) : SelectedRows(removeList_);
    if (rows.empty()) return;
    // Each path once, in list order.
    QList<QByteArray> taken;
    // The set answers "seen before?" quickly and later serves removePaths(); the list keeps the
    // order for messages. Rows holding A, B, A give A, B.
    QSet<QByteArray> takenSet;
    for (int row : rows)
        if (const QByteArray path = realPath(row); !takenSet.contains(path)) {
            takenSet.insert(path);
            taken << path;
        }

    const bool deleting = deleteBox_->isChecked();
    if (!deleting) {
        take(all, rows, taken, takenSet, false);
        return;
    }
    QList<QByteArray> tunes, others;
    // Files that are not tunes still leave the playlist. take() passes them to DeleteTuneFile()
    // too, which refuses them by name, so they appear in the closing report.
    for (const QByteArray& path : taken) (EditorListView::IsTuneFile(path) ? tunes : others) << path;
    // The rows are those of now: the list cannot change under the question.
    confirmDeletion(tunes, others, [this, all, rows, taken, takenSet] { take(all, rows, taken, takenSet, true); });
}

void RemoveDialog::take(bool all, const std::vector<int>& rows, const QList<QByteArray>& taken,
                        const QSet<QByteArray>& takenSet, bool deleting) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (all) removeList_->setUpdatesEnabled(false);
    {
        // Clearing the selection would otherwise emit itemSelectionChanged and run command() in
        // the middle of the removal. The blocker ends with this scope.
        const QSignalBlocker quiet(removeList_);
        TakeRows(removeList_, rows);
    }
    playlist_.removePaths(takenSet);
    // The tunes leave the list whether or not their files can be deleted; the user is
    // told which files are still there.
    QStringList left;
    if (deleting)
        for (const QByteArray& path : taken)
            if (const std::optional<QString> why = DeleteTuneFile(path)) left << PathText(path) + ": " + *why;

    // The normal pointer returns before the report opens, and the call must match the one override
    // set above.
    QApplication::restoreOverrideCursor();
    if (all) removeList_->setUpdatesEnabled(true);
    if (left.isEmpty()) return;
    QMessageBox* box = Tell(this, QMessageBox::Warning, "These files were not deleted:\n" + FirstLines(left));
    // The box text names ten files at most, so the full list goes into the details when there are
    // more.
    if (left.size() > kNamedAtMost) box->setDetailedText(left.join('\n'));
}

void RemoveDialog::play() {
    const std::vector<int> rows = SelectedRows(removeList_);
    if (rows.empty()) {
        Tell(this, QMessageBox::Information, "No tunes selected");
        return;
    }
    // With several rows selected the lowest one in the list is previewed: rows 2 and 5 give row 5.
    main_.preview(realPath(rows.back()).toStdString());
}

void OpenRemoveDialog(QWidget* parent, DialogHost& main, PlaylistModel& playlist) {
    // open() returns while the dialog is still up, so it lives on the heap and WA_DeleteOnClose
    // frees it. It keeps references to main and playlist, which must outlive it.
    auto* dialog = new RemoveDialog(parent, main, playlist);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

}  // namespace tumbly
