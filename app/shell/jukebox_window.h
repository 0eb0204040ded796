// The main window: the jukebox face, its coin slot, its timers. It is the core's Screen,
// Ui and CoinSound; the music device and the coin sounds' output come from outside.
// Nothing here waits: boxes and dialogs are opened and answer through signals.
#pragma once

#include <QCursor>
#include <QDialog>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "app/dialogs/dialog_host.h"
#include "app/shell/bitmap_font.h"
#include "app/shell/paths.h"
#include "app/shell/pixel_zoom.h"
#include "app/shell/sound_controls.h"
#include "app/shell/title_font.h"
#include "core/jukebox.h"
#include "core/settings.h"

namespace tumbly {

class CoinSlotWidget;
class TuneLevels;

class StdRandom : public Random {
public:
    StdRandom();
    int next() override { return static_cast<int>(gen_() & 0x7FFF); }

private:
    std::mt19937 gen_;
};

class JukeboxWindow : public QWidget, public Screen, public Ui, public CoinSound, public DialogHost {
    Q_OBJECT
public:
    // Opens the playlist editor modally over the window; set by whoever builds the editor.
    using EditorOpener = std::function<void(DialogHost&)>;

    JukeboxWindow(const Paths& paths, IniFile& settings, MediaDevice& device, SoundStarter& sound, Random& random);
    ~JukeboxWindow() override;

    Jukebox& jukebox() { return *jukebox_; }

    // DialogHost
    PlaylistStore& playlist() override { return jukebox_->playlist(); }
    bool shuffle() const override { return jukebox_->shuffle(); }
    void setShuffle(bool on) override { jukebox_->setShuffle(on); }
    void preview(const std::string& path) override { jukebox_->preview(path); }
    void stopPreview() override { jukebox_->stopPreview(); }
    const Paths& paths() const override { return paths_; }
    QWidget& window() override { return *this; }
    std::int64_t tuneLengthMicros(const std::string& path) const override {
        return jukebox_->music().fileLengthMicros(path);
    }

    void setEditorOpener(EditorOpener opener) { editorOpener_ = std::move(opener); }
    // The shut-down of the window: music closed, position and shuffle written. Runs once.
    void shutDown();
    // A non-modal warning that holds nothing up and closes with the jukebox.
    void showNotice(const QString& text);
    // playFirst: as Jukebox::coinClick.
    void coinClick(int playFirst = -1);
    // The music device's end of the latest tune: the jukebox hears it at once. The
    // failures: the latest tune or preview found no sound output after it started.
    void tuneEnded();
    void tuneFailed();
    void previewFailed();
    // The see-through widget over the coin slot.
    QWidget& coinSlotWidget();
    // Longest a coin sound may take beyond its own length before the coin is done anyway.
    static constexpr int kCoinSoundMarginMs = 1000;

    // The volume, 0 to 100 %, kept in marvane.ini (written once it has stopped
    // changing, and at shut-down). Setting it shows it on the title line for a moment
    // and tells the sound controls.
    int volume() const { return volume_; }
    void setVolume(int percent);
    // Where the volume and the SoundFont go; null (the default) keeps them here only.
    void setSoundControls(SoundControls* controls);
    SoundControls* soundControls() const { return soundControls_; }
    // What levels every tune to one loudness, switched on or off as marvane.ini says; its
    // switch is in the face's menu. Null (the default): no switch, every tune at its
    // own level.
    void setTuneLevels(TuneLevels* levels);
    // The face's right-click menu (SoundFont, zoom, About), at a point of the face.
    void showFaceMenu(QPoint pos);
    // Makes path the SoundFont from the next tune on and keeps the choice; a file that
    // cannot be used is told in a box and changes nothing. Returns at once: the file is
    // loaded on a worker, and soundFontChosen tells the outcome. A choice made while
    // another loads waits for it (the latest one only).
    void chooseSoundFont(const QString& path);

    // The face's controls, for the keyboard, the desktop's media controls and screen
    // readers: each acts exactly as a click on it.
    enum class FaceControl { CoinSlot, Stop, Skip, Exit, Title };
    // False, doing nothing, while a click could not reach the face: during the coin's
    // frames and sound, under a modal window, after shut-down. Never waits.
    bool pressControl(FaceControl control);
    // A coin for one entry of the rotation, refused like a click on the slot.
    bool dropCoinFor(int rotationIndex);
    bool takesClicks() const;
    // Tells the listeners what changed since the last call. Every event the window
    // hands to the jukebox ends with it; whoever drives the jukebox directly calls it.
    void publishChanges();

signals:
    // Told once per change, after whatever changed it (a tick, a click, the device's news).
    void titleChanged(const QString& title);
    void stateChanged(tumbly::Jukebox::State state);
    // Another tune is on its way or playing (also the same tune again).
    void tuneChanged();

public:
    // Screen
    Image& framebuffer() override { return fb_; }
    void present(const Rect& r) override;
    void invalidate(const Rect& r) override;
    bool isMinimised() const override;
    void drawTitle(std::string_view text, const Rect& r, const Rect& clip) override;
    void drawLyricLine(std::string_view text, std::size_t sungBytes, const Rect& r, const Rect& clip) override;

    // Ui
    void messageBox(const std::string& text, MessageIcon icon, bool owned, std::function<void()> closed) override;
    void ask(const std::string& text, std::function<void()> yes) override;
    void beep() override;
    void setCoinCursor(bool coin) override;
    void hidePointer() override;
    void openPlaylistEditor() override;
    void destroyMainWindow() override;
    Image loadPicture(std::string_view name) override;
    std::vector<std::uint8_t> loadSound(std::string_view name) override;

    // CoinSound: its end comes back on this thread, or after its length and a margin
    // when the output never tells.
    void startCoinSound(const std::vector<std::uint8_t>& wav) override;

    static QFont TitleFont() { return tumbly::TitleFont(); }

    // The face's zoom, 1 to 3, on top of the screen's own scale: kept in the settings,
    // and everything drawn or placed from the face follows it.
    int zoom() const override { return zoom_; }
    // Zooms whose window does not fit the screen are refused.
    void setZoom(int zoom);
    int largestZoomThatFits() const;
    // How the face's pixels map onto this window now (the zoom times the screen's scale).
    const PixelZoom& pixelZoom() const override { return pixelZoom_; }
    // Puts a child over a rectangle of the face, there at every zoom.
    void placeOnFace(QWidget& child, const QRect& faceRect);
    // The dialogs' font: the title's font where its bitmaps fit the screen's pixels,
    // otherwise a scalable face of the same size, both grown by the zoom.
    QFont dialogFont() const override { return DialogFont(zoom_, devicePixelRatioF()); }
    static QFont DialogFont(int zoom, qreal deviceRatio);

signals:
    void volumeChanged(int percent);
    // The SoundFont chosen last was taken (ok) or refused, and told.
    void soundFontChosen(bool ok);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    friend class CoinSlotWidget;
    void releaseAt(QPoint widgetPos);
    // The news of coin sound serial ended: older news is dropped.
    void coinSoundEnded(quint64 serial);
    // Title text centred in at, clipped to clip: from the font's bitmaps, else by Qt.
    void drawTitleText(const QString& text, const QRect& at, const QRect& clip);
    void setUpVolumeControls();
    void saveVolume();
    // Sizes the window, the slot and the coin cursor for the zoom and the screen.
    void applyZoom();
    void addZoomKeys();

    Paths paths_;
    IniFile& settings_;
    SoundStarter& sound_;
    Image fb_{kFaceWidth, kFaceHeight};
    QImage fbView_;
    std::optional<QFont> titleFont_;
    std::unique_ptr<BitmapFont> titleBitmaps_;
    bool titleBitmapsTried_ = false;
    std::unique_ptr<Jukebox> jukebox_;
    CoinSlotWidget* coinSlot_ = nullptr;
    QCursor coinCursor_;
    int zoom_ = 1;
    PixelZoom pixelZoom_;
    QTimer driveTimer_, animationTimer_;
    QTimer coinFrames_;       // every CoinSlot::kFrameMs while the coin falls
    QTimer coinSoundLimit_;   // the coin sound's end, should the output never tell
    quint64 coinSerial_ = 0;  // of the coin sound playing now
    // What the listeners were last told.
    QString shownTitle_;
    Jukebox::State shownState_ = Jukebox::State::Idle;
    std::string shownTune_;
    bool pointerHidden_ = false;
    bool shutDown_ = false;
    // The boxes shown without an owner that still wait for their answer; closing the
    // jukebox closes them, or they would keep the program alive on their own.
    std::vector<QPointer<QDialog>> unownedBoxes_;
    EditorOpener editorOpener_;
    int volume_ = 100;
    int wheelPending_ = 0;  // a touchpad's part of a notch
    QTimer volumeShown_;    // running while the title line shows the volume
    SoundControls* soundControls_ = nullptr;
    TuneLevels* levels_ = nullptr;
    bool fontLoading_ = false;
    QString nextFont_;  // chosen while another loaded
};

}  // namespace tumbly
