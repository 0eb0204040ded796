// The core jukebox over the real pictures of the resources: whatever repaints part of
// the face while a tune plays must show the deck as it is, with the arm lowered.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstring>
#include <string>
#include <vector>

#include "core/quiet_ports.h"
#include "tests/core/fakes.h"

namespace tumbly::testing {
namespace {

constexpr Rect kArmRect{159, 36, 159 + 83, 36 + 82};

Image ResourceImage(std::string_view name) {
    const QString path = ":/resources/" + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + ".png";
    const QImage q = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (q.isNull()) return {};
    Image out(q.width(), q.height());
    for (int y = 0; y < q.height(); ++y)
        std::memcpy(out.row(y), q.constScanLine(y), static_cast<std::size_t>(q.width()) * 4);
    return out;
}

class ResourceUi : public QuietUi {
public:
    Image loadPicture(std::string_view name) override { return ResourceImage(name); }
};

struct RealRig {
    FakeScreen screen;
    FakeDevice device;
    FakeSound sound;
    ResourceUi ui;
    ScriptedRandom random;
    Jukebox jukebox{{screen, device, sound, ui, random}, "/opt/juke/", "/nonexistent/current.ply"};

    RealRig() {
        jukebox.create();
        jukebox.paint();
    }
};

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr Rect kDiskRect{94, 88, 94 + 149, 88 + 44};

// The deck as it may be seen while a tune plays: the lowered arm, or where the turntable
// frames are drawn, any of them (the arm's edges blend with the record's shines).
struct PlayingDeck {
    Image armDown = ResourceImage("BMP_ARM0");
    Image armUp = ResourceImage("BMP_ARM7");
    std::vector<Image> disks;
    PlayingDeck() {
        for (int k = 0; k < 5; ++k) disks.push_back(ResourceImage("BMP_DISK" + std::to_string(k)));
    }
    bool lowered(int x, int y, std::uint32_t shown) const {
        if (shown == armDown.pixel(x - kArmRect.left, y - kArmRect.top)) return true;
        if (x < kDiskRect.left || x >= kDiskRect.right || y < kDiskRect.top || y >= kDiskRect.bottom) return false;
        for (const Image& d : disks)
            if (shown == d.pixel(x - kDiskRect.left, y - kDiskRect.top)) return true;
        return false;
    }
};

// Pixels of the arm's area where the lowered and the raised arm differ, and how many of
// them the screen shows lowered (want all) and raised (want none). A black pixel may be
// a passing actor's, so underBlackActor leaves black pixels out.
struct ArmSeen {
    int armPixels = 0, lowered = 0, raised = 0;
};

ArmSeen LookAtArm(const Image& screen, const PlayingDeck& deck, bool underBlackActor = false) {
    ArmSeen seen;
    for (int y = kArmRect.top; y < kArmRect.bottom; ++y)
        for (int x = kArmRect.left; x < kArmRect.right; ++x) {
            const std::uint32_t down = deck.armDown.pixel(x - kArmRect.left, y - kArmRect.top);
            const std::uint32_t up = deck.armUp.pixel(x - kArmRect.left, y - kArmRect.top);
            const std::uint32_t shown = screen.pixel(x, y);
            if (down == up || (underBlackActor && shown == kBlack)) continue;
            ++seen.armPixels;
            const bool lowered = deck.lowered(x, y, shown);
            seen.lowered += lowered;
            seen.raised += !lowered && shown == up;
        }
    return seen;
}

TEST(FaceWithRealPictures, NoGhostOfTheRaisedArmWhileATunePlays) {
    RealRig rig;
    const PlayingDeck deck;
    ASSERT_EQ(deck.armDown.width(), 83);
    ASSERT_EQ(deck.armUp.width(), 83);
    ASSERT_EQ(deck.disks.back().width(), 149);
    const ArmSeen idle = LookAtArm(rig.screen.fb, deck);
    ASSERT_GT(idle.armPixels, 200);
    EXPECT_EQ(idle.lowered, 0) << "the idle face shows the lowered arm";

    rig.random.values = {0};  // the coin sound
    rig.jukebox.coinClick();
    while (rig.jukebox.coinFalling()) rig.jukebox.coinTick();
    rig.jukebox.coinSoundEnded();
    for (int i = 0; i < 40 && rig.jukebox.state() != Jukebox::State::Playing; ++i) {
        rig.jukebox.tick();
        rig.jukebox.paint();
    }
    ASSERT_EQ(rig.jukebox.state(), Jukebox::State::Playing);
    rig.jukebox.tick();
    const ArmSeen playing = LookAtArm(rig.screen.fb, deck);
    EXPECT_EQ(playing.lowered, playing.armPixels);

    // Restored from minimised: the whole face is repainted.
    rig.jukebox.repaintAll();
    rig.jukebox.paint();
    const ArmSeen restored = LookAtArm(rig.screen.fb, deck);
    EXPECT_EQ(restored.raised, 0) << "ghost of the raised arm after a repaint";
    EXPECT_EQ(restored.lowered, restored.armPixels);

    // A floating note crosses the top of the face, over the deck window.
    rig.random.values = {99, 99, 0, 999, 2};
    rig.jukebox.schedulerTick();
    int raisedSeen = 0, loweredMissing = 0;
    for (int i = 0; i < 110; ++i) {
        rig.jukebox.tick();
        rig.jukebox.paint();
        const ArmSeen now = LookAtArm(rig.screen.fb, deck, true);
        raisedSeen = std::max(raisedSeen, now.raised);
        loweredMissing = std::max(loweredMissing, now.armPixels - now.lowered);
    }
    EXPECT_EQ(raisedSeen, 0) << "ghost of the raised arm under the floating note";
    EXPECT_EQ(loweredMissing, 0) << "the lowered arm was wiped";
    const ArmSeen after = LookAtArm(rig.screen.fb, deck);
    EXPECT_EQ(after.raised, 0) << "ghost of the raised arm after the note";
    EXPECT_EQ(after.lowered, after.armPixels);
    EXPECT_EQ(rig.random.values.size(), 0u);
    EXPECT_EQ(rig.jukebox.state(), Jukebox::State::Playing);
}

// At rest the paint shows the raised arm over the face picture: an actor passing over
// it (a spider that carries on after Stop) must rebuild its box from that, not from
// the picture's lowered arm.
TEST(FaceWithRealPictures, AnActorAtRestLeavesTheRaisedArmAsPainted) {
    RealRig rig;
    const Image before = rig.screen.fb;
    const Image sprite = ResourceImage("BMP_SPIDER11");
    ASSERT_GT(sprite.width(), 0);
    const int x = kArmRect.left + 20, y = kArmRect.top + 10;
    rig.jukebox.actors().startSpider({x, y}, 1000, 0);  // hangs in place for the one tick
    rig.jukebox.tick();
    int changedOutsideSprite = 0, spritePixels = 0;
    for (int py = kArmRect.top - 10; py < kArmRect.bottom + 10; ++py)
        for (int px = kArmRect.left - 10; px < kArmRect.right + 10; ++px) {
            const int u = px - (x - 10), v = py - (y - 10);  // the sprite lands at its box's corner
            const bool inSprite = u >= 0 && v >= 0 && u < sprite.width() && v < sprite.height() &&
                                  (sprite.pixel(u, v) | 0xFF000000u) != Image::kWhite;
            spritePixels += inSprite;
            if (!inSprite && rig.screen.fb.pixel(px, py) != before.pixel(px, py)) {
                ++changedOutsideSprite;
            }
        }
    EXPECT_GT(spritePixels, 50);
    EXPECT_EQ(changedOutsideSprite, 0) << "the actor's box wiped part of the raised arm";
}

}  // namespace
}  // namespace tumbly::testing
