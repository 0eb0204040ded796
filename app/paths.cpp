#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace tumbly {

static QString WithSlash(QString dir) {
    if (!dir.endsWith('/')) dir += '/';
    return dir;
}

Paths FindPaths() {
    Paths p;
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString installed = QDir::cleanPath(binDir + "/../share/tumbly");
    if (QFileInfo(binDir + "/music").isDir() || !QFileInfo(installed + "/music").isDir())
        p.appDir = WithSlash(binDir);
    else
        p.appDir = WithSlash(installed);

    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    p.settingsFile = config + "/tumbly/marvane.ini";

    if (::access(QFile::encodeName(p.appDir).constData(), W_OK) == 0) {
        p.currentPlaylist = p.appDir + "current.ply";
    } else {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/tumbly";
        QDir().mkpath(data);
        p.currentPlaylist = data + "/current.ply";
    }

    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) runtime = QDir::tempPath();
    p.runtimeDir = runtime;
    return p;
}

}  // namespace tumbly
