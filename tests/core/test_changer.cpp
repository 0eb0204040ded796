// The record changer: coin to music, tune to tune, Stop, Skip and both failure paths,
// driven tick by tick.
#include <map>

#include "core/fakes.h"

namespace tumbly::testing {
namespace {

// What one tick drew: picture names at their positions, in drawing order.
std::vector<std::string> DrawnBy(Rig& rig, const std::function<void()>& action) {
    // The map is filled once, from the pictures the first rig has loaded, and then serves every
    // later rig. That works because a picture's colour is computed from its name alone.
    static std::map<std::uint32_t, std::string> byColour;
    if (byColour.empty()) {
        for (const std::string& n : rig.ui.picturesLoaded) byColour[PictureColour(n)] = n;
        for (int i = 1; i <= 5; ++i)
            byColour[PictureColour("BMP_WORMBACK" + std::to_string(i))] = "BMP_WORMBACK" + std::to_string(i);
    }
    // Presents left from earlier calls would otherwise be counted as drawn by this action.
    rig.screen.presents.clear();
    action();
    std::vector<std::string> out;
    for (const Rect& r : rig.screen.presents) {
        // A picture is recognised by the pixel at the top left corner of its rectangle, and a
        // colour not in the map gives "?". The pixels are read after the whole action, so two
        // presents at one corner would both get the name of the later picture.
        auto it = byColour.find(rig.at(r.left, r.top));
        out.push_back((it == byColour.end() ? std::string("?") : it->second) + "@" + std::to_string(r.left) + "," +
                      std::to_string(r.top));
    }
    return out;
}

// The position is part of the string, so the right frame at the wrong place fails as well.
std::string Down(int n) {
    return "BMP_DOWN" + std::to_string(n) + "@95,105";
}
std::string Arm(int n) {
    return "BMP_ARM" + std::to_string(n) + "@159,36";
}
std::string Disk(int n) {
    return "BMP_DISK" + std::to_string(n) + "@94,88";
}

// One row stands for one tick. The state is the one found after that tick, so a change belongs to
// the row of the tick that makes it.
struct Expect {
    std::vector<std::string> drawn;
    Jukebox::State state;
};

// Goes on from wherever the rig stands, which lets a test check one stretch, act, and check the
// next. A row with an empty list demands that its tick draws nothing.
void RunTimeline(Rig& rig, const std::vector<Expect>& rows, const char* what) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto drawn = DrawnBy(rig, [&] { rig.jukebox.tick(); });
        EXPECT_EQ(drawn, rows[i].drawn) << what << ", tick " << i + 1;
        EXPECT_EQ(rig.jukebox.state(), rows[i].state) << what << ", tick " << i + 1;
    }
}

// A movement is eight ticks with a frame each: from 0 with step 1 gives frames 0 to 7, from 7 with
// step -1 gives 7 to 0. All rows get the same state, so where the state changes on the last tick
// the caller overwrites that row.
std::vector<Expect> Phase(const std::function<std::string(int)>& frame, int from, int step, Jukebox::State s) {
    std::vector<Expect> rows;
    rows.reserve(8);
    for (int i = 0; i < 8; ++i) rows.push_back({{frame(from + step * i)}, s});
    return rows;
}

std::vector<Expect> Concat(std::initializer_list<std::vector<Expect>> parts) {
    std::vector<Expect> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

constexpr auto Idle = Jukebox::State::Idle;
constexpr auto Starting = Jukebox::State::Starting;
constexpr auto Playing = Jukebox::State::Playing;

TEST(RecordChanger, CoinToMusicThenTuneToTune) {
    Rig rig;
    rig.random.values = {4};  // coin sound 5
    // This takes the coin through its fall and the end of its sound, so the jukebox is already
    // Starting on return and the next tick is the first of the changer.
    rig.coin();
    EXPECT_EQ(rig.ui.coinFrames, 6);
    EXPECT_EQ(rig.ui.soundsLoaded, std::vector<std::string>{"SFX_COIN5"});
    EXPECT_EQ(rig.sound.played.size(), 1u);
    EXPECT_EQ(rig.jukebox.playlist().playIndex, 0);
    EXPECT_EQ(rig.jukebox.state(), Starting);
    EXPECT_EQ(rig.ui.coinCursor, std::vector<bool>{false});

    // Music starts on the 24th tick.
    auto start = Phase(Down, 0, 1, Starting);
    auto up = Phase(Down, 7, -1, Starting);
    auto armDown = Phase(Arm, 7, -1, Starting);
    // The tick that draws the last arm frame also starts the music, so row 24 of 3 x 8 is the
    // first with Playing.
    armDown.back().state = Playing;
    RunTimeline(rig, Concat({start, up, armDown}), "first tune");
    EXPECT_EQ(rig.device.log, (std::vector<std::string>{"open /opt/juke/music/Birthday.mid", "play 1"}));
    EXPECT_TRUE(rig.jukebox.changer().spinning());

    // Drive frames ping-pong and carry on from where they stopped.
    std::vector<Expect> drive;
    // The end frames are not doubled at the turn: 4 is followed by 3, and 0 by 1. The list stops
    // at 2 on the way up, which matters for the last check of this test.
    for (int f : {0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2}) drive.push_back({{Disk(f)}, Playing});
    RunTimeline(rig, drive, "drive");

    // The tune ends: arm up, record down, record up, arm down; the next tune on tick 32.
    rig.device.finish(1);
    // finish only queues the notification; the next tune is chosen when it is delivered.
    rig.deliverNotifications();
    EXPECT_TRUE(rig.jukebox.music().skipping());
    EXPECT_EQ(rig.jukebox.playlist().playIndex, 1);
    auto next = Concat({Phase(Arm, 0, 1, Starting), Phase(Down, 0, 1, Starting), Phase(Down, 7, -1, Starting),
                        Phase(Arm, 7, -1, Starting)});
    // Four movements of eight ticks make 32, and again only the last tick changes the state.
    next.back().state = Playing;
    RunTimeline(rig, next, "second tune");
    // A single open device shows that the first tune was closed before the second was opened.
    EXPECT_EQ(rig.device.opened.size(), 1u);
    EXPECT_EQ(rig.device.opened.begin()->second, "/opt/juke/music/blu_funk.mid");
    // The drive last drew 2 going up, so it resumes with 3 and not with 0.
    RunTimeline(rig, {{{Disk(3)}, Playing}}, "drive resumes");
}

// The coin's fall is a phase of its own: a frame per coin tick, then the sound; until
// the sound's end is told the jukebox takes no input and its ticks move nothing. A
// second end (the time limit's and the output's both) is old news.
TEST(CoinSlot, FallsAFramePerCoinTickThenSoundsAndRefusesInputUntilItsEnd) {
    Rig rig;
    rig.random.values = {4};
    // The click itself draws frame 0, which leaves frames 1 to 5 for the five coin ticks below.
    const auto drawn = DrawnBy(rig, [&] { rig.jukebox.coinClick(); });
    EXPECT_EQ(drawn, std::vector<std::string>{"BMP_COIN0@203,152"});
    EXPECT_EQ(rig.ui.pointerHidden, 1);
    for (int frame = 1; frame <= 5; ++frame) {
        ASSERT_TRUE(rig.jukebox.coinFalling());
        EXPECT_EQ(DrawnBy(rig, [&] { rig.jukebox.coinTick(); }),
                  std::vector<std::string>{"BMP_COIN" + std::to_string(frame) + "@203,152"});
    }
    EXPECT_TRUE(rig.sound.played.empty()) << "the last frame is shown for a tick first";
    // The sixth coin tick draws nothing: it ends the fall and plays the sound.
    EXPECT_TRUE(DrawnBy(rig, [&] { rig.jukebox.coinTick(); }).empty());
    EXPECT_FALSE(rig.jukebox.coinFalling());
    EXPECT_EQ(rig.sound.played.size(), 1u);
    EXPECT_EQ(rig.ui.soundsLoaded, std::vector<std::string>{"SFX_COIN5"});

    // coinBusy outlasts coinFalling: the fall is over once the sound starts, but the slot stays
    // busy until coinSoundEnded.
    ASSERT_TRUE(rig.jukebox.coinBusy());
    EXPECT_TRUE(DrawnBy(rig, [&] { rig.jukebox.tick(); }).empty());
    EXPECT_FALSE(rig.jukebox.needsTick());
    rig.jukebox.release(70, 210);   // Stop
    rig.jukebox.release(240, 160);  // Exit
    rig.jukebox.press(100, 180);    // the title line
    rig.jukebox.coinClick();
    // Each refused input has its own trace: Stop the flag, Exit the question, the title line the
    // editor, and the second coin another hiding of the pointer, which stays at 1.
    EXPECT_FALSE(rig.jukebox.music().stopRequested());
    EXPECT_EQ(rig.ui.questions, 0);
    EXPECT_EQ(rig.ui.editorOpened, 0);
    EXPECT_EQ(rig.ui.pointerHidden, 1);
    EXPECT_EQ(rig.jukebox.state(), Idle);

    rig.jukebox.coinSoundEnded();
    EXPECT_FALSE(rig.jukebox.coinBusy());
    EXPECT_EQ(rig.jukebox.state(), Starting);
    EXPECT_EQ(rig.jukebox.playlist().playIndex, 0);
    // If this call were acted on, it would choose a tune again and move playIndex on to 1.
    rig.jukebox.coinSoundEnded();
    EXPECT_EQ(rig.jukebox.playlist().playIndex, 0) << "a second end changes nothing";
    EXPECT_EQ(rig.jukebox.state(), Starting);
}

// A coin for a given entry plays that one, shuffle or not.
TEST(CoinSlot, ACoinForAnEntryPlaysThatEntry) {
    Rig rig;
    rig.jukebox.setShuffle(true);
    // Just one value is queued, for the coin sound. A shuffle draw would raise the count checked
    // at the end to 2.
    rig.random.values = {0};
    rig.jukebox.coinClick(7);
    while (rig.jukebox.coinFalling()) rig.jukebox.coinTick();
    rig.jukebox.coinSoundEnded();
    EXPECT_EQ(rig.jukebox.playlist().playIndex, 7);
    EXPECT_EQ(rig.jukebox.music().currentTunePath(), rig.jukebox.playlist().rotation()[7]);
    EXPECT_TRUE(rig.random.values.empty() && rig.random.draws == 1) << "only the coin sound was drawn";
}

TEST(RecordChanger, StopWhilePlayingRaisesTheArmAndNothingFollows) {
    Rig rig;
    rig.random.values = {0};
    rig.coin();
    // Eight ticks each for record down, record up and arm down bring the tune to its start.
    rig.ticks(24);
    ASSERT_EQ(rig.jukebox.state(), Playing);
    rig.jukebox.release(70, 210);  // Stop
    EXPECT_TRUE(rig.jukebox.music().stopRequested());
    EXPECT_FALSE(rig.jukebox.music().skipping());
    // Stop closes the device at once, before the notification is delivered.
    EXPECT_TRUE(rig.device.opened.empty());
    rig.deliverNotifications();  // the abort notification finds Stop asked for
    EXPECT_EQ(rig.jukebox.state(), Idle);
    // The two empty rows after the arm has risen show that no further movement was waiting.
    RunTimeline(rig, Concat({Phase(Arm, 0, 1, Idle), {{{}, Idle}, {{}, Idle}}}), "after stop");
    EXPECT_EQ(rig.jukebox.currentTitle(), "Click to edit playlist");
}

TEST(RecordChanger, SkipMovesOnThroughTheAbortNotification) {
    Rig rig;
    rig.random.values = {0};
    rig.coin();
    rig.ticks(24);
    rig.jukebox.release(100, 210);  // Skip
    EXPECT_EQ(rig.jukebox.state(), Idle);
    // The click only closes the tune. The choice of the next one hangs on this pending
    // notification, which after Stop would have led to rest instead.
    EXPECT_EQ(rig.device.pendingNotifications, 1);
    rig.deliverNotifications();
    EXPECT_EQ(rig.jukebox.state(), Starting);
    EXPECT_EQ(rig.jukebox.playlist().playIndex, 1);
    // The change takes 32 ticks, so after 31 the music must not have started yet.
    rig.ticks(31);
    EXPECT_EQ(rig.jukebox.state(), Starting);
    rig.ticks(1);
    EXPECT_EQ(rig.jukebox.state(), Playing);
}

TEST(RecordChanger, StopAndSkipWhileIdleOnlySetFlags) {
    Rig rig;
    rig.jukebox.release(100, 210);
    EXPECT_TRUE(rig.jukebox.music().skipping());
    // With no tune open there is no arm to raise. The helper function Phase does not get in the
    // way here, because a name before :: is looked up among types and namespaces only.
    EXPECT_FALSE(rig.jukebox.changer().pending(Phase::ArmUp));
    EXPECT_TRUE(rig.device.log.empty());
    // Skipping before any tune was chosen: the title has no entry to name.
    EXPECT_EQ(rig.jukebox.currentTitle(), "Click to edit playlist");
    rig.jukebox.release(70, 210);
    // Stop takes back an earlier Skip, so the two flags are not set together here.
    EXPECT_FALSE(rig.jukebox.music().skipping());
    EXPECT_TRUE(rig.jukebox.music().stopRequested());
    EXPECT_TRUE(rig.device.log.empty());
}

TEST(RecordChanger, ButtonsAndCoinIgnoredWhileStarting) {
    Rig rig;
    rig.random.values = {0};
    rig.coin();
    // Five ticks leave the record halfway down, well before the music starts on tick 24.
    rig.ticks(5);
    rig.jukebox.release(70, 210);
    rig.jukebox.release(240, 160);
    rig.jukebox.press(100, 180);
    rig.coin();
    EXPECT_FALSE(rig.jukebox.music().stopRequested());
    EXPECT_EQ(rig.ui.questions, 0);
    EXPECT_EQ(rig.ui.editorOpened, 0);
    // The one sound is that of the first coin; the second was refused before it fell.
    EXPECT_EQ(rig.sound.played.size(), 1u);
}

TEST(RecordChanger, CoinDuringArmUpAfterStopWaitsForTheArm) {
    Rig rig;
    // One value for each of the two coins, as the second is accepted after Stop.
    rig.random.values = {0, 0};
    rig.coin();
    rig.ticks(24);
    rig.jukebox.release(70, 210);
    rig.deliverNotifications();
    // These ticks draw arm frames 0 to 2, so the timeline below picks up at 3. The arm finishes
    // its way up before the record moves, though the state is Starting already.
    rig.ticks(3);
    rig.coin();
    EXPECT_EQ(rig.jukebox.state(), Starting);
    auto rows = Concat(
        {{{{Arm(3)}, Starting}, {{Arm(4)}, Starting}, {{Arm(5)}, Starting}, {{Arm(6)}, Starting}, {{Arm(7)}, Starting}},
         Phase(Down, 0, 1, Starting)});
    RunTimeline(rig, rows, "coin after stop");
    // The tune is opened on the tick that ends the record's way down, so by the last row it is
    // open but not yet playing.
    EXPECT_EQ(rig.device.opened.size(), 1u);
}

TEST(RecordChanger, EmptyRotationSaysSoAfterTheCoin) {
    Rig rig;
    rig.jukebox.playlist().replaceWith({});
    // The number of the sound is the draw plus one, so 10 gives SFX_COIN11.
    rig.random.values = {10};
    rig.coin();
    EXPECT_EQ(rig.ui.soundsLoaded, std::vector<std::string>{"SFX_COIN11"});
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text, "No tunes in playlist");
    EXPECT_EQ(rig.ui.messages[0].icon, MessageIcon::Stop);
    EXPECT_FALSE(rig.ui.messages[0].owned);
    EXPECT_EQ(rig.jukebox.state(), Idle);
    // A notification that comes with nothing to play must not take the jukebox out of Idle.
    rig.jukebox.musicNotification();
    EXPECT_EQ(rig.jukebox.state(), Idle);
}

TEST(RecordChanger, OneTuneRepeats) {
    Rig rig;
    rig.jukebox.setShuffle(true);
    rig.jukebox.playlist().replaceWith({{"/a/only.mid", true}});
    for (int i = 0; i < 3; ++i) {
        // Called directly, without coin or ticks, since only the choice of the entry is of
        // interest.
        rig.jukebox.music().playNext();
        EXPECT_EQ(rig.jukebox.playlist().playIndex, 0);
        EXPECT_EQ(rig.jukebox.music().currentTunePath(), "/a/only.mid");
    }
    // A single entry must be chosen without a draw: any number modulo 1 is 0, so redrawing until
    // the index differs would never end.
    EXPECT_EQ(rig.random.draws, 0);
}

TEST(RecordChanger, ShuffleNeverRepeatsAndTakesTheFirstDrawFromMinusOne) {
    struct Row {
        int count;
        int start;
        std::deque<int> draws;
        int chosen;
        int drawsUsed;
    };
    // A draw is taken modulo the count. In the third row 0 and 2 both give 0, the current index,
    // and 7 gives 1 on the third draw; in the last one 32767 % 15 = 7 differs from 14 at once.
    const std::vector<Row> rows = {
        {2, -1, {1}, 1, 1},                                   // from -1 any first draw is taken
        {2, -1, {0}, 0, 1},         {2, 0, {0, 2, 7}, 1, 3},  // redraws until it differs
        {15, 4, {19, 34, 6}, 6, 3},                           // 19 % 15 = 4 and 34 % 15 = 4 are redrawn
        {15, 14, {32767}, 7, 1},
    };
    for (const Row& r : rows) {
        Rig rig;
        rig.jukebox.setShuffle(true);
        // All entries have the same path, so a repeat can be told only by index. The start index
        // is set after this call, so that replacing the list cannot disturb it.
        rig.jukebox.playlist().replaceWith(std::vector<PlyRecord>(static_cast<std::size_t>(r.count), {"x", true}));
        rig.jukebox.playlist().playIndex = r.start;
        rig.random.values = r.draws;
        rig.jukebox.music().playNext();
        EXPECT_EQ(rig.jukebox.playlist().playIndex, r.chosen) << "count " << r.count << " from " << r.start;
        EXPECT_EQ(rig.random.draws, r.drawsUsed);
    }
}

TEST(RecordChanger, InOrderWrapsToTheStart) {
    Rig rig;
    auto& p = rig.jukebox.playlist();
    // The default rotation has 15 tunes, so 14 is the last index and the step after it must lead
    // to 0.
    p.playIndex = 14;
    rig.jukebox.music().playNext();
    EXPECT_EQ(p.playIndex, 0);
    rig.jukebox.music().playNext();
    EXPECT_EQ(p.playIndex, 1);
}

TEST(RecordChanger, OpenFailureShowsThePathAsItIsAndWhyAndReturnsToRest) {
    Rig rig;
    rig.jukebox.playlist().replaceWith({{"/Music/Missing TUNE.MID", true}});
    rig.device.unopenable.insert("/Music/Missing TUNE.MID");
    rig.random.values = {0};
    rig.coin();
    // Ticks that arrive while the box is up move nothing of the changer.
    int nested = 0;
    // The callback stands in for ticks that reach the jukebox while the box waits for an answer.
    // The phase that led to the failure must be over by then, or a nested tick would run it again.
    rig.ui.whileMessageShown = [&] {
        EXPECT_EQ(rig.jukebox.changer().runningPhase(), std::nullopt);
        auto drawn = DrawnBy(rig, [&] { rig.jukebox.tick(); });
        EXPECT_TRUE(drawn.empty());
        ++nested;
    };
    // The record is down after eight ticks, and that is when the tune is opened and the failure is
    // met.
    rig.ticks(8);
    ASSERT_EQ(nested, 1);
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text,
              "Unable to start playing tune:\n/Music/Missing TUNE.MID\nThe file was not found.");
    EXPECT_EQ(rig.ui.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_TRUE(rig.ui.messages[0].owned);
    EXPECT_EQ(rig.jukebox.state(), Idle);
    // The failure leaves the same flag as Stop, so the rotation does not move on to another tune
    // by itself.
    EXPECT_TRUE(rig.jukebox.music().stopRequested());
    EXPECT_FALSE(rig.jukebox.music().skipping());
    EXPECT_EQ(rig.device.log.front(), "open /Music/Missing TUNE.MID");
    rig.ui.whileMessageShown = nullptr;
    // Nothing moved during the box, so both movements are seen in full: the arm goes up, then the
    // record from 7 to 0, then a tick draws nothing.
    RunTimeline(rig, Concat({Phase(Arm, 0, 1, Idle), Phase(Down, 7, -1, Idle), {{{}, Idle}}}), "after open failure");
    // The entry that failed stays the current one.
    EXPECT_EQ(rig.jukebox.playlist().playIndex, 0);
}

TEST(RecordChanger, WithoutSoundOutputACoinGivesOnePlainMessage) {
    Rig rig;
    rig.device.output = false;
    rig.random.values = {0};
    rig.coin();
    // A change of tune takes 32 ticks, so 100 leave room for several tries, each of which would
    // add a message.
    rig.ticks(100);
    ASSERT_EQ(rig.ui.messages.size(), 1u) << "one message, not one per tune";
    const std::string& text = rig.ui.messages[0].text;
    // rfind with position 0 can match only at the start of the text.
    EXPECT_EQ(text.rfind("There is no sound output", 0), 0u) << text;
    EXPECT_EQ(text.find("Unable to start"), std::string::npos) << text;
    EXPECT_EQ(text.find("Birthday"), std::string::npos) << "the tune is not the reason: " << text;
    EXPECT_EQ(rig.jukebox.state(), Idle);
}

TEST(RecordChanger, PlayFailureRunsTheRecordUpWhileTheBoxIsShown) {
    Rig rig;
    // The tune opens but will not play, so the failure comes on tick 24 and not on tick 8 as with
    // a tune that cannot be opened.
    rig.device.unplayable.insert("/opt/juke/music/Birthday.mid");
    rig.random.values = {0};
    rig.coin();
    std::vector<std::string> duringBox;
    rig.ui.whileMessageShown = [&] {
        for (int i = 0; i < 3; ++i) {
            // Unlike after an open failure, the record's way up is already under way when the box
            // appears. The three nested ticks take frames 7 to 5, which is why the timeline after
            // the box has only 4 to 0 left.
            auto d = DrawnBy(rig, [&] { rig.jukebox.tick(); });
            duringBox.insert(duringBox.end(), d.begin(), d.end());
        }
    };
    rig.ticks(24);
    EXPECT_EQ(duringBox, (std::vector<std::string>{Down(7), Down(6), Down(5)}));
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text,
              "Unable to start playing tune:\n/opt/juke/music/Birthday.mid\nThere is no sound output.");
    EXPECT_EQ(rig.jukebox.state(), Idle);
    EXPECT_TRUE(rig.device.opened.empty()) << "the opened device is closed";
    // A play that was refused must leave no notification behind, as a late one could be taken for
    // the end of a tune.
    EXPECT_EQ(rig.device.pendingNotifications, 0);
    rig.ui.whileMessageShown = nullptr;
    // The arm-up phase goes first by priority, then the record-up phase finishes.
    RunTimeline(
        rig,
        Concat({Phase(Arm, 0, 1, Idle),
                {{{Down(4)}, Idle}, {{Down(3)}, Idle}, {{Down(2)}, Idle}, {{Down(1)}, Idle}, {{Down(0)}, Idle}}}),
        "after play failure");
}

// The play returned at once and the output was found missing only after: the same box,
// the same return to rest and the same timeline as a play refused at once. Told after
// Stop, it is old news and changes nothing.
TEST(RecordChanger, APlayFailureToldLaterTakesThePathOfARefusedPlay) {
    for (const bool stoppedFirst : {false, true}) {
        SCOPED_TRACE(stoppedFirst ? "after Stop" : "while playing");
        Rig rig;
        rig.random.values = {0};
        rig.coin();
        // The limit of 40 ticks turns a tune that never starts into a failed assertion instead of
        // an endless loop; 24 are needed.
        for (int i = 0; i < 40 && rig.jukebox.state() != Playing; ++i) rig.jukebox.tick();
        ASSERT_EQ(rig.jukebox.state(), Playing);
        ASSERT_EQ(rig.device.playingWithNotify.size(), 1u);
        // The id is copied out first, because stopping the tune below changes the set it is read
        // from.
        const int id = *rig.device.playingWithNotify.begin();
        if (stoppedFirst) {
            rig.jukebox.music().stop();
            // The abort notification is used up here, so the late failure is the only news still
            // to come.
            rig.deliverNotifications();
        }
        rig.device.refuse(id);
        std::vector<std::string> duringBox;
        rig.ui.whileMessageShown = [&] {
            for (int i = 0; i < 3; ++i) {
                auto d = DrawnBy(rig, [&] { rig.jukebox.tick(); });
                duringBox.insert(duringBox.end(), d.begin(), d.end());
            }
        };
        // The box is shown from within this call, so the callback has to be in place before it.
        rig.jukebox.musicFailed();
        // The callback refers to duringBox, which is destroyed before the rig at the end of each
        // pass.
        rig.ui.whileMessageShown = nullptr;
        EXPECT_EQ(rig.jukebox.state(), Idle);
        EXPECT_TRUE(rig.device.opened.empty()) << "the opened device is closed";
        EXPECT_EQ(rig.device.pendingNotifications, 0);
        // After Stop the late failure must show no box, so there is no timeline to compare either.
        if (stoppedFirst) {
            EXPECT_TRUE(rig.ui.messages.empty());
            continue;
        }
        EXPECT_EQ(duringBox, (std::vector<std::string>{Down(7), Down(6), Down(5)}));
        ASSERT_EQ(rig.ui.messages.size(), 1u);
        EXPECT_EQ(rig.ui.messages[0].text,
                  "Unable to start playing tune:\n/opt/juke/music/Birthday.mid\nThere is no sound output.");
        EXPECT_EQ(rig.ui.messages[0].icon, MessageIcon::Exclamation);
        EXPECT_TRUE(rig.jukebox.music().stopRequested());
        RunTimeline(
            rig,
            Concat({Phase(Arm, 0, 1, Idle),
                    {{{Down(4)}, Idle}, {{Down(3)}, Idle}, {{Down(2)}, Idle}, {{Down(1)}, Idle}, {{Down(0)}, Idle}}}),
            "after the late failure");
    }
}

TEST(RecordChanger, ShutDownBetweenOpenAndPlayClosesTheDevice) {
    Rig rig;
    rig.random.values = {0};
    rig.coin();
    // Tick 12 lies between the open on tick 8 and the play on tick 24, so a device is open with no
    // music running yet.
    rig.ticks(12);
    ASSERT_EQ(rig.device.opened.size(), 1u);
    rig.jukebox.destroy();
    EXPECT_TRUE(rig.device.opened.empty());
    EXPECT_TRUE(rig.jukebox.music().stopRequested());
}

// Coin, then ticks until the tune plays; the paints the window makes come in between.
void PlayFirstTune(Rig& rig) {
    // The value is added behind those already queued, so the helper can be used again later in a
    // test, where it plays whichever tune is next in the rotation.
    rig.random.values.push_back(0);
    rig.coin();
    for (int i = 0; i < 40 && rig.jukebox.state() != Jukebox::State::Playing; ++i) {
        rig.jukebox.tick();
        rig.jukebox.paint();
    }
    // A failed ASSERT leaves only this helper; the calling test goes on and will fail at its own
    // checks.
    ASSERT_EQ(rig.jukebox.state(), Playing);
}

TEST(RecordChanger, TitleNamesTheTuneFromItsStartAndTheNextWhileItComes) {
    Rig rig;
    // Titles painted while the rig was set up are dropped, so the last one must come from the
    // start of the tune.
    rig.screen.titles.clear();
    PlayFirstTune(rig);
    // The start itself repaints the title line: no other paint is needed for it.
    ASSERT_FALSE(rig.screen.titles.empty());
    EXPECT_EQ(rig.screen.titles.back(), "Birthday");
    EXPECT_EQ(rig.jukebox.currentTitle(), "Birthday");

    rig.device.finish(1);
    rig.deliverNotifications();
    rig.jukebox.paint();
    // The title changes as soon as the next tune is chosen, 32 ticks before it is heard. It is the
    // file name without its ending and with a capital first letter: blu_funk.mid becomes Blu_funk.
    EXPECT_EQ(rig.screen.titles.back(), "Blu_funk");
    for (int i = 0; i < 32; ++i) {
        rig.jukebox.tick();
        rig.jukebox.paint();
    }
    ASSERT_EQ(rig.jukebox.state(), Playing);
    EXPECT_EQ(rig.jukebox.currentTitle(), "Blu_funk");
    // A full repaint must give the same title as the one that came with the change.
    rig.jukebox.repaintAll();
    rig.jukebox.paint();
    EXPECT_EQ(rig.screen.titles.back(), "Blu_funk");
}

TEST(RecordChanger, CoinWhilePlayingIsRefused) {
    Rig rig;
    PlayFirstTune(rig);
    // The whole log is copied, so any call to the device made by the second coin shows up as a
    // difference.
    const auto log = rig.device.log;
    rig.screen.presents.clear();
    rig.coin();
    EXPECT_EQ(rig.sound.played.size(), 1u) << "only the first coin sounds";
    EXPECT_EQ(rig.ui.coinFrames, 6);
    EXPECT_EQ(rig.ui.pointerHidden, 1);
    EXPECT_TRUE(rig.screen.presents.empty()) << "no coin falls";
    EXPECT_EQ(rig.device.log, log);
    EXPECT_EQ(rig.jukebox.playlist().playIndex, 0);
    EXPECT_EQ(rig.jukebox.state(), Playing);
    // The helper queued one value and the first coin used it, so a second draw would show in the
    // count.
    EXPECT_TRUE(rig.random.values.empty() && rig.random.draws == 1) << "no coin sound drawn";
}

TEST(RecordChanger, AfterStopTheSlotTakesACoinAgainAndTheRotationGoesOn) {
    Rig rig;
    PlayFirstTune(rig);
    EXPECT_EQ(rig.ui.coinCursor, std::vector<bool>{false});
    rig.jukebox.press(70, 210);
    rig.jukebox.release(70, 210);  // Stop
    rig.deliverNotifications();
    EXPECT_EQ(rig.ui.coinCursor, (std::vector<bool>{false, true})) << "the coin cursor comes back";
    rig.ticks(8);  // the arm goes up
    ASSERT_EQ(rig.jukebox.state(), Idle);

    // A tune started after Stop ends by itself: the next one follows.
    PlayFirstTune(rig);
    // Stop keeps the place in the rotation: the next coin goes on from index 0 to 1 and does not
    // begin again.
    EXPECT_EQ(rig.jukebox.playlist().playIndex, 1);
    // The new start must clear the flag, or the end of this tune would be taken for a Stop and
    // nothing would follow.
    EXPECT_FALSE(rig.jukebox.music().stopRequested());
    // The id is asked for, as this is the second device opened and not number 1.
    rig.device.finish(rig.jukebox.music().deviceId());
    rig.deliverNotifications();
    EXPECT_EQ(rig.jukebox.state(), Starting);
    EXPECT_EQ(rig.jukebox.playlist().playIndex, 2);
    rig.ticks(32);
    EXPECT_EQ(rig.jukebox.state(), Playing);
    EXPECT_EQ(rig.device.opened.begin()->second, "/opt/juke/music/cantus.mid");
    // The list holds the changes in order: false for the first coin, true for Stop, false for the
    // second coin, then true and false as one tune gives way to the next.
    EXPECT_EQ(rig.ui.coinCursor, (std::vector<bool>{false, true, false, true, false}));
}

TEST(MusicDevice, CloseTwiceDoesNothingTheSecondTime) {
    Rig rig;
    rig.random.values = {0};
    rig.coin();
    rig.ticks(24);
    rig.jukebox.music().close();
    const auto log = rig.device.log;
    // The first close sent the arm up. That movement has to be finished, so that an arm-up pending
    // later could come only from the second close.
    rig.ticks(8);  // the arm goes up
    ASSERT_FALSE(rig.jukebox.changer().pending(Phase::ArmUp));
    rig.jukebox.music().close();
    EXPECT_EQ(rig.device.log, log);
    EXPECT_FALSE(rig.jukebox.changer().pending(Phase::ArmUp));
}

TEST(MusicDevice, CloseEndsSpeakerAndFeetButKeepsTheNote) {
    struct Row {
        Actor actor;
        Actor after;
        std::vector<Rect> repainted;
    };
    // The rectangles are compared in order: the title line first, then the reset area of the actor
    // that was ended. Note and Whale go on, so only the title is repainted.
    const std::vector<Row> rows = {
        {Actor::Speaker, Actor::None, {kTitleRect, kResetSpeaker}},
        {Actor::LeftFoot, Actor::None, {kTitleRect, kResetFeet}},
        {Actor::BothFeet, Actor::None, {kTitleRect, kResetFeet}},
        {Actor::Note, Actor::Note, {kTitleRect}},
        {Actor::Whale, Actor::Whale, {kTitleRect}},
    };
    for (const Row& r : rows) {
        Rig rig;
        rig.random.values = {0};
        rig.coin();
        rig.ticks(24);
        rig.jukebox.paint();
        // The paint before has dealt with what the start of the tune asked for; clearing the list
        // leaves only what start and close add.
        rig.screen.invalidations.clear();
        rig.jukebox.actors().start(r.actor);
        rig.jukebox.music().close();
        EXPECT_EQ(rig.jukebox.actors().current(), r.after) << static_cast<int>(r.actor);
        EXPECT_EQ(rig.screen.invalidations, r.repainted) << static_cast<int>(r.actor);
    }
}

TEST(MusicDevice, PreviewNeverReachesTheChanger) {
    Rig rig;
    rig.jukebox.preview("/x/preview.wav");
    EXPECT_TRUE(rig.ui.messages.empty());
    // A preview plays without asking for a notification, so its end cannot be mistaken for the end
    // of a tune and set the changer moving.
    EXPECT_TRUE(rig.device.playingWithNotify.empty());
    rig.jukebox.stopPreview();
    EXPECT_TRUE(rig.device.opened.empty());
    EXPECT_EQ(rig.device.pendingNotifications, 0);
    rig.jukebox.stopPreview();  // nothing open: no message, no change
    rig.device.unopenable.insert("/x/bad.mid");
    rig.jukebox.preview("/x/bad.mid");
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text, "Unable to play selected tune:\n/x/bad.mid\nThe file was not found.");
    EXPECT_EQ(rig.jukebox.state(), Idle);
    // A preview that finds no output after it started says so in the same words.
    rig.jukebox.preview("/x/late.wav");
    // The count is still 1 from the tune before: this preview started without complaint.
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    // The preview has already started, so the reason is set by hand. previewFailed has no
    // argument, and the path in the message is that of the last preview.
    rig.device.error = "There is no sound output.";
    rig.jukebox.previewFailed();
    ASSERT_EQ(rig.ui.messages.size(), 2u);
    EXPECT_EQ(rig.ui.messages[1].text, "Unable to play selected tune:\n/x/late.wav\nThere is no sound output.");
    EXPECT_EQ(rig.jukebox.state(), Idle);
}

}  // namespace
}  // namespace tumbly::testing
