// The playlist editor's list: a view of the playlist model that draws its own rows, a
// record mark for the tick and the tune's short name, never a highlight.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QListView>
#include <QString>

namespace tumbly {

class PlaylistModel;

// In a list where a click toggles an item, a press, a move with the button held and a
// release toggle only the item under the press, as a click does: the pointer passing
// over other items leaves them alone.
void ToggleOnlyUnderThePress(QAbstractItemView* view);

// A left press on a row, or Space on the current one, toggles its tick; Ctrl+A ticks
// every row; nothing is ever selected. Tunes dropped on it are appended ticked.
class EditorListView : public QListView {
    Q_OBJECT
public:
    explicit EditorListView(QWidget* parent = nullptr);

    void setPlaylist(PlaylistModel* model);
    PlaylistModel* playlist() const { return playlist_; }

    // The marks of ticked and unticked items. The pictures belong to the editor, which
    // releases them when it closes; a null picture draws nothing.
    void setMarks(const QImage* ticked, const QImage* unticked);

    // The name an item shows: the part after the last '/', cut at its first '.', with a
    // capital first letter and the rest in lower case.
    static QString DisplayName(const QString& path);
    // .mid, .midi, .kar, .rmi and .wav in any case.
    static bool IsTuneFile(const QByteArray& path);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    friend class RecordMarkDelegate;
    PlaylistModel* playlist_ = nullptr;
    const QImage* tickedMark_ = nullptr;
    const QImage* untickedMark_ = nullptr;
};

}  // namespace tumbly
