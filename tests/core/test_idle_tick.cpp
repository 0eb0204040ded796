// The app skips the 100 ms tick while needsTick() says nothing would move. A run that
// skips them must make the same random draws and show the same pictures as one that
// ticks every time.
#include <random>

#include "core/fakes.h"

namespace tumbly::testing {
namespace {

// A long evening: coins, tunes ending by themselves, Skip, Stop, actors that outlive
// the music, in 100 ms steps with the 4-second scheduler every 40th.
class Evening {
public:
    explicit Evening(bool skipIdleTicks) : skip_(skipIdleTicks) {
        std::mt19937 gen(20261217);
        for (int i = 0; i < 200000; ++i) rig_.random.values.push_back(static_cast<int>(gen() & 0x7FFF));
    }
    void at(int step) {
        Jukebox& j = rig_.jukebox;
        // The user's doings, at fixed times.
        if (step % 3000 == 10) j.CoinClick();
        if (step % 3000 == 900) j.LButtonUp(100, 210);  // Skip
        if (step % 3000 == 1800) j.LButtonUp(70, 210);  // Stop
        // Every playing tune ends by itself after 50 s.
        if (j.state() == Jukebox::State::Playing && ++playedFor_ >= 500) {
            playedFor_ = 0;
            rig_.device.finish(j.mci.wDeviceID);
        }
        if (j.state() != Jukebox::State::Playing) playedFor_ = 0;
        rig_.deliverNotifications();
        if (step % 40 == 39) j.AnimationTick();
        if (!skip_ || j.needsTick()) {
            j.DriveTick();
        } else {
            ++skipped;
        }
        j.Paint();
    }
    const Rig& rig() const { return rig_; }
    int skipped = 0;

private:
    bool skip_;
    int playedFor_ = 0;
    Rig rig_;
};

TEST(IdleTick, SkippingTicksThatMoveNothingChangesNoDrawAndNoPicture) {
    Evening ticking(false), skipping(true);
    const int steps = 3 * 3000;
    for (int step = 0; step < steps; ++step) {
        ticking.at(step);
        skipping.at(step);
        const Rig &a = ticking.rig(), &b = skipping.rig();
        ASSERT_EQ(a.random.draws, b.random.draws) << "step " << step;
        ASSERT_EQ(a.ui.messages.size(), b.ui.messages.size()) << "step " << step;
        ASSERT_TRUE(a.screen.fb == b.screen.fb) << "the pictures differ at step " << step;
    }
    // Idle stretches (a third of each evening, and the spider hanging) were skipped.
    EXPECT_GT(skipping.skipped, steps / 4);
}

TEST(IdleTick, NothingNeedsTheTickAtRestAndEveryMovingPartDoes) {
    Rig rig;
    Jukebox& j = rig.jukebox;
    EXPECT_FALSE(j.needsTick());
    for (int* flag : {&j.bDriveOn, &j.bArmUp, &j.bArmDown, &j.bDiskUp, &j.bDiskDown}) {
        *flag = 1;
        EXPECT_TRUE(j.needsTick());
        *flag = 0;
    }
    // Actors without music: the speaker and the note wait, the hanging spider is still,
    // the others go on (or draw their last frame).
    for (int anim = ANIM_SPIDERDOWN; anim <= ANIM_BOUNCE; ++anim) {
        j.nAnimation = anim;
        const bool still = anim == ANIM_SPEAKER || anim == ANIM_NOTE || anim == ANIM_SPIDERWAIT;
        EXPECT_EQ(j.needsTick(), !still) << "actor " << anim;
        j.bMCIFlag = 1;
        EXPECT_EQ(j.needsTick(), anim != ANIM_SPIDERWAIT) << "actor " << anim << " with music";
        j.bMCIFlag = 0;
    }
}

}  // namespace
}  // namespace tumbly::testing
