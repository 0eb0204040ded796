// "Sing along" on the face: which tunes show their words, the title line following the
// music, and the tune's name untouched wherever there are no words to show.
#include <unistd.h>

#include <filesystem>

#include "core/fakes.h"
#include "core/settings.h"

namespace tumbly::testing {
namespace {

// Two lines: "Happy birthday" from 3 s, "to you" from 5 s.
Lyrics TwoLines() {
    return {{{{{3'000'000, "Hap"}, {3'500'000, "py "}, {4'000'000, "birth"}, {4'500'000, "day"}}},
             {{{5'000'000, "to "}, {5'500'000, "you"}}}}};
}

void PlayOnly(Rig& rig, const std::string& path) {
    rig.jukebox.playlist().replaceWith({{path, true}});
    rig.random.values.push_back(0);
    rig.coin();  // the coin falls and its sound ends
    for (int i = 0; i < 40 && rig.jukebox.state() != Jukebox::State::Playing; ++i) {
        rig.jukebox.tick();
        rig.jukebox.paint();
    }
    ASSERT_EQ(rig.jukebox.state(), Jukebox::State::Playing);
}

int TitleRedraws(const Rig& rig) {
    int n = 0;
    for (const Rect& r : rig.screen.invalidations) n += r == kTitleRect;
    return n;
}

TEST(SingAlong, OnForKaraokeFilesOffForOtherMidiUntilTheUserSays) {
    const std::string ini = ::testing::TempDir() + "sing-along-" + std::to_string(::getpid()) + ".ini";
    std::filesystem::remove(ini);
    IniFile file(ini);
    const SingAlong fresh = ReadSettings(file).singAlong;
    struct Case {
        const char* path;
        bool byDefault;
    };
    for (const Case& c : {Case{"/m/song.kar", true}, Case{"/m/SONG.KAR", true}, Case{"/m/song.mid", false},
                          Case{"/m/song.MIDI", false}, Case{"/m/song.rmi", false}, Case{"/m/song.wav", false}}) {
        EXPECT_EQ(fresh.appliesTo(c.path), c.byDefault) << c.path;
    }

    // The user's choice is kept, for each kind on its own.
    ASSERT_TRUE(WriteSingAlong(file, {false, true}));
    IniFile again(ini);
    ASSERT_TRUE(again.reload());
    const SingAlong kept = ReadSettings(again).singAlong;
    EXPECT_FALSE(kept.appliesTo("/m/song.kar"));
    EXPECT_TRUE(kept.appliesTo("/m/song.mid"));
    EXPECT_FALSE(kept.appliesTo("/m/song.wav")) << "a WAV file has no words to show";
    std::filesystem::remove(ini);
}

TEST(SingAlong, TheTitleLineFollowsTheWordsAndIsRedrawnOnlyWhenTheyMove) {
    Rig rig;
    rig.device.words["/m/Birthday.kar"] = TwoLines();
    rig.device.position = 0;
    PlayOnly(rig, "/m/Birthday.kar");
    rig.jukebox.paint();
    EXPECT_EQ(rig.screen.titles.back(), "Birthday") << "the name through the intro";
    EXPECT_TRUE(rig.screen.lyricLines.empty());

    struct Step {
        std::int64_t micros;
        std::string line;  // empty: the tune's name
        std::size_t sung;
        bool redrawn;
    };
    const Step steps[] = {
        {500'000, "", 0, false},
        {1'000'000, "Happy birthday", 0, true},
        {1'100'000, "Happy birthday", 0, false},
        {3'000'000, "Happy birthday", 3, true},
        {3'400'000, "Happy birthday", 3, false},
        {4'600'000, "Happy birthday", 14, true},
        {5'000'000, "to you", 3, true},
        {9'000'000, "", 0, true},  // after the last line: the name again
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.micros);
        rig.device.position = s.micros;
        rig.screen.invalidations.clear();
        rig.screen.titles.clear();
        rig.screen.lyricLines.clear();
        rig.jukebox.tick();
        rig.jukebox.paint();
        EXPECT_EQ(TitleRedraws(rig), s.redrawn ? 1 : 0);
        if (!s.redrawn) {
            EXPECT_TRUE(rig.screen.titles.empty() && rig.screen.lyricLines.empty()) << "nothing new to draw";
        } else if (s.line.empty()) {
            EXPECT_EQ(rig.screen.titles, std::vector<std::string>{"Birthday"});
        } else {
            ASSERT_EQ(rig.screen.lyricLines.size(), 1u);
            EXPECT_EQ(rig.screen.lyricLines[0], std::make_pair(s.line, s.sung));
        }
    }

    // Switched off mid-line: the name at once; on again: the words at once.
    rig.device.position = 3'000'000;
    rig.jukebox.tick();
    rig.screen.titles.clear();
    rig.jukebox.setSingAlong({false, false});
    rig.jukebox.paint();
    EXPECT_EQ(rig.screen.titles, std::vector<std::string>{"Birthday"});
    rig.screen.lyricLines.clear();
    rig.jukebox.setSingAlong({true, false});
    rig.jukebox.paint();
    EXPECT_EQ(rig.screen.lyricLines, (std::vector<std::pair<std::string, std::size_t>>{{"Happy birthday", 3}}));

    // Stopped: the invitation, not the words.
    rig.jukebox.release(kStopRect.left + 5, kStopRect.top + 5);
    rig.jukebox.paint();
    EXPECT_EQ(rig.screen.titles.back(), "Click to edit playlist");
    rig.screen.lyricLines.clear();
    rig.ticks(3);
    rig.jukebox.paint();
    EXPECT_TRUE(rig.screen.lyricLines.empty());
}

// Wherever no words are to be shown, the title line is exactly the tune's name, drawn
// as a title, all through the tune.
TEST(SingAlong, WithoutWordsToShowTheTitleIsTheName) {
    struct Case {
        const char* why;
        std::string path;
        bool words;
        SingAlong on;
        std::string title;
    };
    const Case cases[] = {
        {"a tune without words, the switch on", "/m/Birthday.mid", false, {true, true}, "Birthday"},
        {"a karaoke file without words", "/m/rave_ON.kar", false, {true, true}, "Rave_on"},
        {"words, but other MIDI files are off by default", "/m/Birthday.mid", true, SingAlong{}, "Birthday"},
        {"words, the user switched karaoke off", "/m/Birthday.kar", true, {false, true}, "Birthday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Rig rig;
        if (c.words) rig.device.words[c.path] = TwoLines();
        rig.jukebox.setSingAlong(c.on);
        rig.device.position = 0;
        PlayOnly(rig, c.path);
        for (std::int64_t t = 0; t <= 7'000'000; t += 100'000) {
            rig.device.position = t;
            rig.jukebox.tick();
            rig.jukebox.paint();
            EXPECT_EQ(rig.jukebox.titleLine().text, c.title);
        }
        rig.jukebox.face().invalidate(kTitleRect);
        rig.jukebox.paint();
        EXPECT_EQ(rig.screen.titles.back(), c.title);
        EXPECT_TRUE(rig.screen.lyricLines.empty());
    }
}

}  // namespace
}  // namespace tumbly::testing
