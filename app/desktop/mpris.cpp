// The MPRIS media player on the session bus, wired to the window's signals.
#include "app/desktop/mpris.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "app/desktop/record_label.h"
#include "app/shell/jukebox_window.h"
#include "core/playlist_formats.h"
#include "core/tune_files.h"

namespace tumbly {

namespace {

constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// A file URL of a path's bytes, whatever their encoding.
QString FileUrlText(const std::string& path) {
    return QString::fromLatin1(FileUrl(path));
}

// The file's own name as written, without its extension: panels show what the user
// named the file ("Happy Birthday"), where the face shows it in its own letter case.
QString TrackTitle(const std::string& path) {
    std::string_view name = TuneName(path, NameEnd::LastDot);
    // A name that is all extension (".mid") is shown as written rather than as nothing.
    if (name.empty()) name = std::string_view(path).substr(path.rfind('/') + 1);
    return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

void Press(JukeboxWindow& window, JukeboxWindow::FaceControl control) {
    window.pressControl(control);
}

class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ uriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)

public:
    explicit RootAdaptor(Mpris* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}
    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const { return QStringLiteral("Tumbly the Jukebox"); }
    QString desktopEntry() const { return QStringLiteral("io.github.tumbly.Jukebox"); }
    QStringList uriSchemes() const { return {QStringLiteral("file")}; }
    QStringList mimeTypes() const {
        return {"audio/midi",     "audio/x-midi",        "audio/x-wav",   "audio/wav",
                "audio/vnd.wave", "audio/x-mpegurl",     "audio/mpegurl", "application/vnd.apple.mpegurl",
                "audio/x-scpls",  "application/xspf+xml"};
    }

public slots:
    void Raise() {
        JukeboxWindow& w = owner_->window();
        w.showNormal();
        w.raise();
        w.activateWindow();
    }
    // The window manager's close: settings written, music closed.
    void Quit() { owner_->window().close(); }

private:
    Mpris* owner_;
};

class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ one WRITE setRate)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)

public:
    explicit PlayerAdaptor(Mpris* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}
    QString playbackStatus() const { return owner_->playbackStatus(); }
    QVariantMap metadata() const { return owner_->metadata(); }
    double one() const { return 1.0; }
    void setRate(double) {}  // the jukebox has one speed
    double volume() const { return owner_->window().volume() / 100.0; }
    void setVolume(double v) {
        if (std::isnan(v)) return;  // not a level: a client's mistake must not mute the jukebox
        owner_->window().setVolume(static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 100)));
    }
    // Read when a client asks (clients extrapolate between reads at Rate 1).
    qlonglong position() const {
        const Jukebox& jukebox = owner_->window().jukebox();
        if (jukebox.state() == Jukebox::State::Idle) return 0;
        return std::max<std::int64_t>(0, jukebox.music().positionMicros());
    }
    bool yes() const { return true; }
    bool no() const { return false; }

public slots:
    // A coin; coinClick itself ignores it while a tune starts or plays.
    void Play() { Press(owner_->window(), JukeboxWindow::FaceControl::CoinSlot); }
    // A jukebox has no pause: the Play/Pause key drops a coin when idle and stops
    // otherwise, and Pause stops. The status goes from Playing to Stopped, never Paused.
    void PlayPause() {
        if (idle())
            Play();
        else
            Stop();
    }
    void Pause() {
        if (!idle()) Stop();
    }
    void Next() { Press(owner_->window(), JukeboxWindow::FaceControl::Skip); }
    void Previous() {}
    void Stop() { Press(owner_->window(), JukeboxWindow::FaceControl::Stop); }
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString& uri) { owner_->openUri(uri); }

private:
    bool idle() const { return owner_->window().jukebox().state() == Jukebox::State::Idle; }

    Mpris* owner_;
};

}  // namespace

Mpris* Mpris::Start(JukeboxWindow& window, std::function<void(const QList<QByteArray>&)> openUris) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    auto* mpris = new Mpris(window, std::move(openUris));
    if (!bus.registerObject(kObjectPath, mpris, QDBusConnection::ExportAdaptors) ||
        !bus.registerService(kServiceName)) {
        bus.unregisterObject(kObjectPath);
        delete mpris;
        return nullptr;
    }
    return mpris;
}

Mpris::Mpris(JukeboxWindow& window, std::function<void(const QList<QByteArray>&)> openUris)
    : QObject(&window), window_(window), openUris_(std::move(openUris)) {
    new RootAdaptor(this);
    new PlayerAdaptor(this);
    if (!window_.paths().cacheDir.isEmpty()) {
        labels_ = new RecordLabels(window_.paths().cacheDir + "labels/", RecordLabels::kKept, this);
        connect(labels_, &RecordLabels::drawn, this, [this] { tell({"Metadata"}); });
    }
    // What the Player interface shows changes only with these.
    connect(&window_, &JukeboxWindow::tuneChanged, this, [this] { ++trackSerial_; });
    connect(&window_, &JukeboxWindow::stateChanged, this, [this] { tell({"PlaybackStatus", "Metadata"}); });
    connect(&window_, &JukeboxWindow::titleChanged, this, [this] { tell({"Metadata"}); });
    connect(&window_, &JukeboxWindow::volumeChanged, this, [](int percent) {
        QDBusMessage signal =
            QDBusMessage::createSignal(kObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        signal << QString(kPlayerInterface) << QVariantMap{{"Volume", percent / 100.0}} << QStringList();
        QDBusConnection::sessionBus().send(signal);
    });
}

QString Mpris::playbackStatus() const {
    return window_.jukebox().state() == Jukebox::State::Idle ? QStringLiteral("Stopped") : QStringLiteral("Playing");
}

QVariantMap Mpris::metadata() const {
    const Jukebox& jukebox = window_.jukebox();
    if (jukebox.state() == Jukebox::State::Idle)
        return {{"mpris:trackid", QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"))}};
    const QString id = QString("/io/github/tumbly/Jukebox/track/%1").arg(trackSerial_);
    const QString title = TrackTitle(jukebox.music().currentTunePath());
    QVariantMap meta = {
        {"mpris:trackid", QVariant::fromValue(QDBusObjectPath(id))},
        {"xesam:title", title},
        {"xesam:url", FileUrlText(jukebox.music().currentTunePath())},
    };
    // Once drawn: the label announces itself when it is.
    if (const QString art = labels_ ? labels_->pictureFor(title) : QString(); !art.isEmpty())
        meta.insert("mpris:artUrl", FileUrlText(QFile::encodeName(art).toStdString()));
    // The audio module read the length when it opened the tune.
    if (lengthTune_ != jukebox.music().currentTunePath() || lengthMicros_ < 0) {
        lengthTune_ = jukebox.music().currentTunePath();
        lengthMicros_ = jukebox.music().tuneLengthMicros();
    }
    if (lengthMicros_ >= 0) meta.insert("mpris:length", QVariant::fromValue<qint64>(lengthMicros_));
    // The words whether or not the face shows them; they come with the open.
    if (wordsTune_ != jukebox.music().currentTunePath() || words_.isEmpty()) {
        wordsTune_ = jukebox.music().currentTunePath();
        words_ = QString::fromStdString(WholeText(jukebox.music().lyrics()));
    }
    if (!words_.isEmpty()) meta.insert("xesam:asText", words_);
    return meta;
}

void Mpris::tell(const QStringList& properties) {
    QVariantMap changed;
    if (properties.contains("PlaybackStatus")) changed.insert("PlaybackStatus", playbackStatus());
    if (properties.contains("Metadata")) changed.insert("Metadata", metadata());
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    signal << QString(kPlayerInterface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

void Mpris::openUri(const QString& uri) {
    const QUrl url(uri);
    if (!url.isLocalFile() || !openUris_) return;
    // The bytes of the path as the URL encodes them, not through a QString.
    openUris_({QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())});
}

}  // namespace tumbly

#include "mpris.moc"
