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

// Encodes records into a file image through one reused buffer, zeroed once, so that the
// bytes after each path repeat an earlier, longer path exactly as saved files always have.
std::vector<std::uint8_t> EncodePly(const std::vector<PlyRecord>& records);

// The file a playlist saved under path is written to: ".ply" is added when the file's
// own name (not its folders') has no dot.
std::string PlaylistFileName(std::string path);

extern const std::array<const char*, 15> kDefaultTunes;

class PlaylistStore {
public:
    // appPath: the program directory (cAppPath); currentPath: where current.ply lives.
    PlaylistStore(Ui& ui, std::string appPath, std::string currentPath)
        : ui_(ui), cAppPath(std::move(appPath)), currentPath_(std::move(currentPath)) {}

    void setEditorList(EditorList* list) { hwndList = list; }
    EditorList* editorList() const { return hwndList; }
    const std::string& currentPlaylistPath() const { return currentPath_; }

    void LoadCurrentPlaylist();
    // False when the file could not be opened (the rotation is then unchanged).
    bool LoadPlaylist(const std::string& lpszDatafile);
    bool SaveCurrentPlaylist();
    // Adds ".ply" (after a beep) as PlaylistFileName says. False, with the old
    // file kept and a message shown, when it cannot be written.
    bool SavePlaylist(std::string& lpszDatafile);
    void BuildPlaylist();
    // The editor's OK: the rotation becomes the ticked items in list order.
    void RebuildFromEditor();

    // The play rotation. It may grow past 150 entries; nothing relies on that limit.
    std::vector<std::string> cPlayList;
    int nPlayCount = 0;
    int nPlayNumber = -1;

    const std::string cAppPathWithSeparator() const;

private:
    Ui& ui_;
    std::string cAppPath;
    std::string currentPath_;
    EditorList* hwndList = nullptr;
};

}  // namespace tumbly
