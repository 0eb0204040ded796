// Tunes and records that come from elsewhere into the playlist store.
#include "append_tunes.h"

#include <algorithm>

#include "fileio.h"

namespace tumbly {

void LoadRecords(PlaylistStore& store, const std::vector<PlyRecord>& records) {
    store.replaceWith(records);
}

AppendedTunes AppendTunes(PlaylistStore& store, const std::vector<std::string>& tunes) {
    AppendedTunes result;
    std::vector<PlyRecord> added;
    for (const std::string& tune : tunes) {
        const int before = store.rotationSize();
        result.rotationIndex.push_back(store.addToRotation(tune));
        if (store.rotationSize() > before) added.push_back({tune, true});
    }
    if (added.empty()) return result;

    // The records already in the file are kept as they are; a file that cannot be read,
    // or is not a playlist, is never written over.
    const std::string& path = store.currentPlaylistPath();
    PlyFile current = ReadPlyFile(path);
    if (current.status == PlyFile::Status::Unreadable) {
        result.error = path + ": " + current.error;
        return result;
    }
    if (current.status == PlyFile::Status::Missing)
        for (const char* name : kDefaultTunes) current.records.push_back({store.appPathWithSeparator() + name, true});
    std::vector<std::uint8_t> bytes = EncodePly(current.records);
    const std::vector<std::uint8_t> more = EncodePly(added);
    bytes.insert(bytes.end(), more.begin(), more.end());
    WriteFileAtomically(path, bytes, result.error);
    return result;
}

}  // namespace tumbly
