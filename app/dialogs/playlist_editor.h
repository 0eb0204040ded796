// The skinned playlist editor, opened modally over the main window.
#pragma once

#include <QDialog>
#include <QImage>
#include <array>
#include <functional>
#include <optional>
#include <string>

namespace tumbly {

class DialogHost;
class EditorListView;
class PlaylistModel;

class PlaylistEditor : public QDialog {
    Q_OBJECT
public:
    enum class Button { SelectAll, ClearAll, Add, Remove, Load, Save, OK, Cancel, Shuffle };

    // The editor's pictures, in the order they are loaded.
    enum Picture : int {
        PicBackground,
        PicOK,
        PicAdd,
        PicRecord,
        PicBlankRecord,
        PicSelectAll,
        PicClearAll,
        PicRemove,
        PicLoad,
        PicSave,
        PicCancel,
        PicShuffleOnIn,
        PicShuffleOnOut,
        PicShuffleOffIn,
        PicCount
    };

    // Opening: loads the pictures, creates the list over the playlist store and fills the
    // store (records and rotation) from current.ply or the default tunes, so the rotation
    // restarts. Shows nothing yet.
    explicit PlaylistEditor(DialogHost& main);
    ~PlaylistEditor() override;

    EditorListView& list() { return *list_; }
    PlaylistModel& model() { return *model_; }
    const QImage& picture(Picture p) const { return pictures_[p]; }
    bool picturesLoaded() const;
    // True once OK or Cancel has closed the editor.
    bool hasLeft() const { return left_; }

    // The button whose click area strictly contains p (editor client coordinates).
    static std::optional<Button> ButtonAt(QPoint p);

    // The playlist file pickers: open over parent and return at once; chosen runs with
    // the path once the user has picked one, never when they cancel. Tests replace them.
    using Chosen = std::function<void(const QString& path)>;
    using Picker = std::function<void(QWidget* parent, const QString& folder, Chosen chosen)>;
    Picker pickPlaylistToLoad;
    Picker pickPlaylistToSave;
    static void ChoosePlaylistToLoad(QWidget* parent, const QString& folder, Chosen chosen);
    static void ChoosePlaylistToSave(QWidget* parent, const QString& folder, Chosen chosen);

public slots:
    // Esc and every other way of rejecting: only OK and Cancel leave the editor.
    void reject() override {}

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    struct Pressed {
        Button button;
        Picture picture;
    };

    void perform(Button b);
    void ok();
    void load();
    void loadFrom(const QString& path);
    void save();
    void saveTo(const QString& path);
    void loadOtherPlaylist(const QString& path);
    void saveM3u(const std::string& target);
    void leave();
    QRect repaintRect(Button b) const;

    DialogHost& main_;
    std::array<QImage, PicCount> pictures_;
    std::array<QImage, PicCount> shown_;  // enlarged for the window's pixel zoom
    PlaylistModel* model_ = nullptr;
    EditorListView* list_ = nullptr;
    std::optional<Pressed> pressed_;
    bool left_ = false;
};

// Opens the editor modally over the main window; it stays until OK or Cancel.
void OpenPlaylistEditor(DialogHost& main);

}  // namespace tumbly
