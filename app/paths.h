// Where the program's files live on this desktop.
#pragma once

#include <QString>

namespace tumbly {

struct Paths {
    QString appDir;         // the program directory, with a trailing '/'
    QString settingsFile;   // marvane.ini
    QString currentPlaylist;  // current.ply
    QString runtimeDir;     // where the single-copy lock lives
};

// The program directory is the binary's folder when music/ lies beside it (build tree,
// portable copy), else the installed data folder <prefix>/share/tumbly/. current.ply
// lives there when it is writable, else in $XDG_DATA_HOME/tumbly/.
Paths FindPaths();

}  // namespace tumbly
