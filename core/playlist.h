// The play rotation and the .ply playlist file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tumbly {

class Ui;

// The playlist editor's list: every tune the user has put in, ticked or not. It exists
// only while the editor is open.
class EditorList {
public:
    virtual ~EditorList() = default;
    virtual void clear() = 0;
    virtual void append(const std::string& path) = 0;
    // index -1 ticks or unticks every item.
    virtual void setTicked(int index, bool ticked) = 0;
    virtual int count() const = 0;
    virtual std::string text(int index) const = 0;
    virtual bool isTicked(int index) const = 0;
    virtual void setRedraw(bool on) = 0;
};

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

class PlaylistStore {
public:
    // appPath: the program directory; currentPath: where current.ply lives.
    PlaylistStore(Ui& ui, std::string appPath, std::string currentPath)
        : ui_(ui), appPath_(std::move(appPath)), currentPath_(std::move(currentPath)) {}

    void setEditorList(EditorList* list) { editorList_ = list; }
    EditorList* editorList() const { return editorList_; }
    const std::string& currentPlaylistPath() const { return currentPath_; }

    // A missing current.ply gives the default tunes. One that exists but cannot be read
    // gives an empty list, is never written over by saveCurrentPlaylist until the user has
    // built a list of their own, and is told once through takeCurrentPlaylistNotice.
    void loadCurrentPlaylist();
    // False, with error set and the list, ticks and rotation exactly as they were, when
    // the file cannot be read or is not a playlist file.
    bool loadPlaylist(const std::string& path, std::string* error = nullptr);
    // The editor's list (when open) and the rotation become exactly these records.
    void replaceWith(const std::vector<PlyRecord>& records);
    // Writes current.ply from the editor's list; an unreadable current.ply with an empty
    // list is kept as it is (true: nothing of the user's was lost).
    bool saveCurrentPlaylist();
    bool currentPlaylistUnreadable() const { return currentUnreadable_; }
    // The message about an unreadable current.ply, once; empty afterwards or when fine.
    std::string takeCurrentPlaylistNotice();
    // Adds ".ply" (after a beep) as PlaylistFileName says. False, with the old
    // file kept and a message shown, when it cannot be written.
    bool savePlaylist(std::string& path);
    void buildDefaultPlaylist();
    // The editor's OK: the rotation becomes the ticked items in list order.
    void rebuildFromEditor();

    // The play rotation. It may grow past 150 entries; nothing relies on that limit.
    std::vector<std::string> rotation;
    int rotationCount = 0;
    int playIndex = -1;  // the tune playing or last chosen; -1 before the first

    const std::string appPathWithSeparator() const;

private:
    Ui& ui_;
    std::string appPath_;
    std::string currentPath_;
    EditorList* editorList_ = nullptr;
    bool currentUnreadable_ = false;
    bool currentTold_ = false;
    std::string currentNotice_;
};

}  // namespace tumbly
