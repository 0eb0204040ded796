// Copying a tune into the program's music folder.
#pragma once

#include <string>

namespace tumbly {

class Ui;

enum class CopyResult {
    Copied,    // the destination now holds the source's (expanded) content
    Declined,  // the destination existed and the user kept it
    Failed,    // nothing changed: the source could not be read or the copy not written
};

// Copies source to dest, expanding a source in the old SZDD compressed format on
// the way. An existing destination is replaced only after the user says Yes. The copy is
// written to a temporary of ours beside the destination and renamed over it, so a failed
// copy never leaves a half-written tune behind and a refused one leaves both files
// untouched; one killed mid-way is removed at the next start. Only a regular source is
// copied.
CopyResult CopyDataFile(Ui& ui, const std::string& source, const std::string& dest);

}  // namespace tumbly
