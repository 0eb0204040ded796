// The Remove dialog: take tunes out of the playlist, and off the disk on request.
#pragma once

#include "app/dialogs/preview_dialog.h"

#include <QByteArray>
#include <QDialog>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QListWidget;
class QPushButton;
class QWidget;

namespace tumbly {

class DialogHost;
class PlaylistModel;

// Opens the dialog modally over parent and returns at once.
void OpenRemoveDialog(QWidget* parent, DialogHost& main, PlaylistModel& playlist);

// Deletes a tune's file: a regular file, or a symbolic link itself (never what it points
// to), named as a tune (.mid, .rmi, .wav). Anything else is left alone, whatever a
// playlist names. Nothing when it was deleted, else why not, in plain words.
std::optional<QString> DeleteTuneFile(const QByteArray& path);

class RemoveDialog : public PreviewDialog {
    Q_OBJECT
public:
    RemoveDialog(QWidget* parent, DialogHost& main, PlaylistModel& playlist);

    // The editor item's own path (its bytes) behind a row of the remove list.
    QByteArray realPath(int row) const;

    QListWidget* removeList() const { return removeList_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* removeAllButton() const { return removeAll_; }
    QPushButton* closeButton() const { return close_; }
    QCheckBox* deleteBox() const { return deleteBox_; }
    QPushButton* playButton() const { return play_; }
    QPushButton* stopButton() const { return stop_; }

private:
    void remove(bool all);
    void confirmDeletion(const QList<QByteArray>& tunes, const QList<QByteArray>& others, std::function<void()> yes);
    // Takes the rows out of this list, every record of their paths out of the playlist,
    // and their files off the disk when deleting.
    void take(bool all, const std::vector<int>& rows, const QList<QByteArray>& taken, const QSet<QByteArray>& takenSet,
              bool deleting);
    void play() override;

    PlaylistModel& playlist_;
    QPushButton* remove_ = nullptr;
    QListWidget* removeList_ = nullptr;
    QPushButton* removeAll_ = nullptr;
    QPushButton* close_ = nullptr;
    QCheckBox* deleteBox_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* stop_ = nullptr;
};

}  // namespace tumbly
