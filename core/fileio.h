// Small POSIX helpers shared by the playlist and settings stores.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tumbly {

// Opens path for reading only if it is a regular file (never blocks on a FIFO, never
// reads a device). Returns a file descriptor or -1.
int OpenRegularFileForReading(const std::string& path);

// Reads a whole regular file of at most maxBytes. False when it cannot be read.
bool ReadSmallFile(const std::string& path, std::vector<std::uint8_t>& out,
                   std::size_t maxBytes = 16u << 20);

// Replaces path with data so that a crash at any moment leaves either the old or the
// new content: a temporary file in the same folder, flushed, then renamed over path.
// On failure the old file is untouched and error says why.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& data,
                         std::string& error);

// Removes the temporaries that a WriteFileAtomically of path left behind when the
// process was killed mid-save (path + "." + six characters, regular files only).
void RemoveLeftoverTemporaries(const std::string& path);

bool MakeDirectories(const std::string& dir);

}  // namespace tumbly
