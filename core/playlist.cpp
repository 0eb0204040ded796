#include "playlist.h"

#include <unistd.h>
#include <algorithm>
#include <cstring>

#include "fileio.h"
#include "ports.h"

namespace tumbly {

const std::array<const char*, 15> kDefaultTunes = {
    "music/Birthday.mid", "music/blu_funk.mid", "music/cantus.mid",  "music/classic.mid",  "music/eazee.mid",
    "music/ethnotec.mid", "music/king_wen.mid", "music/rave.mid",    "music/rave_on.mid",  "music/rockday.mid",
    "music/saints.mid",   "music/sleevie.mid",  "music/street1.mid", "music/terminum.mid", "music/weezil.mid",
};

PlyRecord DecodePlyRecord(std::span<const std::uint8_t, kPlyRecordSize> record) {
    const auto* begin = record.data();
    const auto* nul = std::find(begin, begin + kPlyMaxPath + 1, std::uint8_t{0});
    std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(nul - begin), kPlyMaxPath);
    return {std::string(reinterpret_cast<const char*>(begin), len), record[255] != 0};
}

std::vector<std::uint8_t> EncodePly(const std::vector<PlyRecord>& records) {
    std::vector<std::uint8_t> out;
    out.reserve(records.size() * kPlyRecordSize);
    std::array<std::uint8_t, kPlyRecordSize> buf{};
    for (const auto& r : records) {
        std::size_t len = std::min(r.path.size(), kPlyMaxPath);
        std::memcpy(buf.data(), r.path.data(), len);
        buf[len] = 0;
        buf[255] = r.ticked ? 1 : 0;
        out.insert(out.end(), buf.begin(), buf.end());
    }
    return out;
}

std::string PlaylistFileName(std::string path) {
    const auto slash = path.find_last_of('/');
    const auto name = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', name) == std::string::npos) path += ".ply";
    return path;
}

const std::string PlaylistStore::appPathWithSeparator() const {
    if (!appPath_.empty() && appPath_.back() == '/') return appPath_;
    return appPath_ + "/";
}

void PlaylistStore::loadCurrentPlaylist() {
    int fd = OpenRegularFileForReading(currentPath_);
    if (fd < 0) {
        buildDefaultPlaylist();
        return;
    }
    ::close(fd);
    loadPlaylist(currentPath_);
}

bool PlaylistStore::loadPlaylist(const std::string& path) {
    if (editorList_) editorList_->clear();
    int fd = OpenRegularFileForReading(path);
    if (fd < 0) return false;
    if (editorList_) editorList_->setRedraw(false);
    rotation.clear();
    rotationCount = 0;
    int i = 0;
    std::array<std::uint8_t, kPlyRecordSize> rec{};
    std::vector<std::uint8_t> chunk(kPlyRecordSize * 512);
    std::size_t have = 0;
    for (;;) {
        ssize_t n = ::read(fd, chunk.data() + have, chunk.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // end of file or an error: a partial record is ignored
        have += static_cast<std::size_t>(n);
        std::size_t used = 0;
        for (; have - used >= kPlyRecordSize; used += kPlyRecordSize) {
            std::memcpy(rec.data(), chunk.data() + used, kPlyRecordSize);
            PlyRecord r = DecodePlyRecord(rec);
            if (editorList_) {
                editorList_->append(r.path);
                editorList_->setTicked(i, r.ticked);
            }
            if (r.ticked) {
                rotation.push_back(std::move(r.path));
                ++rotationCount;
            }
            ++i;
        }
        std::memmove(chunk.data(), chunk.data() + used, have - used);
        have -= used;
    }
    playIndex = -1;
    ::close(fd);
    if (editorList_) editorList_->setRedraw(true);
    return true;
}

bool PlaylistStore::saveCurrentPlaylist() {
    std::string path = currentPath_;
    return savePlaylist(path);
}

bool PlaylistStore::savePlaylist(std::string& path) {
    if (std::string named = PlaylistFileName(path); named != path) {
        ui_.beep();
        path = std::move(named);
    }
    std::vector<PlyRecord> records;
    if (editorList_) {
        const int n = editorList_->count();
        records.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) records.push_back({editorList_->text(i), editorList_->isTicked(i)});
    }
    std::string error;
    if (!WriteFileAtomically(path, EncodePly(records), error)) {
        ui_.messageBox("Unable to save playlist:\n" + path + "\n" + error, MessageIcon::Exclamation, true);
        return false;
    }
    return true;
}

void PlaylistStore::buildDefaultPlaylist() {
    rotation.clear();
    rotationCount = 0;
    const std::string base = appPathWithSeparator();
    for (const char* name : kDefaultTunes) {
        std::string path = base + name;
        if (editorList_) editorList_->append(path);
        rotation.push_back(std::move(path));
        ++rotationCount;
    }
    if (editorList_) editorList_->setTicked(-1, true);
    playIndex = -1;
}

void PlaylistStore::rebuildFromEditor() {
    rotation.clear();
    rotationCount = 0;
    if (editorList_) {
        for (int i = 0; i < editorList_->count(); ++i) {
            if (editorList_->isTicked(i)) {
                rotation.push_back(editorList_->text(i));
                ++rotationCount;
            }
        }
    }
    playIndex = -1;
}

}  // namespace tumbly
