#include "paths.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>

#include "core/fileio.h"

namespace tumbly {

static QString WithSlash(QString dir) {
    if (!dir.endsWith('/')) dir += '/';
    return dir;
}

static std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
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

    // Never the program folder, even where it is writable: the build tree's is removed by
    // `make clean`, and a portable copy may be shared or on a read-only medium.
    p.dataDir = WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/tumbly");
    p.musicDir = p.dataDir + "music/";
    p.currentPlaylist = p.dataDir + "current.ply";

    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) runtime = QDir::tempPath();
    p.runtimeDir = runtime;
    return p;
}

namespace {

// Earlier versions kept current.ply in the program folder when they could write there.
void TakeOverOldPlaylist(const Paths& paths) {
    const std::string old = Bytes(paths.appDir + "current.ply"), now = Bytes(paths.currentPlaylist);
    if (QFileInfo(paths.appDir + "current.ply") == QFileInfo(paths.currentPlaylist)) return;
    struct stat st {};
    if (::lstat(now.c_str(), &st) == 0) return;  // taken over before, or made here since
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(old, bytes, error)) {
        if (!error.empty())
            std::fprintf(stderr, "tumbly: cannot read %s (%s); it is left where it is\n", old.c_str(), error.c_str());
        return;
    }
    if (!WriteFileAtomically(now, bytes, error)) {
        std::fprintf(stderr, "tumbly: cannot move %s to %s (%s); it is left where it is\n", old.c_str(), now.c_str(),
                     error.c_str());
        return;
    }
    // Moved, not copied, so it is taken over once; a folder we may not write keeps it.
    ::unlink(old.c_str());
    std::fprintf(stderr, "tumbly: the playlist %s now lives in %s\n", old.c_str(), now.c_str());
}

}  // namespace

void PrepareUserFolders(const Paths& paths) {
    QDir().mkpath(paths.dataDir);
    TakeOverOldPlaylist(paths);
    RemoveLeftoverTemporaries(Bytes(paths.settingsFile));
    RemoveLeftoverTemporaries(Bytes(paths.currentPlaylist));
    RemoveLeftoverTemporariesIn(Bytes(paths.musicDir));
    // Earlier versions copied tunes into the program folder's music/.
    const std::string oldMusic = Bytes(paths.appDir + "music");
    if (::access(oldMusic.c_str(), W_OK) == 0) RemoveLeftoverTemporariesIn(oldMusic);
}

}  // namespace tumbly
