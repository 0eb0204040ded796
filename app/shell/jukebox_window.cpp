// The main window: the face, the coin slot, the timers, the boxes, the core's ports.
#include "app/shell/jukebox_window.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <algorithm>

#include "app/desktop/face_access.h"
#include "app/desktop/outside_files.h"
#include "app/shell/face_menu.h"
#include "app/shell/qt_images.h"
#include "core/fileio.h"
#include "core/playlist_formats.h"
#include "core/wav_length.h"

namespace tumbly {

namespace {

QRect ToQRect(const Rect& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

// Under a clip of several rectangles Qt copies an image row by row, and hands 96 rows
// or more to its thread pool: two threads woken and waited for, to copy a few
// kilobytes. Bands of 64 rows stay on this thread.
void DrawInBands(QPainter& p, QPointF at, const QImage& image, const QRect& source) {
    constexpr int kBand = 64;
    for (int y = source.top(); y <= source.bottom(); y += kBand) {
        const QRect band(source.left(), y, source.width(), std::min(kBand, source.bottom() + 1 - y));
        p.drawImage(at + QPointF(0, (y - source.top()) / image.devicePixelRatio()), image, band);
    }
}

// The face rectangle a child widget stands over.
constexpr char kFaceRectProperty[] = "faceRect";

// A monochrome cursor picture has no mask of its own: the white that touches its border
// is the see-through part, the rest (coin rim and face) is drawn. Enlarged like the face.
QCursor CursorFromPicture(const QImage& picture, int hotX, int hotY, const PixelZoom& zoom = {}) {
    if (picture.isNull()) return QCursor(Qt::ArrowCursor);
    QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    if (!picture.hasAlphaChannel()) {
        const int w = img.width(), h = img.height();
        std::vector<QPoint> stack;
        auto seed = [&](int x, int y) {
            if (img.pixel(x, y) == 0xFFFFFFFFu) stack.emplace_back(x, y);
        };
        for (int x = 0; x < w; ++x) seed(x, 0), seed(x, h - 1);
        for (int y = 0; y < h; ++y) seed(0, y), seed(w - 1, y);
        while (!stack.empty()) {
            QPoint p = stack.back();
            stack.pop_back();
            if (img.pixel(p) != 0xFFFFFFFFu) continue;
            img.setPixel(p, 0x00000000u);
            if (p.x() > 0) seed(p.x() - 1, p.y());
            if (p.x() < w - 1) seed(p.x() + 1, p.y());
            if (p.y() > 0) seed(p.x(), p.y() - 1);
            if (p.y() < h - 1) seed(p.x(), p.y() + 1);
        }
    }
    if (zoom.isIdentity()) return QCursor(QPixmap::fromImage(img), hotX, hotY);
    const QPointF hot = zoom.toWidgetF(QPoint(hotX, hotY));
    return QCursor(QPixmap::fromImage(zoom.enlarge(img)), qRound(hot.x()), qRound(hot.y()));
}

}  // namespace

StdRandom::StdRandom() : gen_(std::random_device{}()) {}

// The slot paints nothing of its own: the face beneath shows through it.
class CoinSlotWidget : public QWidget {
public:
    explicit CoinSlotWidget(JukeboxWindow* owner) : QWidget(owner), owner_(owner) {
        owner->placeOnFace(*this, ToQRect(kCoinSlotRect));
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // No capture: the release belongs to whatever lies under the pointer.
        owner_->releaseAt(mapToParent(e->position().toPoint()));
    }

private:
    JukeboxWindow* owner_;
};

JukeboxWindow::JukeboxWindow(const Paths& paths, IniFile& settings, MediaDevice& device, SoundStarter& sound,
                             Random& random)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      paths_(paths),
      settings_(settings),
      sound_(sound) {
    setWindowTitle("Tumbly the JukeBox");
    setWindowIcon(QIcon(QPixmap::fromImage(ResourcePicture("ICO_ONE"))));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    fbView_ = WrapImage(fb_);

    const Settings s = ReadSettings(settings_);
    setUpVolumeControls();
    jukebox_ = std::make_unique<Jukebox>(Jukebox::Ports{*this, device, *this, *this, random},
                                         QFile::encodeName(paths_.appDir).toStdString(),
                                         QFile::encodeName(paths_.currentPlaylist).toStdString());
    jukebox_->setShuffle(s.shuffle);
    jukebox_->setSingAlong(s.singAlong);
    jukebox_->create();
    showNotice(QString::fromLocal8Bit(jukebox_->playlist().takeCurrentPlaylistNotice()));
    settings_.onSaveFailed([this](const std::string& error) {
        if (!shutDown_)
            showNotice("Unable to save the settings:\n" + paths_.settingsFile + "\n" + QString::fromLocal8Bit(error));
    });
    DropPrefetchedPictures();

    // A saved zoom too large for this screen (a laptop away from its big screen) is not
    // used, but kept for the next start on the big one.
    zoom_ = std::min(s.zoom, largestZoomThatFits());
    if (settings_.getString(kSettingsSection, "Zoom", "", 8).empty()) {
        const QScreen* where = screen();
        zoom_ = FirstStartZoom(where ? where->logicalDotsPerInch() : 96.0, devicePixelRatioF(), largestZoomThatFits());
    }
    coinSlot_ = new CoinSlotWidget(this);
    applyZoom();
    coinSlot_->setCursor(coinCursor_);
    addZoomKeys();

    driveTimer_.setTimerType(Qt::PreciseTimer);
    driveTimer_.setInterval(100);
    connect(&driveTimer_, &QTimer::timeout, this, [this] {
        jukebox_->tick();
        publishChanges();
    });
    animationTimer_.setTimerType(Qt::PreciseTimer);
    animationTimer_.setInterval(4000);
    connect(&animationTimer_, &QTimer::timeout, this, [this] { jukebox_->schedulerTick(); });
    coinFrames_.setTimerType(Qt::PreciseTimer);
    coinFrames_.setInterval(CoinSlot::kFrameMs);
    connect(&coinFrames_, &QTimer::timeout, this, [this] {
        jukebox_->coinTick();
        if (!jukebox_->coinFalling()) coinFrames_.stop();
    });
    coinSoundLimit_.setSingleShot(true);
    connect(&coinSoundLimit_, &QTimer::timeout, this, [this] { coinSoundEnded(coinSerial_); });
    shownTitle_ = QString::fromStdString(jukebox_->currentTitle());
    driveTimer_.start();
    animationTimer_.start();
    // While nothing moves the 100 ms tick would wake the program for nothing: it stops
    // before the event loop sleeps and starts again once something moves.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        const bool needed = !shutDown_ && jukebox_->needsTick();
        if (needed && !driveTimer_.isActive())
            driveTimer_.start();
        else if (!needed && driveTimer_.isActive())
            driveTimer_.stop();
    });

    move(s.x, s.y);
}

JukeboxWindow::~JukeboxWindow() {
    shutDown();
    settings_.onSaveFailed(nullptr);
    if (pointerHidden_) QGuiApplication::restoreOverrideCursor();
}

QFont JukeboxWindow::DialogFont(int zoom, qreal deviceRatio) {
    const QFont title = TitleFont();
    if (zoom == 1 && deviceRatio == 1.0) return title;
    // The title's font holds bitmaps of 13, 16 and 20 pixels only; asked for another
    // size, Qt spreads the 13-pixel glyphs apart and loses the spaces. A scalable face
    // takes over, sized so that the dialogs' own texts are as wide as the title's font
    // makes them, times the zoom (they keep fitting their template), and no taller
    // than its cell.
    const QString sample = QStringLiteral(
        "Filename... Directories... List files of type... Drives... Add All "
        "Close Play Stop Copy to Music directory Remove All Delete from disk");
    const qreal width = zoom * QFontMetricsF(title).horizontalAdvance(sample);
    const int cell = kTitleCellHeight * zoom;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    qreal fits = 4, tooBig = 16.0 * zoom;
    for (int i = 0; i < 16; ++i) {
        const qreal size = (fits + tooBig) / 2;
        font.setPointSizeF(size);
        const QFontMetricsF fm(font);
        (fm.horizontalAdvance(sample) <= width && fm.height() <= cell ? fits : tooBig) = size;
    }
    font.setPointSizeF(fits);
    return font;
}

int JukeboxWindow::largestZoomThatFits() const {
    const QScreen* where = screen();
    if (!where) return kMaxZoom;
    // The frame is known once the window manager has framed the window; a title bar until then.
    const QSize frame = isVisible() ? frameGeometry().size() - geometry().size() : QSize(8, 40);
    return LargestZoomThatFits(QSize(kFaceWidth, kFaceHeight), where->availableGeometry().size(), frame,
                               devicePixelRatioF(), kMaxZoom);
}

void JukeboxWindow::setZoom(int zoom) {
    zoom = std::clamp(zoom, 1, kMaxZoom);
    if (zoom == zoom_ || zoom > largestZoomThatFits()) return;
    zoom_ = zoom;
    settings_.setInt(kSettingsSection, "Zoom", zoom_);
    applyZoom();
}

void JukeboxWindow::applyZoom() {
    pixelZoom_ = PixelZoom(zoom_, devicePixelRatioF());
    setFixedSize(pixelZoom_.toWidget(QSize(kFaceWidth, kFaceHeight)));
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (const QVariant face = child->property(kFaceRectProperty); face.isValid())
            child->setGeometry(pixelZoom_.toWidget(face.toRect()));
    coinCursor_ = CursorFromPicture(ResourcePicture("CUR_COIN"), 0, 16, pixelZoom_);
    if (coinSlot_->cursor().shape() == Qt::BitmapCursor) coinSlot_->setCursor(coinCursor_);
    update();
}

void JukeboxWindow::placeOnFace(QWidget& child, const QRect& faceRect) {
    child.setProperty(kFaceRectProperty, faceRect);
    child.setGeometry(pixelZoom_.toWidget(faceRect));
}

// Ctrl+1, Ctrl+2 and Ctrl+3 set the zoom.
void JukeboxWindow::addZoomKeys() {
    for (int z = 1; z <= kMaxZoom; ++z) {
        auto* key = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + z)), this);
        connect(key, &QShortcut::activated, this, [this, z] { setZoom(z); });
    }
}

void JukeboxWindow::shutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    // Boxes without an owner would keep the program alive on their own.
    for (const QPointer<QDialog>& box : std::vector<QPointer<QDialog>>(unownedBoxes_))
        if (box) box->close();
    unownedBoxes_.clear();
    jukebox_->destroy();
    driveTimer_.stop();
    coinFrames_.stop();
    coinSoundLimit_.stop();
    if (!isMinimized()) {
        settings_.setInt(kSettingsSection, "x", pos().x());
        settings_.setInt(kSettingsSection, "y", pos().y());
    }
    settings_.setString(kSettingsSection, "shuffle", jukebox_->shuffle() ? "yes" : "no");
    // Written whatever was saved before: the file may have been replaced meanwhile.
    settings_.setInt(kSettingsSection, kVolumeKey, volume_);
}

// A box that holds nothing up: the jukebox stays usable under it and it closes with it.
void JukeboxWindow::showNotice(const QString& text) {
    if (text.isEmpty()) return;
    auto* box = new QMessageBox(QMessageBox::Warning, kCaption, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void JukeboxWindow::coinClick(int playFirst) {
    if (shutDown_) return;
    jukebox_->coinClick(playFirst);
    if (jukebox_->coinFalling() && !coinFrames_.isActive()) coinFrames_.start();
    publishChanges();
}

void JukeboxWindow::tuneEnded() {
    if (shutDown_) return;
    jukebox_->musicNotification();
    publishChanges();
}

void JukeboxWindow::tuneFailed() {
    if (shutDown_) return;
    jukebox_->musicFailed();
    publishChanges();
}

void JukeboxWindow::previewFailed() {
    if (shutDown_) return;
    jukebox_->previewFailed();
    publishChanges();
}

bool JukeboxWindow::dropCoinFor(int rotationIndex) {
    if (!takesClicks()) return false;
    coinClick(rotationIndex);
    return true;
}

QWidget& JukeboxWindow::coinSlotWidget() {
    return *coinSlot_;
}

bool JukeboxWindow::takesClicks() const {
    return !shutDown_ && !jukebox_->coinBusy() && QApplication::activeModalWidget() == nullptr;
}

void JukeboxWindow::startCoinSound(const std::vector<std::uint8_t>& wav) {
    const quint64 serial = ++coinSerial_;
    const std::int64_t lengthMicros =
        WavLengthMicros(std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()), wav.size());
    coinSoundLimit_.start(static_cast<int>(std::max<std::int64_t>(lengthMicros, 0) / 1000) + kCoinSoundMarginMs);
    // The end may come on any thread, and after this window is gone.
    sound_.startSound(wav, [window = QPointer<JukeboxWindow>(this), serial] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [window, serial] {
                    if (window) window->coinSoundEnded(serial);
                },
                Qt::QueuedConnection);
    });
}

void JukeboxWindow::coinSoundEnded(quint64 serial) {
    if (serial != coinSerial_ || shutDown_) return;
    ++coinSerial_;  // whichever comes second, the output or the time limit, is old news
    coinSoundLimit_.stop();
    jukebox_->coinSoundEnded();
    publishChanges();
}

void JukeboxWindow::publishChanges() {
    const Jukebox::State state = jukebox_->state();
    const std::string& tune = jukebox_->music().currentTunePath();
    const bool anotherTune =
        state != Jukebox::State::Idle && (shownState_ == Jukebox::State::Idle || tune != shownTune_);
    if (anotherTune) {
        shownTune_ = tune;
        emit tuneChanged();
    }
    if (state != shownState_) {
        shownState_ = state;
        emit stateChanged(state);
    }
    const QString title = QString::fromStdString(jukebox_->currentTitle());
    if (title != shownTitle_) {
        shownTitle_ = title;
        emit titleChanged(title);
    }
}

bool JukeboxWindow::pressControl(FaceControl control) {
    if (!takesClicks()) return false;
    if (control == FaceControl::CoinSlot) {
        coinClick();
        return true;
    }
    const Rect& r = control == FaceControl::Stop   ? kStopRect
                    : control == FaceControl::Skip ? kSkipRect
                    : control == FaceControl::Exit ? kExitRect
                                                   : kTitleRect;
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    jukebox_->press(x, y);
    jukebox_->release(x, y);
    publishChanges();
    return true;
}

// ---- Screen

void JukeboxWindow::present(const Rect& r) {
    update(pixelZoom_.toWidget(ToQRect(r)));
}

void JukeboxWindow::invalidate(const Rect& r) {
    update(pixelZoom_.toWidget(ToQRect(r)));
}

bool JukeboxWindow::isMinimised() const {
    return isMinimized();
}

void JukeboxWindow::drawTitle(std::string_view text, const Rect& r, const Rect& clip) {
    // A volume just changed shows in place of the tune's name for a moment.
    const QString title = volumeShown_.isActive() ? QString("Volume %1%").arg(volume_)
                                                  : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    drawTitleText(title, ToQRect(r), ToQRect(r.intersected(clip)));
}

void JukeboxWindow::drawTitleText(const QString& text, const QRect& at, const QRect& clip) {
    if (!titleBitmapsTried_) {
        titleBitmapsTried_ = true;
        titleBitmaps_ = BitmapFont::Open(kTitleFontFile, kTitleCellHeight);
    }
    // The face under the title is white, as Qt's opaque background would make it.
    if (titleBitmaps_ && titleBitmaps_->draw(fbView_, text, at, clip)) return;
    QPainter p(&fbView_);
    p.setClipRect(clip);
    if (!titleFont_) titleFont_ = TitleFont();
    p.setFont(*titleFont_);
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.drawText(at, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void JukeboxWindow::drawLyricLine(std::string_view text, std::size_t sungBytes, const Rect& r, const Rect& clip) {
    if (volumeShown_.isActive()) {
        drawTitle(text, r, clip);
        return;
    }
    const QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QString sung = QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min(sungBytes, text.size())));
    if (!titleBitmapsTried_) {
        titleBitmapsTried_ = true;
        titleBitmaps_ = BitmapFont::Open(kTitleFontFile, kTitleCellHeight);
    }
    int width = titleBitmaps_ ? titleBitmaps_->width(line) : -1;
    int sungWidth = width >= 0 ? titleBitmaps_->width(sung) : -1;
    if (width < 0 || sungWidth < 0) {
        if (!titleFont_) titleFont_ = TitleFont();
        const QFontMetrics metrics(*titleFont_);
        width = metrics.horizontalAdvance(line);
        sungWidth = metrics.horizontalAdvance(sung);
    }
    // Centred as a title is when it fits; a longer line slides along under the
    // singer, the sung end in the middle, never leaving the rectangle half empty.
    const QRect box = ToQRect(r);
    auto half = [](int n) { return n >= 0 ? n / 2 : -((-n + 1) / 2); };
    int left = box.x() + half(box.width() - width);
    if (width > box.width()) left = std::clamp(box.x() + box.width() / 2 - sungWidth, box.right() + 1 - width, box.x());
    const QRect area = ToQRect(r.intersected(clip));
    drawTitleText(line, QRect(left, box.y(), width, box.height()), area);
    // The sung part inverted: white on black.
    const QRect done = QRect(left, box.y(), sungWidth, box.height()).intersected(area).intersected(fbView_.rect());
    if (done.isEmpty() || fbView_.depth() != 32) return;
    for (int y = done.top(); y <= done.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(fbView_.scanLine(y));
        for (int x = done.left(); x <= done.right(); ++x) row[x] ^= 0x00FFFFFFu;
    }
}

// ---- Ui

void JukeboxWindow::messageBox(const std::string& text, MessageIcon icon, bool owned, std::function<void()> closed) {
    if (shutDown_) return;  // closing already: nobody would see it
    const QMessageBox::Icon qicon = icon == MessageIcon::Stop       ? QMessageBox::Critical
                                    : icon == MessageIcon::Question ? QMessageBox::Question
                                                                    : QMessageBox::Warning;
    auto* box = new QMessageBox(qicon, kCaption, QString::fromUtf8(text), QMessageBox::Ok, owned ? this : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QDialog::finished, this, [this, closed = std::move(closed)] {
        if (closed && !shutDown_) closed();
        publishChanges();
    });
    if (owned) {
        box->open();
        return;
    }
    // No owner: the jukebox stays usable while the box waits for its answer.
    box->setWindowModality(Qt::NonModal);
    std::erase_if(unownedBoxes_, [](const QPointer<QDialog>& b) { return b.isNull(); });
    unownedBoxes_.emplace_back(box);
    box->show();
}

void JukeboxWindow::ask(const std::string& text, std::function<void()> yes) {
    auto* box = new QMessageBox(QMessageBox::Question, kCaption, QString::fromUtf8(text),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setDefaultButton(QMessageBox::Yes);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, box, yes = std::move(yes)](QAbstractButton* b) {
        if (box->standardButton(b) == QMessageBox::Yes && !shutDown_) yes();
    });
    box->open();
}

void JukeboxWindow::beep() {
    QApplication::beep();
}

void JukeboxWindow::setCoinCursor(bool coin) {
    coinSlot_->setCursor(coin ? coinCursor_ : QCursor(Qt::ArrowCursor));
}

void JukeboxWindow::hidePointer() {
    if (pointerHidden_) return;
    pointerHidden_ = true;
    QGuiApplication::setOverrideCursor(CursorFromPicture(ResourcePicture("CUR_BLANK"), 0, 0).pixmap().isNull()
                                           ? QCursor(Qt::BlankCursor)
                                           : CursorFromPicture(ResourcePicture("CUR_BLANK"), 0, 0));
    qApp->installEventFilter(this);
}

bool JukeboxWindow::eventFilter(QObject* watched, QEvent* e) {
    // The pointer comes back with the next movement, as the class cursor does.
    if (pointerHidden_ && e->type() == QEvent::MouseMove && !jukebox_->coinBusy()) {
        pointerHidden_ = false;
        qApp->removeEventFilter(this);
        QGuiApplication::restoreOverrideCursor();
    }
    return QWidget::eventFilter(watched, e);
}

void JukeboxWindow::openPlaylistEditor() {
    if (editorOpener_) editorOpener_(*this);
}

void JukeboxWindow::destroyMainWindow() {
    close();
}

Image JukeboxWindow::loadPicture(std::string_view name) {
    if (std::optional<Image> ready = TakePrefetchedPicture(name)) return std::move(*ready);
    return LoadResourcePicture(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

std::vector<std::uint8_t> JukeboxWindow::loadSound(std::string_view name) {
    return LoadResourceBytes(":/resources/" + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) +
                             ".wav");
}

// ---- Qt events

void JukeboxWindow::paintEvent(QPaintEvent* e) {
    jukebox_->paint();
    QPainter p(this);
    // The record and an actor far apart change together: their own rectangles are
    // copied, not the large one around both.
    for (const QRect& area : e->region()) {
        if (pixelZoom_.isIdentity()) {
            DrawInBands(p, area.topLeft(), fbView_, area);
            continue;
        }
        // The face's pixels under the area, each repeated to whole device pixels.
        const QRect face = pixelZoom_.toPicture(area) & QRect(0, 0, kFaceWidth, kFaceHeight);
        if (face.isEmpty()) continue;
        // A window of fractional size has part of a device pixel beyond the face.
        if (!QRectF(QPointF(0, 0), pixelZoom_.toWidgetF(QPoint(kFaceWidth, kFaceHeight))).contains(QRectF(area)))
            p.fillRect(area, Qt::black);
        const QImage enlarged = pixelZoom_.enlarge(fbView_.copy(face));
        DrawInBands(p, pixelZoom_.toWidgetF(face.topLeft()), enlarged, enlarged.rect());
    }
}

void JukeboxWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pos = pixelZoom_.toPicture(e->position());
    jukebox_->press(pos.x(), pos.y());
    publishChanges();
}

void JukeboxWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    releaseAt(e->position().toPoint());
}

void JukeboxWindow::releaseAt(QPoint widgetPos) {
    if (!rect().contains(widgetPos)) return;
    const QPoint pos = pixelZoom_.toPicture(QPointF(widgetPos));
    if (ToQRect(kCoinSlotRect).contains(pos)) {
        coinClick();
        return;
    }
    jukebox_->release(pos.x(), pos.y());
    publishChanges();
}

// The keys stand for clicks; they reach the face only when a click would.
void JukeboxWindow::keyPressEvent(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool plain = mods == Qt::NoModifier || mods == Qt::ShiftModifier;
    std::optional<FaceControl> control;
    switch (e->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (plain) control = FaceControl::CoinSlot;
            break;
        case Qt::Key_S:
            if (plain) control = FaceControl::Stop;
            break;
        case Qt::Key_N:
        case Qt::Key_Right:
            if (plain) control = FaceControl::Skip;
            break;
        case Qt::Key_E:
            if (plain) control = FaceControl::Title;
            break;
        case Qt::Key_Q:
            if (mods == Qt::ControlModifier) control = FaceControl::Exit;
            break;
        default:
            break;
    }
    if (!control) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
    // A held key repeats; a held mouse button does not click again.
    if (!e->isAutoRepeat()) pressControl(*control);
}

namespace {
// The local files of a drag, as the bytes of their paths.
std::vector<std::string> DraggedFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (std::string path = FileUrlPath(url.toEncoded().toStdString()); !path.empty())
            paths.push_back(std::move(path));
    return paths;
}
}  // namespace

void JukeboxWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (DraggedFiles(e->mimeData()).empty()) return;
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void JukeboxWindow::dropEvent(QDropEvent* e) {
    std::vector<std::string> paths = DraggedFiles(e->mimeData());
    if (paths.empty()) return;
    e->setDropAction(Qt::CopyAction);
    e->accept();
    TakeTunes(*this, paths);
}

void JukeboxWindow::changeEvent(QEvent* e) {
    // Nothing was drawn while minimised: the restored window is painted afresh.
    if (e->type() == QEvent::WindowStateChange && !isMinimized()) jukebox_->repaintAll();
    QWidget::changeEvent(e);
}

bool JukeboxWindow::event(QEvent* e) {
    // Moved to a screen of another scale: the face keeps whole device pixels.
    if (e->type() == QEvent::ScreenChangeInternal && devicePixelRatioF() != pixelZoom_.deviceRatio()) applyZoom();
    return QWidget::event(e);
}

void JukeboxWindow::closeEvent(QCloseEvent* e) {
    shutDown();
    e->accept();
}

}  // namespace tumbly
