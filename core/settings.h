// marvane.ini: a private-profile style INI file. Section and key names match ignoring
// case; every other section, key and comment line is kept as it was.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lyrics.h"

namespace tumbly {

class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    // Reads the file again. A missing file reads as empty. A file that cannot be read in
    // full (no permission, not a regular file, a read error) reads as empty too, is said
    // on stderr, and is never written: false then, and every set fails until it reads.
    bool reload();
    std::string getString(const std::string& section, const std::string& key, const std::string& def,
                          std::size_t bufferSize) const;
    // The leading signed decimal number of the value; the default when the key is
    // missing or its value does not start with a number.
    int getInt(const std::string& section, const std::string& key, int def) const;
    // Creates or replaces the key and writes the file (and its folder) at once.
    bool setString(const std::string& section, const std::string& key, const std::string& value);
    bool setInt(const std::string& section, const std::string& key, int value);
    // Called with the reason when a save fails after the last one succeeded; the failure
    // is also said on stderr.
    void onSaveFailed(std::function<void(const std::string& error)> tell) { onSaveFailed_ = std::move(tell); }

private:
    const std::string* find(const std::string& section, const std::string& key) const;
    std::string path_;
    std::vector<std::string> lines_;
    bool unreadable_ = false;
    bool saveFailing_ = false;
    std::function<void(const std::string&)> onSaveFailed_;
};

struct Settings {
    int x = 10;
    int y = 10;
    bool shuffle = false;
    int zoom = 1;  // the face's zoom, 1 to 3, on top of the screen's own scale
    SingAlong singAlong;
    bool levelLoudness = true;  // every tune at one loudness
};

inline constexpr const char* kSettingsSection = "Tumbly";
inline constexpr int kMaxZoom = 3;

Settings ReadSettings(const IniFile& ini);
// "Sing along" for karaoke files and for other MIDI files, 1 or 0.
inline constexpr const char* kSingAlongKaraokeKey = "SingAlongKaraoke";
inline constexpr const char* kSingAlongOtherMidiKey = "SingAlongOtherMidi";
bool WriteSingAlong(IniFile& ini, const SingAlong& on);
// "Every tune at one loudness", 1 or 0.
inline constexpr const char* kLevelLoudnessKey = "LevelLoudness";
// "yes" when the value's first three characters are yes, ignoring ASCII case.
bool ShuffleValueIsOn(const std::string& value);

}  // namespace tumbly
