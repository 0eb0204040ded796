// Which files are tunes, and the names tunes are shown by.
#include "core/fakes.h"
#include "core/tune_files.h"

namespace tumbly::testing {
namespace {

TEST(TuneFiles, TunesByExtensionInAnyCase) {
    const std::vector<std::pair<std::string, bool>> rows = {
        {"/a/b.mid", true}, {"/a/b.MIDI", true}, {"/a/Song.Kar", true},   {"b.rmi", true},
        {"/a/b.WAV", true}, {"/a/b.mp3", false}, {"/a/b.midx", false},    {"/a/kar", false},
        {".mid", false},    {"/a/b.m3u", false}, {"/a/b.wav.txt", false},
    };
    for (const auto& [path, tune] : rows) EXPECT_EQ(IsTunePath(path), tune) << path;
}

// The audio module opens by the same kinds: a name that is all extension is a hidden
// file to it, so it is no tune here either.
TEST(TuneFiles, KindsByExtensionOfTheFilesOwnName) {
    const std::vector<std::pair<std::string, TuneKind>> rows = {
        {"/a/b.MID", TuneKind::Midi},     {"/a/b.rmi", TuneKind::Midi}, {"/a/Song.Kar", TuneKind::Karaoke},
        {"/a/b.wav", TuneKind::Wave},     {"/a/.mid", TuneKind::None},  {"/a/.hidden.mid", TuneKind::Midi},
        {"/a/..kar", TuneKind::Karaoke},  {"/a.mid/b", TuneKind::None}, {"/a/b.mid/", TuneKind::None},
        {"/a/b.kar.wav", TuneKind::Wave}, {"/a/b.txt", TuneKind::None},
    };
    for (const auto& [path, kind] : rows) EXPECT_EQ(TuneKindOf(path), kind) << path;
    EXPECT_TRUE(IsMidiKind(TuneKind::Karaoke));
    EXPECT_FALSE(IsMidiKind(TuneKind::Wave));
}

TEST(TuneFiles, ANameEndsAtTheLastOrTheFirstDot) {
    struct Row {
        std::string path, toLastDot, toFirstDot;
    };
    const std::vector<Row> rows = {
        {"/music/Birthday.mid", "Birthday", "Birthday"},
        {"/music/My.Song.mid", "My.Song", "My"},
        {"/my.dir/noext", "noext", "noext"},
        {"BIRTHDAY.MID", "BIRTHDAY", "BIRTHDAY"},
        {"/music/.hidden", "", ""},
        {"/music/.hidden.mid", ".hidden", ""},
        {"/music/", "", ""},
        {"/music/end.", "end", "end"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(TuneName(r.path, NameEnd::LastDot), r.toLastDot) << r.path;
        EXPECT_EQ(TuneName(r.path, NameEnd::FirstDot), r.toFirstDot) << r.path;
    }
}

}  // namespace
}  // namespace tumbly::testing
