#include "playlist_editor.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include "add_tunes_dialog.h"
#include "editor_list.h"
#include "jukebox_window.h"
#include "qt_images.h"
#include "remove_dialog.h"

namespace tumbly {

namespace {

using Button = PlaylistEditor::Button;
using Picture = PlaylistEditor::Picture;

constexpr const char* kPictureNames[PlaylistEditor::PicCount] = {
    "BMP_PLAYLIST",          "BMP_PLAYLISTOK",           "BMP_PLAYLISTADD",
    "BMP_RECORD",            "BMP_BLANKRECORD",          "BMP_PLAYLISTSELECTALL",
    "BMP_PLAYLISTCLEARALL",  "BMP_PLAYLISTREMOVE",       "BMP_PLAYLISTLOAD",
    "BMP_PLAYLISTSAVE",      "BMP_PLAYLISTCANCEL",       "BMP_PLAYLISTSHUFFLEONIN",
    "BMP_PLAYLISTSHUFFLEONOUT", "BMP_PLAYLISTSHUFFLEOFFIN",
};

// The skin: one row per button, read by painting, pressing and releasing alike. A button
// counts only strictly inside its area (the lines between buttons belong to none), and
// its pressed picture is drawn at the area's top-left corner.
struct SkinButton {
    Button button;
    Rect area;
    Picture pressed;    // shown while the button is held
    Picture pressedOn;  // the same, while shuffle is on (differs for Shuffle only)
};

constexpr SkinButton kSkin[] = {
    {Button::SelectAll, {224, 54, 314, 80}, PlaylistEditor::PicSelectAll, PlaylistEditor::PicSelectAll},
    {Button::ClearAll, {224, 80, 314, 106}, PlaylistEditor::PicClearAll, PlaylistEditor::PicClearAll},
    {Button::Add, {224, 107, 314, 133}, PlaylistEditor::PicAdd, PlaylistEditor::PicAdd},
    {Button::Remove, {224, 133, 314, 159}, PlaylistEditor::PicRemove, PlaylistEditor::PicRemove},
    {Button::Load, {224, 160, 314, 186}, PlaylistEditor::PicLoad, PlaylistEditor::PicLoad},
    {Button::Save, {224, 186, 314, 212}, PlaylistEditor::PicSave, PlaylistEditor::PicSave},
    {Button::OK, {224, 213, 314, 239}, PlaylistEditor::PicOK, PlaylistEditor::PicOK},
    {Button::Cancel, {224, 240, 314, 266}, PlaylistEditor::PicCancel, PlaylistEditor::PicCancel},
    {Button::Shuffle, {55, 290, 172, 317}, PlaylistEditor::PicShuffleOffIn, PlaylistEditor::PicShuffleOnIn},
};

// With shuffle on, the face shows this picture over the shuffle button.
constexpr Picture kShuffleOnFace = PlaylistEditor::PicShuffleOnOut;

const SkinButton& Row(Button b) {
    for (const SkinButton& row : kSkin)
        if (row.button == b) return row;
    return kSkin[0];  // unreachable: every button has a row
}

// The editor's template sits at (-12, 4) of the owner's client area in dialog units of a
// dialog without a font of its own, two pixels each; its client area is exactly the
// background picture. The list is placed in pixels.
constexpr QPoint kOffsetFromOwner(-12 * 2, 4 * 2);
constexpr QSize kFaceSize(355, 332);
constexpr QRect kListGeometry(41, 83, 148, 190);

const QString kPlaylistFilter = QStringLiteral("Playlist files (*.ply);;All Files (*)");

std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

PlaylistEditor::PlaylistEditor(JukeboxWindow& main)
    : QDialog(&main, Qt::Dialog | Qt::FramelessWindowHint), main_(main) {
    for (int i = 0; i < PicCount; ++i)
        pictures_[i] = ResourcePicture(kPictureNames[i]).convertToFormat(QImage::Format_RGB32);

    setFixedSize(kFaceSize);
    setAttribute(Qt::WA_OpaquePaintEvent);
    move(main.mapToGlobal(kOffsetFromOwner));

    list_ = new EditorListWidget(this);
    list_->setGeometry(kListGeometry);
    list_->setMarks(&pictures_[PicRecord], &pictures_[PicBlankRecord]);
    pickPlaylistToLoad = ChoosePlaylistToLoad;
    pickPlaylistToSave = ChoosePlaylistToSave;

    PlaylistStore& store = main_.jukebox().playlist;
    store.setEditorList(list_);
    store.LoadCurrentPlaylist();
}

PlaylistEditor::~PlaylistEditor() {
    PlaylistStore& store = main_.jukebox().playlist;
    if (store.editorList() == list_) store.setEditorList(nullptr);
}

bool PlaylistEditor::picturesLoaded() const {
    for (const QImage& p : pictures_)
        if (p.isNull()) return false;
    return true;
}

std::optional<Button> PlaylistEditor::ButtonAt(QPoint p) {
    for (const SkinButton& row : kSkin)
        if (row.area.strictlyContains(p.x(), p.y())) return row.button;
    return std::nullopt;
}

// The area and whatever a picture drawn at its corner covers.
QRect PlaylistEditor::repaintRect(Button b) const {
    const SkinButton& row = Row(b);
    QRect r(row.area.left, row.area.top, row.area.width(), row.area.height());
    r |= QRect(r.topLeft(), pictures_[row.pressed].size());
    r |= QRect(r.topLeft(), pictures_[row.pressedOn].size());
    if (b == Button::Shuffle) r |= QRect(r.topLeft(), pictures_[kShuffleOnFace].size());
    return r;
}

void PlaylistEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (pictures_[PicBackground].isNull()) p.fillRect(rect(), palette().window());
    p.drawImage(0, 0, pictures_[PicBackground]);
    const Rect& shuffle = Row(Button::Shuffle).area;
    if (main_.jukebox().bShuffle) p.drawImage(shuffle.left, shuffle.top, pictures_[kShuffleOnFace]);
    if (pressed_) {
        const Rect& area = Row(pressed_->button).area;
        p.drawImage(area.left, area.top, pictures_[pressed_->picture]);
    }
}

void PlaylistEditor::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const std::optional<Button> b = ButtonAt(e->position().toPoint());
    if (!b) return;
    const SkinButton& row = Row(*b);
    pressed_ = Pressed{*b, main_.jukebox().bShuffle ? row.pressedOn : row.pressed};
    update(repaintRect(*b));
}

void PlaylistEditor::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Every button shows released again, whichever was pressed; what happens depends only
    // on where the button is let go.
    pressed_.reset();
    for (const SkinButton& row : kSkin) update(repaintRect(row.button));
    if (const std::optional<Button> b = ButtonAt(e->position().toPoint())) perform(*b);
}

void PlaylistEditor::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            e->accept();  // the editor has no default and no cancel button
            return;
        default:
            QDialog::keyPressEvent(e);
    }
}

void PlaylistEditor::closeEvent(QCloseEvent* e) {
    // The window manager's close does nothing: only OK and Cancel leave.
    if (left_)
        e->accept();
    else
        e->ignore();
}

void PlaylistEditor::perform(Button b) {
    Jukebox& jukebox = main_.jukebox();
    switch (b) {
        case Button::Shuffle:
            jukebox.bShuffle = !jukebox.bShuffle;
            break;
        case Button::OK:
            ok();
            break;
        case Button::Add:
            OpenAddTunesDialog(this, main_, *list_);
            break;
        case Button::Remove:
            OpenRemoveDialog(this, main_, *list_);
            break;
        case Button::ClearAll:
            list_->setTicked(-1, false);
            break;
        case Button::SelectAll:
            list_->setTicked(-1, true);
            break;
        case Button::Cancel:
            leave();
            break;
        case Button::Load:
            load();
            break;
        case Button::Save:
            save();
            break;
    }
}

void PlaylistEditor::ok() {
    PlaylistStore& store = main_.jukebox().playlist;
    store.RebuildFromEditor();
    store.SaveCurrentPlaylist();  // a failure is told by the store itself
    store.nPlayNumber = -1;
    leave();
}

void PlaylistEditor::load() {
    const QString path = pickPlaylistToLoad ? pickPlaylistToLoad(this, main_.paths().dataDir) : QString();
    if (path.isEmpty()) return;
    // The list and the rotation are replaced at once; Cancel keeps them.
    if (!main_.jukebox().playlist.LoadPlaylist(Bytes(path)))
        QMessageBox::warning(this, kCaption, "Unable to open playlist:\n" + path);
}

void PlaylistEditor::save() {
    const QString path = pickPlaylistToSave ? pickPlaylistToSave(this, main_.paths().dataDir) : QString();
    if (path.isEmpty()) return;
    std::string name = Bytes(path);
    // The store adds ".ply" to a file name without a dot, so the question is about the
    // file that will really be written.
    const std::string target = PlaylistFileName(name);
    const QString targetName = QFile::decodeName(QByteArray::fromStdString(target));
    if (QFileInfo::exists(targetName) &&
        QMessageBox::question(this, kCaption, targetName + " already exists.\nDo you want to replace it?",
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    main_.jukebox().playlist.SavePlaylist(name);
}

// Closing: the list leaves the store and the pictures are released before the dialog ends.
void PlaylistEditor::leave() {
    main_.jukebox().playlist.setEditorList(nullptr);
    list_->setMarks(nullptr, nullptr);
    pressed_.reset();
    for (QImage& p : pictures_) p = QImage();
    left_ = true;
    done(0);
}

namespace {

QString RunPicker(QWidget* parent, const QString& folder, QFileDialog::AcceptMode mode) {
    QFileDialog picker(parent, QString(), folder, kPlaylistFilter);
    picker.setAcceptMode(mode);
    if (mode == QFileDialog::AcceptOpen) {
        picker.setFileMode(QFileDialog::ExistingFile);
    } else {
        picker.setFileMode(QFileDialog::AnyFile);
        // The editor asks itself, about the name that will really be written.
        picker.setOption(QFileDialog::DontConfirmOverwrite);
    }
    picker.selectNameFilter(kPlaylistFilter.section(";;", 0, 0));
    if (picker.exec() != QDialog::Accepted) return {};
    const QStringList chosen = picker.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

}  // namespace

QString PlaylistEditor::ChoosePlaylistToLoad(QWidget* parent, const QString& folder) {
    return RunPicker(parent, folder, QFileDialog::AcceptOpen);
}

QString PlaylistEditor::ChoosePlaylistToSave(QWidget* parent, const QString& folder) {
    return RunPicker(parent, folder, QFileDialog::AcceptSave);
}

void OpenPlaylistEditor(JukeboxWindow& main) {
    PlaylistEditor editor(main);
    editor.exec();
}

}  // namespace tumbly
