#include "jukebox_window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QEventLoop>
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
#include <atomic>
#include <thread>

#include "core/fileio.h"
#include "face_access.h"
#include "outside_files.h"
#include "qt_images.h"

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

JukeboxWindow::JukeboxWindow(const Paths& paths, IniFile& settings, MediaDevice& device, SoundPlayer& sound,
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
    AddAccessibleControls(*this, *coinSlot_);

    driveTimer_.setTimerType(Qt::PreciseTimer);
    driveTimer_.setInterval(100);
    connect(&driveTimer_, &QTimer::timeout, this, [this] {
        if (!pause_) jukebox_->tick();
        emit ticked();
    });
    animationTimer_.setTimerType(Qt::PreciseTimer);
    animationTimer_.setInterval(4000);
    connect(&animationTimer_, &QTimer::timeout, this, [this] {
        if (!pause_) jukebox_->schedulerTick();
    });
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
    // Each box's own loop ends with it, so whatever waits on the box returns.
    for (QDialog* box : std::vector<QDialog*>(unownedBoxes_)) box->reject();
    jukebox_->destroy();
    driveTimer_.stop();
    if (!isMinimized()) {
        settings_.setInt(kSettingsSection, "x", pos().x());
        settings_.setInt(kSettingsSection, "y", pos().y());
    }
    settings_.setString(kSettingsSection, "shuffle", jukebox_->shuffle() ? "yes" : "no");
    saveVolume();
}

// A box that holds nothing up: the jukebox stays usable under it and it closes with it.
void JukeboxWindow::showNotice(const QString& text) {
    if (text.isEmpty()) return;
    auto* box = new QMessageBox(QMessageBox::Warning, kCaption, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void JukeboxWindow::musicNotification() {
    if (!shutDown_) jukebox_->musicNotification();
}

void JukeboxWindow::coinClick() {
    jukebox_->coinClick();
}

bool JukeboxWindow::takesClicks() const {
    return !shutDown_ && pause_ == 0 && QApplication::activeModalWidget() == nullptr;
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

void JukeboxWindow::messageBox(const std::string& text, MessageIcon icon, bool owned) {
    const QMessageBox::Icon qicon = icon == MessageIcon::Stop       ? QMessageBox::Critical
                                    : icon == MessageIcon::Question ? QMessageBox::Question
                                                                    : QMessageBox::Warning;
    QMessageBox box(qicon, kCaption, QString::fromUtf8(text), QMessageBox::Ok, owned ? this : nullptr);
    if (owned) {
        box.exec();
        return;
    }
    // No owner: the jukebox stays usable while the box waits for its answer.
    box.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
    if (shutDown_) return;  // closing already: nobody would see it
    unownedBoxes_.push_back(&box);
    box.show();
    loop.exec();
    std::erase(unownedBoxes_, &box);
}

bool JukeboxWindow::askYesNo(const std::string& text) {
    return QMessageBox::question(this, kCaption, QString::fromUtf8(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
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
    if (pointerHidden_ && e->type() == QEvent::MouseMove && pause_ == 0) {
        pointerHidden_ = false;
        qApp->removeEventFilter(this);
        QGuiApplication::restoreOverrideCursor();
    }
    return QWidget::eventFilter(watched, e);
}

void JukeboxWindow::waitWithoutInput(const std::function<bool()>& done, int pollMs) {
    ++pause_;
    if (!done()) {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(pollMs);
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done()) loop.quit();
        });
        poll.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    --pause_;
}

void JukeboxWindow::holdCoinFrame() {
    // The frame must reach the screen before the wait, or the coin is never seen.
    repaint(pixelZoom_.toWidget(ToQRect(kCoinSlotRect)));
    QElapsedTimer shown;
    shown.start();
    waitWithoutInput([&] { return shown.elapsed() >= 40; }, 5);
}

void JukeboxWindow::playToEnd(const std::vector<std::uint8_t>& wav) {
    std::atomic<bool> finished{false};
    std::thread player([&] {
        sound_.playToEnd(wav);
        finished = true;
    });
    waitWithoutInput([&] { return finished.load(); }, 10);
    player.join();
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
// The local files of a drag, as the bytes of their paths: the URL's percent-encoding
// is the file name's own bytes, whatever their encoding.
std::vector<std::string> DraggedFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.push_back(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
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
    // Taken once the drop has finished, so the file manager is not held while the coin
    // falls.
    QTimer::singleShot(0, this, [this, paths = std::move(paths)] { TakeTunes(*this, paths); });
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
