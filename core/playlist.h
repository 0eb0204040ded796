// The playlist store (the records with their ticks, and the rotation) and the .ply file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tumbly {

class Ui;

// One 256-byte record: the path in bytes 0..254, NUL-terminated, the tick in byte 255.
inline constexpr std::size_t kPlyRecordSize = 256;
inline constexpr std::size_t kPlyMaxPath = 254;

struct PlyRecord {
    std::string path;
    bool ticked = false;
};

// Decodes one record. A path without a NUL in the field is cut to what a record holds.
PlyRecord DecodePlyRecord(std::span<const std::uint8_t, kPlyRecordSize> record);

// A whole file image, or false with error saying why it is not a playlist: its length is
// not a whole number of records, or a record holds no path (empty, or no NUL before the
// tick byte). Text files (M3U, PLS, XSPF) have no NUL and are refused by the second rule.
bool ParsePly(std::span<const std::uint8_t> bytes, std::vector<PlyRecord>& out, std::string& error);

// Encodes records into a file image; the bytes after each path are zero, so that no
// fragment of another path reaches the file.
std::vector<std::uint8_t> EncodePly(const std::vector<PlyRecord>& records);

// Reading a .ply file: "does not exist" and "cannot be read" are told apart, because only
// the first may be answered with the default tunes.
struct PlyFile {
    enum class Status { Read, Missing, Unreadable } status = Status::Missing;
    std::vector<PlyRecord> records;
    std::string error;  // why it is Unreadable: a system error or "not a playlist file"
};
PlyFile ReadPlyFile(const std::string& path);

// The file a playlist saved under path is written to: ".ply" is added when the file's
// own name (not its folders') has no dot.
std::string PlaylistFileName(std::string path);

extern const std::array<const char*, 15> kDefaultTunes;

// The playlist: every tune the user has put in with its tick (the records, which the
// editor shows), and the play rotation, the ticked tunes as they were when it was last
// made. Ticking in the editor changes the records; only OK, a Load or tunes from outside
// change the rotation.
class PlaylistStore {
public:
    // Hears of every change to the records, before and after, so that a view of them
    // follows without asking again.
    class Watcher {
    public:
        virtual ~Watcher() = default;
        virtual void aboutToReplace() = 0;
        virtual void replaced() = 0;
        virtual void aboutToAppend(int first, int last) = 0;
        virtual void appended() = 0;
        virtual void aboutToRemove(int first, int last) = 0;
        virtual void removed() = 0;
        virtual void ticksChanged(int first, int last) = 0;
    };

    // appPath: the program directory; currentPath: where current.ply lives.
    PlaylistStore(Ui& ui, std::string appPath, std::string currentPath)
        : ui_(ui), appPath_(std::move(appPath)), currentPath_(std::move(currentPath)) {}

    void setWatcher(Watcher* watcher) { watcher_ = watcher; }
    Watcher* watcher() const { return watcher_; }
    const std::string& currentPlaylistPath() const { return currentPath_; }

    // A missing current.ply gives the default tunes. One that exists but cannot be read
    // gives an empty list, is never written over by saveCurrentPlaylist until the user has
    // built a list of their own, and is told once through takeCurrentPlaylistNotice.
    void loadCurrentPlaylist();
    // False, with error set and the records, ticks and rotation exactly as they were,
    // when the file cannot be read or is not a playlist file.
    bool loadPlaylist(const std::string& path, std::string* error = nullptr);
    // The records and the rotation become exactly these records; the rotation restarts.
    void replaceWith(std::vector<PlyRecord> records);
    // Writes current.ply from the records; an unreadable current.ply with no records is
    // kept as it is (true: nothing of the user's was lost).
    bool saveCurrentPlaylist();
    bool currentPlaylistUnreadable() const { return currentUnreadable_; }
    // The message about an unreadable current.ply, once; empty afterwards or when fine.
    std::string takeCurrentPlaylistNotice();
    // Writes the records. Adds ".ply" (after a beep) as PlaylistFileName says. False,
    // with the old file kept and a message shown, when it cannot be written.
    bool savePlaylist(std::string& path);
    // The fifteen default tunes, all ticked, as records and rotation.
    void buildDefaultPlaylist();
    // The editor's OK: the rotation becomes the ticked records in order and restarts.
    void rebuildRotation();

    const std::vector<PlyRecord>& records() const { return records_; }
    int count() const { return static_cast<int>(records_.size()); }
    bool contains(const std::string& path) const;
    void setTicked(int index, bool ticked);
    void setAllTicked(bool ticked);
    void append(std::vector<PlyRecord> more);
    // rows ascending, each once; the other records keep their order and ticks.
    void removeRows(const std::vector<int>& rows);

    // The play rotation. It may grow past 150 entries; nothing relies on that limit.
    const std::vector<std::string>& rotation() const { return rotation_; }
    int rotationSize() const { return static_cast<int>(rotation_.size()); }
    // A tune from outside the editor: its place in the rotation, where it is put at the
    // end (and among the records, ticked) unless it is there already.
    int addToRotation(const std::string& tune);
    int playIndex = -1;  // the tune playing or last chosen; -1 before the first

    std::string appPathWithSeparator() const;

private:
    Ui& ui_;
    std::string appPath_;
    std::string currentPath_;
    Watcher* watcher_ = nullptr;
    std::vector<PlyRecord> records_;
    std::vector<std::string> rotation_;
    bool currentUnreadable_ = false;
    bool currentTold_ = false;
    std::string currentNotice_;
};

}  // namespace tumbly
