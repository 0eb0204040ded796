// The Add Tunes dialog: browse folders for tunes, preview them, add them to the playlist.
#pragma once

#include "app/dialogs/preview_dialog.h"
#include "app/shell/title_font.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QDialog>
#include <QFont>
#include <QList>
#include <QListView>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tumbly {

class DialogHost;
class PlaylistModel;

class AddTunesDialog;
// Opens the dialog modally over parent and returns it at once.
AddTunesDialog* OpenAddTunesDialog(QWidget* parent, DialogHost& main, PlaylistModel& playlist);

// Dialog templates are laid out in dialog units: a quarter of the dialog font's average
// character width across, an eighth of its height down. Also used by the Remove dialog.
class DialogUnits {
public:
    // At the dialog font: 8-point "MS Sans Serif" at zoom 1 on an ordinary screen.
    explicit DialogUnits(const QFont& font = TitleFont());
    const QFont& font() const { return font_; }
    QPoint point(int x, int y) const;
    QSize size(int w, int h) const;
    QRect rect(int x, int y, int w, int h) const { return {point(x, y), size(w, h)}; }

private:
    QFont font_;
    int cx_ = 0, cy_ = 0;
};

// What the dialog was last showing; it lasts for the program's run so that the dialog
// reopens where the user left it.
struct AddTunesState {
    QByteArray currentPath;  // absolute, ending in '/'; empty until the first opening
    QString currentPattern = "*.mid;*.rmi;*.wav";
};
AddTunesState& AddTunesBrowseState();

struct FileType {
    const char* text;
    const char* pattern;
};
inline constexpr std::array<FileType, 3> kFileTypes = {{
    {"Music files (*.mid;*.rmi;*.wav)", "*.mid;*.rmi;*.wav"},
    {"Midi files (*.mid;*.rmi)", "*.mid;*.rmi"},
    {"Wave files (*.wav)", "*.wav"},
}};

// A "drive" of the drives box: a mounted volume, or the user's home.
struct Volume {
    QString text;     // as listed
    QByteArray root;  // absolute, ending in '/'
};
// The root, the home folder and removable media, sorted by text.
QList<Volume> UserVolumes();

// The file list's rows: the shown names and the names' bytes behind them, in two lists
// rather than one item object per row, so that a folder of many thousand tunes lists
// quickly.
class TuneListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    void reset(QStringList shown, QList<QByteArray> real);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const QStringList& shown() const { return shown_; }
    const QList<QByteArray>& real() const { return real_; }

private:
    QStringList shown_;
    QList<QByteArray> real_;
};

class AddTunesDialog : public PreviewDialog {
    Q_OBJECT
public:
    AddTunesDialog(QWidget* parent, DialogHost& main, PlaylistModel& playlist);

    // Refills the lists for the current path and pattern.
    void SetAddDialog();

    // Both lists keep the bytes of the name behind each row in this role (a QByteArray);
    // the text shown is only for the user.
    static constexpr int kRealNameRole = Qt::UserRole;

    QComboBox* typeBox() const { return typeBox_; }
    QComboBox* driveBox() const { return driveBox_; }
    QListView* fileList() const { return fileList_; }
    QListWidget* dirList() const { return dirList_; }
    QLineEdit* nameField() const { return nameField_; }
    QLabel* pathDisplay() const { return pathDisplay_; }
    QCheckBox* copyBox() const { return copyBox_; }
    QPushButton* addAllButton() const { return addAll_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* closeButton() const { return close_; }
    QPushButton* playButton() const { return play_; }
    QPushButton* stopButton() const { return stop_; }
    // True while tunes are being added (copied, or asked about).
    bool adding() const;

signals:
    // Tunes have joined the end of the playlist.
    void tunesAdded();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Fills the file list with the matching file names found in the folder.
    void AddFiles(const QList<QByteArray>& names);
    QByteArray selectedFile() const;  // the name's bytes, or empty
    void fillDirectories(const QByteArray& dir, const QList<QByteArray>& names);
    void fillDrives();
    void addTunes(const QList<QByteArray>& sources);
    void addSelected();
    void play() override;
    void changeDirectory(const QByteArray& path);

    PlaylistModel& playlist_;
    QComboBox* typeBox_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* add_ = nullptr;
    QListWidget* dirList_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QPushButton* addAll_ = nullptr;
    QListView* fileList_ = nullptr;
    TuneListModel* files_ = nullptr;
    QComboBox* driveBox_ = nullptr;
    QLabel* pathDisplay_ = nullptr;
    QCheckBox* copyBox_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* stop_ = nullptr;
};

// The small "Adding tunes..." window shown over the jukebox, and above the window over
// (the dialog doing the work), while tunes are added: how many of total are done, and
// a Cancel button that calls cancel. Modal over that window; painted by the event loop
// as the work goes on; deleted once closed by whoever showed it.
QDialog* ShowStatus(DialogHost& main, QWidget* over, const std::function<void()>& cancel);
// The count line: how far the work has got.
void SetStatusText(QDialog* status, const QString& text);
QWidget* StatusWindow();  // the last status window shown while it is open, or null

}  // namespace tumbly
