// marvane.ini: reading and writing an INI file that keeps lines it does not know.
#include "settings.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "fileio.h"

namespace tumbly {

namespace {

// Keeps a settings file in memory as its raw lines and looks up or edits single lines, so text it
// doesn't understand goes back out unchanged. Reloading fills the lines; the getters scan them on
// each call and never touch the disk, so they see what the last reload or set left. Setting a
// value reloads first, changes or inserts one line, then writes the whole file. The free functions
// at the end map those strings and numbers to the program's settings, with a default for each
// missing key.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// Carriage returns are cut only at the end, where a file with CRLF line ends leaves one on each
// line. The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The section name of a "[name]" line, or nothing.
bool SectionName(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return false;
    // Text after the first closing bracket is ignored: "[Tumbly] old" names "Tumbly".
    auto close = line.find(']');
    if (close == std::string_view::npos) return false;
    name = Trim(line.substr(1, close - 1));
    return true;
}

bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return false;
    // Only the first equals sign splits, so "a = b=c" gives key "a" and value "b=c". A line
    // without one is no key.
    auto eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

}  // namespace

bool IniFile::reload() {
    lines_.clear();
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(path_, bytes, error)) {
        // A failed read with an empty error text counts as a missing file: it goes on with no
        // bytes and succeeds, so a first save can create the file.
        bytes.clear();
        if (!error.empty()) {
            // Whatever else the file holds would be lost by writing our keys alone.
            if (!unreadable_)
                std::fprintf(stderr,
                             "tumbly: cannot read %s (%s): using the default settings; the file is left as it is\n",
                             path_.c_str(), error.c_str());
            unreadable_ = true;
            return false;
        }
    }
    unreadable_ = false;
    std::string cur;
    for (std::uint8_t b : bytes) {
        if (b == '\n') {
            lines_.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(b));
        }
    }
    // A last line without a newline still counts, while a file that ends in a newline gains no
    // extra empty line.
    if (!cur.empty()) lines_.push_back(cur);
    return true;
}

// The first match from the top wins, and a section name that occurs twice is searched in both
// places. The pointer leads into lines_, so a reload or a set makes it invalid.
const std::string* IniFile::find(const std::string& section, const std::string& key) const {
    bool inSection = false;
    for (const auto& line : lines_) {
        std::string_view name, k, v;
        if (SectionName(line, name)) {
            inSection = EqualsIgnoringCase(name, section);
        } else if (inSection && KeyOf(line, k, v) && EqualsIgnoringCase(k, key)) {
            return &line;
        }
    }
    return nullptr;
}

std::string IniFile::getString(const std::string& section, const std::string& key, const std::string& def,
                               std::size_t bufferSize) const {
    std::string value = def;
    if (const std::string* line = find(section, key)) {
        std::string_view k, v;
        KeyOf(*line, k, v);
        value.assign(v);
    }
    // The caller's buffer holds bufferSize - 1 characters and a terminator.
    if (bufferSize > 0 && value.size() > bufferSize - 1) value.resize(bufferSize - 1);
    return value;
}

int IniFile::getInt(const std::string& section, const std::string& key, int def) const {
    const std::string* line = find(section, key);
    if (!line) return def;
    std::string_view k, v;
    KeyOf(*line, k, v);
    std::size_t i = 0;
    bool negative = false;
    // The sign is consumed here, so "-12px" reads as -12, while a sign with no digit right after
    // it falls back to the default.
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
    if (i >= v.size() || v[i] < '0' || v[i] > '9') return def;
    long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        n = n * 10 + (v[i] - '0');
        // Checked after every digit, so n stays small enough that the next multiplication can't
        // overflow. 1000000 itself passes; 12345678 gives the default once n reaches 1234567.
        if (n > 1000000) return def;  // far outside any screen
    }
    return static_cast<int>(negative ? -n : n);
}

bool IniFile::setString(const std::string& section, const std::string& key, const std::string& value) {
    // Another copy or the user may have changed other lines meanwhile; a file we cannot
    // read in full is never written over.
    if (!reload()) return false;
    const std::string newLine = key + "=" + value;
    // Replace the key in place, or add it after the section's last line, or add the section.
    bool inSection = false, replaced = false;
    // Index of the section's last line that isn't blank, its header included; -1 means that the
    // section hasn't been found.
    std::ptrdiff_t lastOfSection = -1;
    for (std::size_t i = 0; i < lines_.size() && !replaced; ++i) {
        std::string_view name, k, v;
        if (SectionName(lines_[i], name)) {
            // Only the first section of that name is edited. Since find reads from the top, a line
            // added here wins over the same key in a later section of the same name.
            if (inSection) break;
            inSection = EqualsIgnoringCase(name, section);
            if (inSection) lastOfSection = static_cast<std::ptrdiff_t>(i);
        } else if (inSection) {
            if (KeyOf(lines_[i], k, v) && EqualsIgnoringCase(k, key)) {
                lines_[i] = newLine;
                replaced = true;
            } else if (!Trim(lines_[i]).empty()) {
                // Blank lines don't count, so a new key lands before the gap that parts two
                // sections. With the header at 0, "x=1" at 1 and a blank at 2, it is inserted at
                // 2.
                lastOfSection = static_cast<std::ptrdiff_t>(i);
            }
        }
    }
    if (!replaced && lastOfSection >= 0) {
        lines_.insert(lines_.begin() + lastOfSection + 1, newLine);
    } else if (!replaced) {
        // Sets the new section off with an empty line, unless the file is empty or already ends in
        // a blank one.
        if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
        lines_.emplace_back("[" + section + "]");
        lines_.push_back(newLine);
    }
    std::vector<std::uint8_t> out;
    for (const auto& l : lines_) {
        out.insert(out.end(), l.begin(), l.end());
        out.push_back('\n');
    }
    auto slash = path_.find_last_of('/');
    // A bare file name, or a file right under the root, has no folder to create.
    if (slash != std::string::npos && slash > 0) MakeDirectories(path_.substr(0, slash));
    std::string error;
    if (WriteFileAtomically(path_, out, error)) {
        // A success arms the notice again, so the next failure is told anew.
        saveFailing_ = false;
        return true;
    }
    // Told once while saves keep failing (a full disk fails every one of them).
    if (!saveFailing_) {
        saveFailing_ = true;
        std::fprintf(stderr, "tumbly: cannot save the settings to %s (%s)\n", path_.c_str(), error.c_str());
        if (onSaveFailed_) onSaveFailed_(error);
    }
    // The changed line stays in lines_ after a failed write, so the getters return the new value
    // until the next reload.
    return false;
}

bool IniFile::setInt(const std::string& section, const std::string& key, int value) {
    return setString(section, key, std::to_string(value));
}

// Only the first three characters count: "Yesterday" is on, "ye" is off.
bool ShuffleValueIsOn(const std::string& value) {
    static constexpr char kYes[] = "yes";
    for (std::size_t i = 0; i < 3; ++i) {
        if (i >= value.size()) return false;
        if (AsciiLower(value[i]) != kYes[i]) return false;
    }
    return true;
}

// Doesn't load anything itself: without an earlier reload of ini, every field gets its default.
Settings ReadSettings(const IniFile& ini) {
    Settings s;
    s.x = ini.getInt(kSettingsSection, "x", 10);
    s.y = ini.getInt(kSettingsSection, "y", 10);
    // Five leaves room for four characters, enough for the three that are compared.
    s.shuffle = ShuffleValueIsOn(ini.getString(kSettingsSection, "shuffle", "no", 5));
    // Out-of-range zooms are pulled to the nearest limit: 0 becomes 1 and 9 becomes 3.
    s.zoom = std::clamp(ini.getInt(kSettingsSection, "Zoom", 1), 1, kMaxZoom);
    s.singAlong.karaoke = ini.getInt(kSettingsSection, kSingAlongKaraokeKey, SingAlong{}.karaoke) != 0;
    s.singAlong.otherMidi = ini.getInt(kSettingsSection, kSingAlongOtherMidiKey, SingAlong{}.otherMidi) != 0;
    s.levelLoudness = ini.getInt(kSettingsSection, kLevelLoudnessKey, 1) != 0;
    return s;
}

// Each call rewrites the file. If the first fails the second isn't tried, and if only the second
// fails the first value stays saved.
bool WriteSingAlong(IniFile& ini, const SingAlong& on) {
    return ini.setInt(kSettingsSection, kSingAlongKaraokeKey, on.karaoke) &&
           ini.setInt(kSettingsSection, kSingAlongOtherMidiKey, on.otherMidi);
}

}  // namespace tumbly
