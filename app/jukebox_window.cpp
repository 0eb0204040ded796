#include "jukebox_window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <atomic>
#include <thread>

#include "core/fileio.h"
#include "qt_images.h"

namespace tumbly {

namespace {

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

// A monochrome cursor picture has no mask of its own: the white that touches its border
// is the see-through part, the rest (coin rim and face) is drawn.
QCursor CursorFromPicture(const QImage& picture, int hotX, int hotY) {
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
    return QCursor(QPixmap::fromImage(img), hotX, hotY);
}

}  // namespace

StdRandom::StdRandom() : gen_(std::random_device{}()) {}

// The slot paints nothing of its own: the face beneath shows through it.
class CoinSlot : public QWidget {
public:
    explicit CoinSlot(JukeboxWindow* owner) : QWidget(owner), owner_(owner) {
        setGeometry(ToQRect(kCoinSlotRect));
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

JukeboxWindow::JukeboxWindow(const Paths& paths, IniFile& settings, MediaDevice& device,
                             SoundPlayer& sound, Random& random)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      paths_(paths),
      settings_(settings),
      sound_(sound) {
    setWindowTitle("Tumbly the JukeBox");
    setWindowIcon(QIcon(QPixmap::fromImage(ResourcePicture("ICO_ONE"))));
    setFixedSize(kFaceWidth, kFaceHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    fbView_ = WrapImage(fb_);

    const Settings s = ReadSettings(settings_);
    jukebox_ = std::make_unique<Jukebox>(Jukebox::Ports{*this, device, *this, *this, random},
                                         QFile::encodeName(paths_.appDir).toStdString(),
                                         QFile::encodeName(paths_.currentPlaylist).toStdString());
    jukebox_->bShuffle = s.shuffle;
    jukebox_->Create();
    DropPrefetchedPictures();

    coinCursor_ = CursorFromPicture(ResourcePicture("CUR_COIN"), 0, 16);
    coinSlot_ = new CoinSlot(this);
    coinSlot_->setCursor(coinCursor_);

    driveTimer_.setTimerType(Qt::PreciseTimer);
    driveTimer_.setInterval(100);
    connect(&driveTimer_, &QTimer::timeout, this, [this] {
        if (!pause_) jukebox_->DriveTick();
    });
    animationTimer_.setTimerType(Qt::PreciseTimer);
    animationTimer_.setInterval(4000);
    connect(&animationTimer_, &QTimer::timeout, this, [this] {
        if (!pause_) jukebox_->AnimationTick();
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
    if (pointerHidden_) QGuiApplication::restoreOverrideCursor();
}

namespace {
// Wine's MS Sans Serif (fonts-wine); DejaVu Sans where it is missing.
constexpr char kTitleFontFile[] = "/usr/share/wine/fonts/ms_sans_serif.ttf";
constexpr int kTitleCellHeight = 13;
}  // namespace

QFont JukeboxWindow::TitleFont() {
    static const QString family = [] {
        int id = QFontDatabase::addApplicationFont(kTitleFontFile);
        QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QString("DejaVu Sans") : families.first();
    }();
    // Height 12 is a cell height (ascent + descent), not an em size.
    QFont font(family);
    font.setStyleStrategy(QFont::PreferBitmap);
    for (int px = kTitleCellHeight; px >= 8; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).height() <= kTitleCellHeight) break;
    }
    return font;
}

void JukeboxWindow::shutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    // Each box's own loop ends with it, so whatever waits on the box returns.
    for (QDialog* box : std::vector<QDialog*>(unownedBoxes_)) box->reject();
    jukebox_->Destroy();
    driveTimer_.stop();
    if (!isMinimized()) {
        settings_.setInt(kSettingsSection, "x", pos().x());
        settings_.setInt(kSettingsSection, "y", pos().y());
    }
    settings_.setString(kSettingsSection, "shuffle", jukebox_->bShuffle ? "yes" : "no");
}

void JukeboxWindow::mciNotify() {
    if (!shutDown_) jukebox_->MciNotify();
}

void JukeboxWindow::coinClick() { jukebox_->CoinClick(); }

// ---- Screen

void JukeboxWindow::present(const Rect& r) { update(ToQRect(r)); }

void JukeboxWindow::invalidate(const Rect& r) { update(ToQRect(r)); }

bool JukeboxWindow::isMinimised() const { return isMinimized(); }

void JukeboxWindow::drawTitle(std::string_view text, const Rect& r, const Rect& clip) {
    const QString title = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (!titleBitmapsTried_) {
        titleBitmapsTried_ = true;
        titleBitmaps_ = BitmapFont::Open(kTitleFontFile, kTitleCellHeight);
    }
    // The face under the title is white, as Qt's opaque background would make it.
    if (titleBitmaps_ && titleBitmaps_->draw(fbView_, title, ToQRect(r), ToQRect(r.intersected(clip)))) return;
    QPainter p(&fbView_);
    p.setClipRect(ToQRect(r.intersected(clip)));
    if (!titleFont_) titleFont_ = TitleFont();
    p.setFont(*titleFont_);
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.drawText(ToQRect(r), Qt::AlignCenter | Qt::TextSingleLine, title);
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
    return QMessageBox::question(this, kCaption, QString::fromUtf8(text),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

void JukeboxWindow::beep() { QApplication::beep(); }

void JukeboxWindow::setCoinCursor(bool coin) {
    coinSlot_->setCursor(coin ? coinCursor_ : QCursor(Qt::ArrowCursor));
}

void JukeboxWindow::hidePointer() {
    if (pointerHidden_) return;
    pointerHidden_ = true;
    QGuiApplication::setOverrideCursor(
        CursorFromPicture(ResourcePicture("CUR_BLANK"), 0, 0).pixmap().isNull()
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
    repaint(ToQRect(kCoinSlotRect));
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

void JukeboxWindow::destroyMainWindow() { close(); }

Image JukeboxWindow::loadPicture(std::string_view name) {
    if (std::optional<Image> ready = TakePrefetchedPicture(name)) return std::move(*ready);
    return LoadResourcePicture(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

std::vector<std::uint8_t> JukeboxWindow::loadSound(std::string_view name) {
    return LoadResourceBytes(":/resources/" +
                             QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) + ".wav");
}

// ---- Qt events

void JukeboxWindow::paintEvent(QPaintEvent* e) {
    jukebox_->Paint();
    QPainter p(this);
    p.drawImage(e->rect(), fbView_, e->rect());
}

void JukeboxWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pos = e->position().toPoint();
    jukebox_->LButtonDown(pos.x(), pos.y());
}

void JukeboxWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    releaseAt(e->position().toPoint());
}

void JukeboxWindow::releaseAt(QPoint pos) {
    if (!rect().contains(pos)) return;
    if (ToQRect(kCoinSlotRect).contains(pos)) {
        coinClick();
        return;
    }
    jukebox_->LButtonUp(pos.x(), pos.y());
}

void JukeboxWindow::changeEvent(QEvent* e) {
    // Nothing was drawn while minimised: the restored window is painted afresh.
    if (e->type() == QEvent::WindowStateChange && !isMinimized())
        jukebox_->Invalidate({0, 0, kFaceWidth, kFaceHeight});
    QWidget::changeEvent(e);
}

void JukeboxWindow::closeEvent(QCloseEvent* e) {
    shutDown();
    e->accept();
}

}  // namespace tumbly
