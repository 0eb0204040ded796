#include "playlist_editor.h"

namespace tumbly {

// Filled in by the playlist editor.
void OpenPlaylistEditor(JukeboxWindow&) {}

}  // namespace tumbly
