// Opening a tune the user named: only regular files, and never waiting on the open
// itself (a FIFO named like a tune would hold the caller for ever).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tumbly::audio {

// A descriptor open for reading, or -1 with a reason in plain words in error.
int openTuneFile(const std::string& path, std::string& error);

// The whole file, or false with a reason when it is not there, not a regular file,
// unreadable, or over largest bytes (tooLarge says why then).
bool readTuneFile(const std::string& path, std::size_t largest, const std::string& tooLarge,
                  std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace tumbly::audio
