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
        if (step % 3000 == 10) rig_.coin();
        if (step % 3000 == 900) j.release(100, 210);  // Skip
        if (step % 3000 == 1800) j.release(70, 210);  // Stop
        // Every playing tune ends by itself after 50 s.
        if (j.state() == Jukebox::State::Playing && ++playedFor_ >= 500) {
            playedFor_ = 0;
            rig_.device.finish(j.music().deviceId());
        }
        if (j.state() != Jukebox::State::Playing) playedFor_ = 0;
        rig_.deliverNotifications();
        if (step % 40 == 39) j.schedulerTick();
        if (!skip_ || j.needsTick()) {
            j.tick();
        } else {
            ++skipped;
        }
        j.paint();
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
    EXPECT_FALSE(Rig().jukebox.needsTick());
    {
        Rig rig;
        rig.jukebox.changer().setSpinning(true);
        EXPECT_TRUE(rig.jukebox.needsTick()) << "the turntable";
    }
    for (Phase phase : {Phase::ArmUp, Phase::ArmDown, Phase::RecordUp, Phase::RecordDown}) {
        Rig rig;
        rig.jukebox.changer().begin(phase);
        EXPECT_TRUE(rig.jukebox.needsTick()) << "phase " << static_cast<int>(phase);
    }
    // Actors without music: the speaker and the note wait, the hanging spider is still,
    // the others go on (or draw their last frame).
    for (int a = static_cast<int>(Actor::SpiderDown); a <= static_cast<int>(Actor::Bounce); ++a) {
        Rig rig;
        const auto actor = static_cast<Actor>(a);
        rig.jukebox.actors().start(actor);
        const bool still = actor == Actor::Speaker || actor == Actor::Note || actor == Actor::SpiderWait;
        EXPECT_EQ(rig.jukebox.needsTick(), !still) << "actor " << a;
        EXPECT_EQ(rig.jukebox.actors().wouldDraw(true), actor != Actor::SpiderWait) << "actor " << a << " with music";
    }
}

}  // namespace
}  // namespace tumbly::testing
