// The skinned playlist editor: its buttons, Load and Save, OK and Cancel.
#include "app/dialogs/playlist_editor.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "app/shell/boxes.h"

#include "app/desktop/playlist_reader.h"
#include "app/dialogs/add_tunes_dialog.h"
#include "app/dialogs/dialog_host.h"
#include "app/dialogs/editor_list.h"
#include "app/dialogs/playlist_model.h"
#include "app/dialogs/remove_dialog.h"
#include "app/shell/qt_images.h"
#include "app/shell/sound_controls.h"
#include "core/append_tunes.h"
#include "core/fileio.h"
#include "core/playlist_formats.h"
#include "core/ports.h"

namespace tumbly {

namespace {

using Button = PlaylistEditor::Button;
using Picture = PlaylistEditor::Picture;

constexpr const char* kPictureNames[PlaylistEditor::PicCount] = {
    "BMP_PLAYLIST",
    "BMP_PLAYLISTOK",
    "BMP_PLAYLISTADD",
    "BMP_RECORD",
    "BMP_BLANKRECORD",
    "BMP_PLAYLISTSELECTALL",
    "BMP_PLAYLISTCLEARALL",
    "BMP_PLAYLISTREMOVE",
    "BMP_PLAYLISTLOAD",
    "BMP_PLAYLISTSAVE",
    "BMP_PLAYLISTCANCEL",
    "BMP_PLAYLISTSHUFFLEONIN",
    "BMP_PLAYLISTSHUFFLEONOUT",
    "BMP_PLAYLISTSHUFFLEOFFIN",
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

// The pickers open on every playlist they take: Load reads the other players' formats
// too, Save writes .ply and .m3u8.
const QString kM3uFilter = QStringLiteral("M3U playlists (*.m3u8 *.m3u)");
const QString kLoadFilters = "All playlists (*.ply *.m3u8 *.m3u *.pls *.xspf);;Playlist files (*.ply);;" + kM3uFilter +
                             ";;PLS playlists (*.pls);;XSPF playlists (*.xspf);;All Files (*)";
const QString kSaveFilters =
    "All playlists (*.ply *.m3u8 *.m3u);;Playlist files (*.ply);;" + kM3uFilter + ";;All Files (*)";

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

PlaylistEditor::PlaylistEditor(DialogHost& main)
    : QDialog(&main.window(), Qt::Dialog | Qt::FramelessWindowHint), main_(main) {
    for (int i = 0; i < PicCount; ++i)
        pictures_[i] = ResourcePicture(kPictureNames[i]).convertToFormat(QImage::Format_RGB32);

    const PixelZoom& zoom = main.pixelZoom();
    setFixedSize(zoom.toWidget(kFaceSize));
    setAttribute(Qt::WA_OpaquePaintEvent);
    move(main.window().mapToGlobal(zoom.toWidgetF(kOffsetFromOwner).toPoint()));
    if (!zoom.isIdentity())
        for (int i = 0; i < PicCount; ++i) shown_[i] = zoom.enlarge(pictures_[i]);

    PlaylistStore& store = main_.playlist();
    model_ = new PlaylistModel(store, this);
    list_ = new EditorListView(this);
    list_->setPlaylist(model_);
    list_->setGeometry(zoom.toWidget(kListGeometry));
    if (main.zoom() > 1) {
        QFont bigger = list_->font();
        bigger.setPointSizeF(bigger.pointSizeF() * main.zoom());
        list_->setFont(bigger);
    }
    if (zoom.isIdentity())
        list_->setMarks(&pictures_[PicRecord], &pictures_[PicBlankRecord]);
    else
        list_->setMarks(&shown_[PicRecord], &shown_[PicBlankRecord]);
    pickPlaylistToLoad = ChoosePlaylistToLoad;
    pickPlaylistToSave = ChoosePlaylistToSave;

    store.loadCurrentPlaylist();
    if (const std::string notice = store.takeCurrentPlaylistNotice(); !notice.empty()) {
        auto* box =
            new QMessageBox(QMessageBox::Warning, kCaption, QString::fromLocal8Bit(notice), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

PlaylistEditor::~PlaylistEditor() = default;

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
    const PixelZoom& zoom = main_.pixelZoom();
    // At another scale the enlarged copies are drawn one to one in device pixels.
    const auto draw = [&](int x, int y, Picture picture) {
        if (zoom.isIdentity())
            p.drawImage(x, y, pictures_[picture]);
        else
            p.drawImage(zoom.toWidgetF(QPoint(x, y)), shown_[picture]);
    };
    if (pictures_[PicBackground].isNull())
        p.fillRect(rect(), palette().window());
    else if (!zoom.isIdentity())
        p.fillRect(rect(), Qt::black);  // a fractional edge pixel
    draw(0, 0, PicBackground);
    const Rect& shuffle = Row(Button::Shuffle).area;
    if (main_.shuffle()) draw(shuffle.left, shuffle.top, kShuffleOnFace);
    if (pressed_) {
        const Rect& area = Row(pressed_->button).area;
        draw(area.left, area.top, pressed_->picture);
    }
}

void PlaylistEditor::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const std::optional<Button> b = ButtonAt(main_.pixelZoom().toPicture(e->position()));
    if (!b) return;
    const SkinButton& row = Row(*b);
    pressed_ = Pressed{*b, main_.shuffle() ? row.pressedOn : row.pressed};
    update(main_.pixelZoom().toWidget(repaintRect(*b)));
}

void PlaylistEditor::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Every button shows released again, whichever was pressed; what happens depends only
    // on where the button is let go.
    pressed_.reset();
    for (const SkinButton& row : kSkin) update(main_.pixelZoom().toWidget(repaintRect(row.button)));
    if (const std::optional<Button> b = ButtonAt(main_.pixelZoom().toPicture(e->position()))) perform(*b);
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
    switch (b) {
        case Button::Shuffle:
            main_.setShuffle(!main_.shuffle());
            break;
        case Button::OK:
            ok();
            break;
        case Button::Add:
            // The list shows the tunes just added, at its end.
            connect(OpenAddTunesDialog(this, main_, *model_), &AddTunesDialog::tunesAdded, list_,
                    &QListView::scrollToBottom);
            break;
        case Button::Remove:
            OpenRemoveDialog(this, main_, *model_);
            break;
        case Button::ClearAll:
            model_->setAllTicked(false);
            break;
        case Button::SelectAll:
            model_->setAllTicked(true);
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
    PlaylistStore& store = main_.playlist();
    store.rebuildRotation();
    store.saveCurrentPlaylist();  // a failure is told by the store itself
    leave();
}

void PlaylistEditor::load() {
    if (pickPlaylistToLoad)
        pickPlaylistToLoad(this, main_.paths().dataDir, [editor = QPointer(this)](const QString& path) {
            if (editor) editor->loadFrom(path);
        });
}

void PlaylistEditor::loadFrom(const QString& path) {
    if (path.isEmpty() || left_) return;
    if (IsOtherPlayersPlaylist(Bytes(path))) {
        loadOtherPlaylist(path);
        return;
    }
    // The records and the rotation are replaced at once; Cancel keeps the rotation. A file
    // that cannot be read or is not a playlist changes nothing.
    std::string error;
    if (!main_.playlist().loadPlaylist(Bytes(path), &error))
        Tell(this, QMessageBox::Warning, "Unable to open playlist:\n" + path + "\n" + QString::fromLocal8Bit(error));
}

void PlaylistEditor::save() {
    if (pickPlaylistToSave)
        pickPlaylistToSave(this, main_.paths().dataDir, [editor = QPointer(this)](const QString& path) {
            if (editor) editor->saveTo(path);
        });
}

void PlaylistEditor::saveTo(const QString& path) {
    if (path.isEmpty() || left_) return;
    std::string name = Bytes(path);
    // The store adds ".ply" to a file name without a dot, so the question is about the
    // file that will really be written.
    const std::string target = PlaylistFileName(name);
    const QString targetName = QFile::decodeName(QByteArray::fromStdString(target));
    if (!IsM3uPath(target) && IsOtherPlayersPlaylist(target)) {
        Tell(this, QMessageBox::Warning, "Playlists are saved as .ply or .m3u8 files, not as:\n" + targetName);
        return;
    }
    auto write = [this, name, target]() mutable {
        if (left_) return;
        if (IsM3uPath(target))
            saveM3u(target);
        else
            main_.playlist().savePlaylist(name);
    };
    if (!QFileInfo::exists(targetName)) {
        write();
        return;
    }
    Ask(this, targetName + " already exists.\nDo you want to replace it?", QMessageBox::No, write);
}

// Another player's playlist: the records and the rotation are replaced as by a .ply file;
// the entries that are not tunes are counted and told.
void PlaylistEditor::loadOtherPlaylist(const QString& path) {
    const OtherPlaylistFile file = ReadOtherPlaylist(Bytes(QFileInfo(path).absoluteFilePath()));
    if (!file.error.empty()) {
        Tell(this, QMessageBox::Warning,
             "Unable to open playlist:\n" + path + "\n" + QString::fromLocal8Bit(file.error));
        return;
    }
    const M3uPlaylist& list = file.list;
    LoadRecords(main_.playlist(), list.entries);
    if (list.skipped > 0)
        Tell(this, QMessageBox::Information,
             QString("%1 entries of this playlist are not tunes and were skipped:\n%2").arg(list.skipped).arg(path));
}

void PlaylistEditor::saveM3u(const std::string& target) {
    // Other players show the length beside each tune.
    const std::string text =
        WriteM3u8(main_.playlist().records(), [this](const std::string& path) { return main_.tuneLengthMicros(path); });
    std::string error;
    if (!WriteFileAtomically(target, std::vector<std::uint8_t>(text.begin(), text.end()), error))
        Tell(this, QMessageBox::Warning,
             "Unable to save playlist:\n" + QFile::decodeName(QByteArray::fromStdString(target)) + "\n" +
                 QString::fromLocal8Bit(error));
}

// Closing: the list leaves the store and the pictures are released before the dialog ends.
void PlaylistEditor::leave() {
    model_->detach();
    list_->setMarks(nullptr, nullptr);
    pressed_.reset();
    for (QImage& p : pictures_) p = QImage();
    for (QImage& p : shown_) p = QImage();
    left_ = true;
    done(0);
}

namespace {

void RunPicker(QWidget* parent, const QString& folder, QFileDialog::AcceptMode mode, PlaylistEditor::Chosen chosen) {
    const QString& filters = mode == QFileDialog::AcceptOpen ? kLoadFilters : kSaveFilters;
    auto* picker = new QFileDialog(parent, QString(), folder, filters);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setAcceptMode(mode);
    if (mode == QFileDialog::AcceptOpen) {
        picker->setFileMode(QFileDialog::ExistingFile);
    } else {
        picker->setFileMode(QFileDialog::AnyFile);
        // The editor asks itself, about the name that will really be written.
        picker->setOption(QFileDialog::DontConfirmOverwrite);
    }
    picker->selectNameFilter(filters.section(";;", 0, 0));
    QObject::connect(picker, &QFileDialog::accepted, picker, [picker, mode, chosen = std::move(chosen)] {
        const QStringList files = picker->selectedFiles();
        if (files.isEmpty()) return;
        // A name without an extension, saved with the M3U type chosen, is an .m3u8 file.
        if (mode == QFileDialog::AcceptSave && picker->selectedNameFilter() == kM3uFilter &&
            !QFileInfo(files.first()).fileName().contains('.'))
            chosen(files.first() + ".m3u8");
        else
            chosen(files.first());
    });
    picker->open();
}

}  // namespace

void PlaylistEditor::ChoosePlaylistToLoad(QWidget* parent, const QString& folder, Chosen chosen) {
    RunPicker(parent, folder, QFileDialog::AcceptOpen, std::move(chosen));
}

void PlaylistEditor::ChoosePlaylistToSave(QWidget* parent, const QString& folder, Chosen chosen) {
    RunPicker(parent, folder, QFileDialog::AcceptSave, std::move(chosen));
}

void OpenPlaylistEditor(DialogHost& main) {
    auto* editor = new PlaylistEditor(main);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->open();
}

}  // namespace tumbly
