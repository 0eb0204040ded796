// The jukebox on the session bus as an MPRIS media player, so that media keys, the
// panel's player applet and playerctl can see and drive it. Every command is a click
// on the face.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <string>

namespace tumbly {

class JukeboxWindow;
class RecordLabels;

class Mpris : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.tumbly";

    // Takes the service name on the session bus. Null, and nothing said, when there is no
    // session bus or the name is taken. openUris receives the paths (bytes) of OpenUri.
    static Mpris* Start(JukeboxWindow& window, std::function<void(const QList<QByteArray>&)> openUris = {});

    // What the Player interface shows now.
    QString playbackStatus() const;
    QVariantMap metadata() const;

    JukeboxWindow& window() { return window_; }
    void openUri(const QString& uri);

private:
    explicit Mpris(JukeboxWindow& window, std::function<void(const QList<QByteArray>&)> openUris);
    // Sends PropertiesChanged with the properties' values now.
    void tell(const QStringList& properties);

    JukeboxWindow& window_;
    std::function<void(const QList<QByteArray>&)> openUris_;
    // A new track id each time a tune starts, so clients see a new track even when the
    // same tune plays again.
    quint64 trackSerial_ = 0;
    // The length of the tune last asked about, read from its file once.
    mutable std::string lengthTune_;
    mutable qint64 lengthMicros_ = -1;
    // The record label pictures of mpris:artUrl; null without a cache folder.
    RecordLabels* labels_ = nullptr;
    mutable std::string wordsTune_;
    mutable QString words_;
};

}  // namespace tumbly
