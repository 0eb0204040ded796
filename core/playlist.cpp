#include "playlist.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "fileio.h"
#include "ports.h"

namespace tumbly {

const std::array<const char*, 15> kDefaultTunes = {
    "music/Birthday.mid", "music/blu_funk.mid", "music/cantus.mid",  "music/classic.mid",
    "music/eazee.mid",    "music/ethnotec.mid", "music/king_wen.mid", "music/rave.mid",
    "music/rave_on.mid",  "music/rockday.mid",  "music/saints.mid",  "music/sleevie.mid",
    "music/street1.mid",  "music/terminum.mid", "music/weezil.mid",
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

const std::string PlaylistStore::cAppPathWithSeparator() const {
    if (!cAppPath.empty() && cAppPath.back() == '/') return cAppPath;
    return cAppPath + "/";
}

void PlaylistStore::LoadCurrentPlaylist() {
    int fd = OpenRegularFileForReading(currentPath_);
    if (fd < 0) {
        BuildPlaylist();
        return;
    }
    ::close(fd);
    LoadPlaylist(currentPath_);
}

bool PlaylistStore::LoadPlaylist(const std::string& lpszDatafile) {
    if (hwndList) hwndList->clear();
    int fd = OpenRegularFileForReading(lpszDatafile);
    if (fd < 0) return false;
    if (hwndList) hwndList->setRedraw(false);
    cPlayList.clear();
    nPlayCount = 0;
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
            if (hwndList) {
                hwndList->append(r.path);
                hwndList->setTicked(i, r.ticked);
            }
            if (r.ticked) {
                cPlayList.push_back(std::move(r.path));
                ++nPlayCount;
            }
            ++i;
        }
        std::memmove(chunk.data(), chunk.data() + used, have - used);
        have -= used;
    }
    nPlayNumber = -1;
    ::close(fd);
    if (hwndList) hwndList->setRedraw(true);
    return true;
}

bool PlaylistStore::SaveCurrentPlaylist() {
    std::string path = currentPath_;
    return SavePlaylist(path);
}

bool PlaylistStore::SavePlaylist(std::string& lpszDatafile) {
    if (std::string named = PlaylistFileName(lpszDatafile); named != lpszDatafile) {
        ui_.beep();
        lpszDatafile = std::move(named);
    }
    std::vector<PlyRecord> records;
    if (hwndList) {
        const int n = hwndList->count();
        records.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) records.push_back({hwndList->text(i), hwndList->isTicked(i)});
    }
    std::string error;
    if (!WriteFileAtomically(lpszDatafile, EncodePly(records), error)) {
        ui_.messageBox("Unable to save playlist:\n" + lpszDatafile + "\n" + error,
                       MessageIcon::Exclamation, true);
        return false;
    }
    return true;
}

void PlaylistStore::BuildPlaylist() {
    cPlayList.clear();
    nPlayCount = 0;
    const std::string base = cAppPathWithSeparator();
    for (const char* name : kDefaultTunes) {
        std::string path = base + name;
        if (hwndList) hwndList->append(path);
        cPlayList.push_back(std::move(path));
        ++nPlayCount;
    }
    if (hwndList) hwndList->setTicked(-1, true);
    nPlayNumber = -1;
}

void PlaylistStore::RebuildFromEditor() {
    cPlayList.clear();
    nPlayCount = 0;
    if (hwndList) {
        for (int i = 0; i < hwndList->count(); ++i) {
            if (hwndList->isTicked(i)) {
                cPlayList.push_back(hwndList->text(i));
                ++nPlayCount;
            }
        }
    }
    nPlayNumber = -1;
}

}  // namespace tumbly
