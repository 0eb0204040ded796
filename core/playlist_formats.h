// The playlists other players write (M3U, PLS, XSPF): which names they have, how an
// entry becomes a local path, file URLs, and the PLS reader. Paths are bytes.
#pragma once

#include <string>
#include <string_view>

#include "tune_files.h"

namespace tumbly {

enum class PlaylistFormat { None, M3u, Pls, Xspf };

// By the name's extension, in any case: .m3u and .m3u8, .pls, .xspf.
PlaylistFormat PlaylistFormatOf(std::string_view path);
inline bool IsOtherPlayersPlaylist(std::string_view path) {
    return PlaylistFormatOf(path) != PlaylistFormat::None;
}

// "file://" and the path's bytes, every byte but letters, digits, "/-_.~" escaped.
std::string FileUrl(std::string_view path);
// %XX escapes to their bytes; a '%' without two hex digits after it stays as it is.
std::string PercentDecode(std::string_view s);

// The local path an entry of a playlist names, normalised, or an empty string when it
// names none: a file: URL (no host or localhost) decoded to its bytes, an absolute path
// as written, a relative one taken from folder. VLC writes relative entries
// percent-encoded; such an entry is decoded when the name as written does not exist
// (a real name may hold a '%').
std::string PlaylistEntryPath(std::string_view entry, std::string_view folder);

// Adds an entry to list when it names a local tune that fits a playlist record;
// otherwise counts it as skipped.
void AddPlaylistEntry(M3uPlaylist& list, std::string_view entry, std::string_view folder, bool ticked = true);

// A PLS playlist ("[playlist]", "FileN=" lines, in the order of N): the same rules as
// ParseM3u. Title, length and other keys are ignored.
M3uPlaylist ParsePls(std::string_view text, std::string_view folder);

}  // namespace tumbly
