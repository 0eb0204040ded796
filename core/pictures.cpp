// Loading the jukebox's picture set.
#include "pictures.h"

#include <string>
#include <string_view>

#include "ports.h"

namespace tumbly {

namespace {

// Fills the jukebox's picture set by asking Ui for each picture under its resource name. Animation
// frames have names made of a stem and a number, so they go through one shared loop that joins the
// two. The full load covers every field, and the worm frames can later be swapped on their own
// when the worm turns round.
std::string Numbered(std::string_view stem, int n) {
    return std::string(stem) + std::to_string(n);
}

// The array's own size sets how many frames are asked for, so changing a size in the struct
// changes the names requested: coinFrames holds 6, and first 0 gives BMP_COIN0 to BMP_COIN5.
template <std::size_t N>
void LoadFrames(Ui& ui, std::array<Image, N>& frames, std::string_view stem, int first) {
    for (std::size_t i = 0; i < N; ++i) frames[i] = ui.loadPicture(Numbered(stem, first + static_cast<int>(i)));
}

}  // namespace

void Pictures::load(Ui& ui) {
    face = ui.loadPicture("BMP_JUKEBOX");
    LoadFrames(ui, spinFrames, "BMP_DISK", 0);
    stopPressed = ui.loadPicture("BMP_STOP");
    exitPressed = ui.loadPicture("BMP_EXIT");
    skipPressed = ui.loadPicture("BMP_SKIP");
    LoadFrames(ui, coinFrames, "BMP_COIN", 0);
    LoadFrames(ui, armFrames, "BMP_ARM", 0);
    LoadFrames(ui, recordFrames, "BMP_DOWN", 0);
    LoadFrames(ui, bounceFrames, "BMP_BOUNCE", 1);
    // The speaker names go up in steps of two, which LoadFrames cannot do: i from 0 to 3 gives
    // BMP_SPEAKER1, 3, 5 and 7.
    for (int i = 0; i < 4; ++i) speakerFrames[i] = ui.loadPicture(Numbered("BMP_SPEAKER", 1 + 2 * i));
    LoadFrames(ui, leftFootFrames, "BMP_LEFTFOOT", 1);
    LoadFrames(ui, rightFootFrames, "BMP_RIGHTFOOT", 1);
    spider = ui.loadPicture("BMP_SPIDER11");
    LoadFrames(ui, manFrames, "BMP_MAN", 1);
    LoadFrames(ui, noteFrames, "BMP_NOTE", 1);
    LoadFrames(ui, whaleFrames, "BMP_WHALE", 1);
    LoadFrames(ui, wormFrames, "BMP_WORM", 1);
}

void Pictures::loadWorms(Ui& ui, bool facingRight) {
    for (auto& w : wormFrames) w = Image();
    LoadFrames(ui, wormFrames, facingRight ? "BMP_WORMBACK" : "BMP_WORM", 1);
}

}  // namespace tumbly
