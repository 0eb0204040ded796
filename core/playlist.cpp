// The playlist store (records, ticks, rotation) and the .ply playlist file.
#include "playlist.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "fileio.h"
#include "ports.h"

namespace tumbly {

// Turns playlist file images into records and back, and keeps two lists: the records with their
// ticks, and the rotation, a copy of the ticked paths. A load runs from file bytes through
// ParsePly into replaceWith, which swaps the records and remakes the rotation between two watcher
// calls. Ticking, appending and removing change the records alone, so the rotation lags behind
// until rebuildRotation runs; addToRotation extends both. loadCurrentPlaylist sets the unreadable
// flag that saveCurrentPlaylist consults, so the load has to come first.
const std::array<const char*, 15> kDefaultTunes = {
    "music/Birthday.mid", "music/blu_funk.mid", "music/cantus.mid",  "music/classic.mid",  "music/eazee.mid",
    "music/ethnotec.mid", "music/king_wen.mid", "music/rave.mid",    "music/rave_on.mid",  "music/rockday.mid",
    "music/saints.mid",   "music/sleevie.mid",  "music/street1.mid", "music/terminum.mid", "music/weezil.mid",
};

// The search covers bytes 0 to 254 and stops short of the tick byte. Without a NUL it ends at 255,
// which the minimum cuts to 254. Any non-zero tick byte counts as ticked.
PlyRecord DecodePlyRecord(std::span<const std::uint8_t, kPlyRecordSize> record) {
    const auto* begin = record.data();
    const auto* nul = std::find(begin, begin + kPlyMaxPath + 1, std::uint8_t{0});
    std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(nul - begin), kPlyMaxPath);
    return {std::string(reinterpret_cast<const char*>(begin), len), record[255] != 0};
}

// All or nothing: out is emptied at the start and again at a bad record, so the caller never gets
// half a list. An empty image is a valid playlist without records.
bool ParsePly(std::span<const std::uint8_t> bytes, std::vector<PlyRecord>& out, std::string& error) {
    out.clear();
    if (bytes.size() % kPlyRecordSize != 0) {
        error = "not a playlist file (its length is not a whole number of 256-byte records)";
        return false;
    }
    out.reserve(bytes.size() / kPlyRecordSize);
    for (std::size_t at = 0; at < bytes.size(); at += kPlyRecordSize) {
        const auto record = bytes.subspan(at).first<kPlyRecordSize>();
        const auto nul = std::find(record.begin(), record.begin() + kPlyMaxPath + 1, std::uint8_t{0});
        if (nul == record.begin() || nul == record.begin() + kPlyMaxPath + 1) {
            // Records are counted from 1 in the message: a bad one at byte 512 is record 3.
            error = "not a playlist file (record " + std::to_string(at / kPlyRecordSize + 1) + " holds no path)";
            out.clear();
            return false;
        }
        out.push_back(DecodePlyRecord(record));
    }
    return true;
}

// The buffer starts zeroed and at most 254 bytes are copied, so byte 254 stays 0 and ends even the
// longest path. A path of 300 bytes loses its last 46.
std::vector<std::uint8_t> EncodePly(const std::vector<PlyRecord>& records) {
    std::vector<std::uint8_t> out(records.size() * kPlyRecordSize, 0);
    std::size_t at = 0;
    for (const auto& r : records) {
        const std::size_t len = std::min(r.path.size(), kPlyMaxPath);
        std::memcpy(out.data() + at, r.path.data(), len);
        out[at + 255] = r.ticked ? 1 : 0;
        at += kPlyRecordSize;
    }
    return out;
}

PlyFile ReadPlyFile(const std::string& path) {
    PlyFile file;
    std::vector<std::uint8_t> bytes;
    // A playlist of 150 000 records is 38 MiB; anything larger is not one of ours.
    if (!ReadWholeFile(path, bytes, file.error, std::size_t{64} << 20)) {
        // An empty error after a failed read is the only sign of a missing file here, so nothing
        // may write to error in between.
        file.status = file.error.empty() ? PlyFile::Status::Missing : PlyFile::Status::Unreadable;
        return file;
    }
    file.status = ParsePly(bytes, file.records, file.error) ? PlyFile::Status::Read : PlyFile::Status::Unreadable;
    return file;
}

// Only a dot after the last slash counts: "/a.b/list" becomes "/a.b/list.ply", while
// "/a.b/list.txt" stays as it is.
std::string PlaylistFileName(std::string path) {
    const auto slash = path.find_last_of('/');
    const auto name = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', name) == std::string::npos) path += ".ply";
    return path;
}

std::string PlaylistStore::appPathWithSeparator() const {
    if (!appPath_.empty() && appPath_.back() == '/') return appPath_;
    return appPath_ + "/";
}

void PlaylistStore::loadCurrentPlaylist() {
    PlyFile file = ReadPlyFile(currentPath_);
    currentUnreadable_ = file.status == PlyFile::Status::Unreadable;
    if (file.status == PlyFile::Status::Missing) {
        buildDefaultPlaylist();
        return;
    }
    // For an unreadable file the records are empty at this point, so this clears the store.
    replaceWith(std::move(file.records));
    // currentTold_ is not reset, so a second unreadable load queues no second notice.
    if (currentUnreadable_ && !currentTold_) {
        currentTold_ = true;
        currentNotice_ = "Unable to open playlist:\n" + currentPath_ + "\n" + file.error +
                         "\n\nThe jukebox starts with an empty playlist and does not write over this file "
                         "until you make a playlist in the editor and press OK.";
    }
}

std::string PlaylistStore::takeCurrentPlaylistNotice() {
    return std::exchange(currentNotice_, {});
}

bool PlaylistStore::loadPlaylist(const std::string& path, std::string* error) {
    PlyFile file = ReadPlyFile(path);
    if (file.status != PlyFile::Status::Read) {
        // A missing file comes back with an empty error, so the text is supplied here.
        if (error) *error = file.status == PlyFile::Status::Missing ? "No such file or directory" : file.error;
        return false;
    }
    replaceWith(std::move(file.records));
    return true;
}

// replaced() comes after the rotation is remade, so a watcher that looks at the store then finds
// both lists in step and playIndex at -1.
void PlaylistStore::replaceWith(std::vector<PlyRecord> records) {
    if (watcher_) watcher_->aboutToReplace();
    records_ = std::move(records);
    rebuildRotation();
    if (watcher_) watcher_->replaced();
}

bool PlaylistStore::saveCurrentPlaylist() {
    // The user was told the file could not be read; an empty list written over it would
    // lose their playlist for nothing.
    if (currentUnreadable_ && records_.empty()) return true;
    // savePlaylist may rename its argument; the copy keeps currentPath_ unchanged.
    std::string path = currentPath_;
    if (!savePlaylist(path)) return false;
    // The file now holds our own records, so from here on an empty list may be saved over it too.
    currentUnreadable_ = false;
    return true;
}

// path keeps the added extension even when the write fails, so the caller sees the name that was
// tried.
bool PlaylistStore::savePlaylist(std::string& path) {
    if (std::string named = PlaylistFileName(path); named != path) {
        ui_.beep();
        path = std::move(named);
    }
    std::string error;
    if (!WriteFileAtomically(path, EncodePly(records_), error)) {
        ui_.messageBox("Unable to save playlist:\n" + path + "\n" + error, MessageIcon::Exclamation, true);
        return false;
    }
    return true;
}

void PlaylistStore::buildDefaultPlaylist() {
    std::vector<PlyRecord> defaults;
    defaults.reserve(kDefaultTunes.size());
    const std::string base = appPathWithSeparator();
    for (const char* name : kDefaultTunes) defaults.push_back({base + name, true});
    replaceWith(std::move(defaults));
}

void PlaylistStore::rebuildRotation() {
    rotation_.clear();
    for (const PlyRecord& r : records_)
        if (r.ticked) rotation_.push_back(r.path);
    // An index into the old rotation could name another tune in the new one.
    playIndex = -1;
}

bool PlaylistStore::contains(const std::string& path) const {
    return std::any_of(records_.begin(), records_.end(), [&](const PlyRecord& r) { return r.path == path; });
}

void PlaylistStore::setTicked(int index, bool ticked) {
    if (index < 0 || index >= count()) return;
    PlyRecord& r = records_[static_cast<std::size_t>(index)];
    if (r.ticked == ticked) return;
    r.ticked = ticked;
    if (watcher_) watcher_->ticksChanged(index, index);
}

void PlaylistStore::setAllTicked(bool ticked) {
    for (PlyRecord& r : records_) r.ticked = ticked;
    // Without the empty check the watcher would be told of rows 0 to -1.
    if (watcher_ && !records_.empty()) watcher_->ticksChanged(0, count() - 1);
}

void PlaylistStore::append(std::vector<PlyRecord> more) {
    if (more.empty()) return;
    const int first = count();
    // The range is worked out before the insert: 2 tunes added to 3 records become rows 3 to 4.
    if (watcher_) watcher_->aboutToAppend(first, first + static_cast<int>(more.size()) - 1);
    records_.insert(records_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    if (watcher_) watcher_->appended();
}

void PlaylistStore::removeRows(const std::vector<int>& rows) {
    // Run by run from the back, so that the rows still to go keep their numbers.
    for (std::size_t end = rows.size(); end > 0;) {
        // Finds the start of a run of neighbouring rows: for 1, 2, 5 it removes row 5 first, then
        // 1 to 2 in one go.
        std::size_t start = end - 1;
        while (start > 0 && rows[start - 1] == rows[start] - 1) --start;
        const int first = rows[start], last = rows[end - 1];
        // A run that reaches outside the list is skipped whole: with 4 records, a run of 3 to 4
        // removes nothing.
        if (first >= 0 && last < count()) {
            if (watcher_) watcher_->aboutToRemove(first, last);
            records_.erase(records_.begin() + first, records_.begin() + last + 1);
            if (watcher_) watcher_->removed();
        }
        end = start;
    }
}

// Only the rotation is searched, not the records. A new tune goes at the end, so playIndex and
// places returned earlier stay right.
int PlaylistStore::addToRotation(const std::string& tune) {
    if (const auto have = std::find(rotation_.begin(), rotation_.end(), tune); have != rotation_.end())
        return static_cast<int>(have - rotation_.begin());
    rotation_.push_back(tune);
    append({{tune, true}});
    return rotationSize() - 1;
}

}  // namespace tumbly
