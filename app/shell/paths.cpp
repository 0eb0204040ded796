// Where the program's and the user's files live, and the start-up tidying of them.
#include "app/shell/paths.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>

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
    p.cacheDir = WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/tumbly");

    // Never the shared temporary folder: whoever listens there gets the files handed over.
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    p.runtimeProblem =
        runtime.isEmpty() ? "there is no runtime folder (XDG_RUNTIME_DIR is not set)" : PrivateFolderProblem(runtime);
    if (p.runtimeProblem.isEmpty()) p.runtimeDir = runtime;
    return p;
}

QString PrivateFolderProblem(const QString& dir) {
    struct stat st {};
    if (::stat(Bytes(dir).c_str(), &st) != 0)
        return dir + " cannot be used (" + QString::fromLocal8Bit(std::strerror(errno)) + ")";
    if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
    if (st.st_uid != ::geteuid()) return dir + QString(" belongs to another user (uid %1)").arg(st.st_uid);
    if ((st.st_mode & 077) != 0)
        return dir +
               QString(" may be entered by other users (mode %1, not 0700)").arg(st.st_mode & 07777, 4, 8, QChar('0'));
    return {};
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
}

}  // namespace tumbly
