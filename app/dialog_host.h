// What the playlist editor and its dialogs need of the main window, and no more: the
// rotation, the shuffle setting, the preview player, the program's folders, its message
// boxes and where its windows go. The window implements it; the dialogs know nothing
// else of the window, and the window nothing of the dialogs.
#pragma once

#include <string>

#include "app/paths.h"
#include "core/playlist.h"
#include "core/ports.h"

class QWidget;

namespace tumbly {

class DialogHost {
public:
    virtual ~DialogHost() = default;
    virtual PlaylistStore& playlist() = 0;
    virtual bool shuffle() const = 0;
    virtual void setShuffle(bool on) = 0;
    // Plays a tune past the record changer, with no end notification; stopPreview ends it.
    virtual void preview(const std::string& path) = 0;
    virtual void stopPreview() = 0;
    virtual const Paths& paths() const = 0;
    // Message boxes of work done for a dialog (a copy that fails), and the window over
    // which the dialogs' own small windows are placed.
    virtual Ui& ui() = 0;
    virtual QWidget& window() = 0;
};

}  // namespace tumbly
