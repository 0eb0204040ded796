// Where the program's files live on this desktop.
#pragma once

#include <QString>

namespace tumbly {

// What ships (the default tunes) is read from the program folder; what the user makes
// (copied tunes, current.ply, saved playlists by default) lives in the data folder.
struct Paths {
    QString appDir;           // the program directory, with a trailing '/'
    QString dataDir;          // $XDG_DATA_HOME/tumbly/, with a trailing '/'
    QString musicDir;         // where "Copy to Music directory" copies to: dataDir + "music/"
    QString settingsFile;     // marvane.ini
    QString currentPlaylist;  // current.ply, in dataDir
    // Where the single-copy lock and the hand-over socket live: a folder of this user's
    // alone, or empty (then runtimeProblem says why and the jukebox runs without them).
    QString runtimeDir;
    QString runtimeProblem;
};

// Why dir may not hold the lock and the socket (another user could take the hand-over),
// or an empty string when it is this user's own and nobody else may enter it.
QString PrivateFolderProblem(const QString& dir);

// The program directory is the binary's folder when music/ lies beside it (build tree,
// portable copy), else the installed data folder <prefix>/share/tumbly/.
Paths FindPaths();

// Run once at start-up while holding the single-copy lock: makes the data folder, takes
// over a current.ply that an earlier version kept in the program folder (when there is
// none in the data folder yet), and removes the temporaries of saves and copies that
// were killed. Nothing else is touched.
void PrepareUserFolders(const Paths& paths);

}  // namespace tumbly
