// Tunes and records that come from elsewhere into the playlist store: the editor's Load
// of another player's playlist, and files given from outside the editor.
#pragma once

#include <string>
#include <vector>

#include "playlist.h"

namespace tumbly {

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

}  // namespace tumbly
