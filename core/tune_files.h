// What counts as a tune, and the M3U playlists other players write. Paths are bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "playlist.h"

namespace tumbly {

// .mid, .midi, .kar (karaoke MIDI), .rmi and .wav, in any case.
bool IsTunePath(std::string_view path);
// .m3u and .m3u8, in any case.
bool IsM3uPath(std::string_view path);

struct M3uPlaylist {
    std::vector<PlyRecord> entries;
    int skipped = 0;  // entries that are not local tunes, or too long for a playlist record
};

// Reads an M3U or M3U8 playlist as UTF-8: comment and #EXT lines are ignored, except our
// own line for an unticked entry; relative paths are taken from folder (the playlist's
// own folder); file:// URLs are decoded to bytes; other URLs are skipped and counted.
M3uPlaylist ParseM3u(std::string_view text, std::string_view folder);

// How long the tune at a path lasts, in microseconds, or -1 when that cannot be told.
using TuneLengthReader = std::function<std::int64_t(const std::string& path)>;

// An M3U8 file of the entries in order. Ticked entries are plain lines that every player
// reads, after an #EXTINF line with the length in seconds (-1 when not told); an
// unticked entry is kept in a comment line that only we read back. A path that is not
// valid UTF-8 is written as a file:// URL so that its bytes survive.
std::string WriteM3u8(const std::vector<PlyRecord>& entries, const TuneLengthReader& lengthMicros = {});

// The playlist editor's Load for records that come from elsewhere: the records and the
// rotation become exactly these, as a .ply load does.
void LoadRecords(PlaylistStore& store, const std::vector<PlyRecord>& records);

// Files from outside the editor (the command line, a drop on the face): each tune is put,
// ticked, at the end of the rotation, of the store's records, and of
// current.ply (which starts from the default tunes when it does not exist yet). A tune
// already ticked in the rotation is not added twice. rotationIndex gives, per tune, its
// place in the rotation; error is set when current.ply could not be written (the
// rotation has the tunes all the same).
struct AppendedTunes {
    std::vector<int> rotationIndex;
    std::string error;
};
AppendedTunes AppendTunes(PlaylistStore& store, const std::vector<std::string>& tunes);

// How long a RIFF WAVE image lasts, in microseconds, from its header (bounded by the
// bytes there are), or -1 when it cannot be told. For sounds held in memory (the coin's);
// tunes are measured by the audio module that plays them.
std::int64_t WavLengthMicros(std::string_view head, std::uint64_t fileSize);

}  // namespace tumbly
