// The skinned playlist editor, opened modally over the main window.
#pragma once

namespace tumbly {

class JukeboxWindow;

void OpenPlaylistEditor(JukeboxWindow& main);

}  // namespace tumbly
