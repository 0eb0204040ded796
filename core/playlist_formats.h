// The playlists other players write (M3U, PLS, XSPF): which names they have, how an
// entry becomes a local path, file URLs, the M3U reader and writer and the PLS reader.
// Paths are bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "playlist.h"

namespace tumbly {

enum class PlaylistFormat { None, M3u, Pls, Xspf };

// By the name's extension, in any case: .m3u and .m3u8, .pls, .xspf.
PlaylistFormat PlaylistFormatOf(std::string_view path);
inline bool IsOtherPlayersPlaylist(std::string_view path) {
    return PlaylistFormatOf(path) != PlaylistFormat::None;
}
inline bool IsM3uPath(std::string_view path) {
    return PlaylistFormatOf(path) == PlaylistFormat::M3u;
}

// What a playlist of another player (M3U, PLS or XSPF) holds for us.
struct M3uPlaylist {
    std::vector<PlyRecord> entries;
    int skipped = 0;  // entries that are not local tunes, or too long for a playlist record
};

// "file://" and the path's bytes, every byte but letters, digits, "/-_.~" escaped.
std::string FileUrl(std::string_view path);
// %XX escapes to their bytes; a '%' without two hex digits after it stays as it is.
std::string PercentDecode(std::string_view s);
// The local path a file: URL names, decoded to its bytes (whatever their encoding), or
// an empty string when it names none: another scheme, another host than localhost, a
// relative path, or a NUL, which no file name holds.
std::string FileUrlPath(std::string_view url);

// The local path an entry of a playlist names, normalised, or an empty string when it
// names none: a file: URL (no host or localhost) decoded to its bytes, an absolute path
// as written, a relative one taken from folder. VLC writes relative entries
// percent-encoded; such an entry is decoded when the name as written does not exist
// (a real name may hold a '%').
std::string PlaylistEntryPath(std::string_view entry, std::string_view folder);

// Adds an entry to list when it names a local tune that fits a playlist record;
// otherwise counts it as skipped.
void AddPlaylistEntry(M3uPlaylist& list, std::string_view entry, std::string_view folder, bool ticked = true);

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

// A PLS playlist ("[playlist]", "FileN=" lines, in the order of N): the same rules as
// ParseM3u. Title, length and other keys are ignored.
M3uPlaylist ParsePls(std::string_view text, std::string_view folder);

}  // namespace tumbly
