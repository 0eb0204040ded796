// Names and roles of the face's controls for screen readers. The face is one picture;
// these are see-through widgets over its controls that take no clicks and paint nothing.
#pragma once

class QWidget;

namespace tumbly {

class JukeboxWindow;

// Names the coin slot (already a widget of its own) and adds Stop, Skip, Exit and the
// title line. The title line is named by the text it shows, kept up to date.
void AddAccessibleControls(JukeboxWindow& window, QWidget& coinSlot);

}  // namespace tumbly
