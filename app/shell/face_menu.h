// The face's right-click menu and the volume: what the user changes about the sound.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace tumbly {

struct InstalledSoundFont {
    QString name;  // the file's name without its extension
    QString path;
};

// The folders SoundFonts are installed in: the system's, then the user's
// ($XDG_DATA_HOME/sounds), each for .sf2 and .sf3.
QStringList SoundFontFolders();
// The SoundFonts in those folders, by name; a file reached under two names (Debian's
// default-GM links) is listed once, under its own.
std::vector<InstalledSoundFont> InstalledSoundFonts(const QStringList& folders);

// The volume as kept in marvane.ini: 0 to 100, 100 when missing.
inline constexpr const char* kVolumeKey = "Volume";
inline constexpr const char* kSoundFontKey = "SoundFont";
inline constexpr int kVolumeStep = 5;
inline constexpr int kVolumeShownMs = 1500;

}  // namespace tumbly
