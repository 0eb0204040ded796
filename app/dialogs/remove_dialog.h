// The Remove dialog: take tunes out of the editor list, and off the disk on request.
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
class EditorListWidget;

// Opens the dialog modally over parent and returns at once.
void OpenRemoveDialog(QWidget* parent, DialogHost& main, EditorListWidget& list);

// Deletes from the editor list every item whose path is exactly path.
void RemoveItem(EditorListWidget& list, const std::string& path);
// The same for several paths in one walk of the list.
void RemoveItems(EditorListWidget& list, const QSet<QByteArray>& paths);

// Deletes a tune's file: a regular file, or a symbolic link itself (never what it points
// to), named as a tune (.mid, .rmi, .wav). Anything else is left alone, whatever a
// playlist names. Nothing when it was deleted, else why not, in plain words.
std::optional<QString> DeleteTuneFile(const QByteArray& path);

class RemoveDialog : public PreviewDialog {
    Q_OBJECT
public:
    RemoveDialog(QWidget* parent, DialogHost& main, EditorListWidget& list);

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
    // Takes the rows out of both lists, and their files off the disk when deleting.
    void take(bool all, const std::vector<int>& rows, const QList<QByteArray>& taken, const QSet<QByteArray>& takenSet,
              bool deleting);
    void play() override;

    EditorListWidget& list_;
    QPushButton* remove_ = nullptr;
    QListWidget* removeList_ = nullptr;
    QPushButton* removeAll_ = nullptr;
    QPushButton* close_ = nullptr;
    QCheckBox* deleteBox_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* stop_ = nullptr;
};

}  // namespace tumbly
