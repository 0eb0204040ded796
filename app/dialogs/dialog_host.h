// What the playlist editor and its dialogs need of the main window, and no more: the
// rotation, the shuffle setting, the preview player, the program's folders, where its
// windows go and at what zoom. The window implements it; the dialogs know nothing else
// of the window, and the window nothing of the dialogs.
#pragma once

#include <cstdint>
#include <string>

#include <QFont>

#include "app/shell/paths.h"
#include "app/shell/pixel_zoom.h"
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
    // The window over which the dialogs' own small windows are placed.
    virtual QWidget& window() = 0;
    // The zoom the face and the editor's skin are drawn at (1 to 3), how their pixels
    // map onto the screen, and the dialogs' font for it.
    virtual int zoom() const = 0;
    virtual const PixelZoom& pixelZoom() const = 0;
    virtual QFont dialogFont() const = 0;
    // How long the tune at path lasts, in microseconds, as the music device reads it;
    // -1 when that cannot be told.
    virtual std::int64_t tuneLengthMicros(const std::string& path) const = 0;
};

}  // namespace tumbly
