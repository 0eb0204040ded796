// Copying a tune into the program's music folder.
#pragma once

#include <string>

namespace tumbly {

enum class CopyResult {
    Copied,  // the destination now holds the source's (expanded) content
    Failed,  // nothing changed: the source could not be read or the copy not written
};

// Copies source to dest, expanding a source in the old SZDD compressed format on
// the way. An existing destination is replaced: whoever calls asks the user first. The
// copy is written to a temporary of ours beside the destination and renamed over it, so
// a failed copy never leaves a half-written tune behind; one killed mid-way is removed
// at the next start. Only a regular source is copied. Safe on any thread.
CopyResult CopyDataFile(const std::string& source, const std::string& dest);

}  // namespace tumbly
