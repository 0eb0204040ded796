// Another player's playlist file read into entries: M3U and PLS by the core, XSPF (XML)
// here with Qt's reader.
#pragma once

#include <string>
#include <string_view>

#include "core/playlist_formats.h"

namespace tumbly {

// The tracks' first locations, in order, through PlaylistEntryPath and the same rules as
// ParseM3u. A document that is not well-formed XSPF sets error and gives no entries.
M3uPlaylist ParseXspf(std::string_view text, std::string_view folder, std::string& error);

struct OtherPlaylistFile {
    M3uPlaylist list;
    std::string error;  // empty when the file was read
};
// The format by the name's extension; relative entries are taken from the file's folder.
OtherPlaylistFile ReadOtherPlaylist(const std::string& path);

}  // namespace tumbly
