// Small POSIX helpers shared by the playlist and settings stores.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tumbly {

// Opens path for reading only if it is a regular file (never blocks on a FIFO, never
// reads a device). Returns a file descriptor or -1 with errno set.
int OpenRegularFileForReading(const std::string& path);

// Reads a whole regular file of at most maxBytes. False when it cannot be read in full;
// then error says why (empty, with errno ENOENT, when there is no such file).
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error,
                   std::size_t maxBytes = std::numeric_limits<std::size_t>::max());
bool ReadSmallFile(const std::string& path, std::vector<std::uint8_t>& out, std::size_t maxBytes = 16u << 20);

// The file a save of path really replaces: path with every symbolic link along the way
// to the file itself followed (the file need not exist yet). Folders are left as given.
std::string SaveTarget(const std::string& path);

// Our temporaries are hidden and carry a fixed mark, a name no user picks:
// ".<name>.tumbly-XXXXXX.tmp" beside the file <name> they will become.
// Creates one for path (an ordinary file) and returns its descriptor, or -1 with errno set.
int CreateTemporaryBeside(const std::string& path, std::string& temporary);
bool IsTemporaryName(const std::string& name, const std::string& of = {});

// Replaces path (through any links, see SaveTarget) with data so that a crash at any
// moment leaves either the old or the new content: a temporary file in the target's
// folder, flushed, then renamed over it. An existing file's mode is kept; a new file's
// follows the umask. On failure the old file is untouched and error says why.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& data, std::string& error);

// Removes the temporaries that a save of path left behind when the process was killed
// mid-save: regular files named as above for path's file, in its target's folder.
void RemoveLeftoverTemporaries(const std::string& path);
// Removes every temporary of ours in dir, a folder only we write into (the copied
// tunes), whatever file it was for.
void RemoveLeftoverTemporariesIn(const std::string& dir);

bool MakeDirectories(const std::string& dir);

}  // namespace tumbly
