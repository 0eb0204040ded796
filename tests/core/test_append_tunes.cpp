// Records and tunes from elsewhere into the store: the editor's Load of another player's
// playlist, and tunes appended from outside.
#include <fstream>

#include "core/append_tunes.h"
#include "core/fakes.h"
#include "core/fileio.h"

namespace tumbly::testing {
namespace {

using Items = std::vector<std::pair<std::string, bool>>;

// The success flag of ReadSmallFile is dropped, so a failed read shows up only as bytes that
// differ from the ones the caller expects.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::vector<std::uint8_t> b;
    ReadSmallFile(path, b);
    return b;
}

TEST(LoadRecords, LoadedRecordsReplaceListAndRotation) {
    FakeUi ui;
    PlaylistStore store(ui, "/opt/juke", "/nonexistent/current.ply");
    store.replaceWith({{"/old.mid", true}});
    store.playIndex = 0;
    LoadRecords(store, {{"/a.mid", true}, {"/b.mid", false}, {"/c.wav", true}});
    EXPECT_EQ(Listed(store), (Items{{"/a.mid", true}, {"/b.mid", false}, {"/c.wav", true}}));
    // The rotation takes just the ticked records, in list order: /b.mid stays listed but has no
    // place here.
    EXPECT_EQ(store.rotation(), (std::vector<std::string>{"/a.mid", "/c.wav"}));
    EXPECT_EQ(store.rotationSize(), 2);
    // An index into the old rotation means nothing in the new one, so the 0 set above must give
    // way to -1, no entry chosen.
    EXPECT_EQ(store.playIndex, -1);
}

TEST(AppendTunes, KeepsTheFileBytesAndAddsTickedRecords) {
    TempDir dir;
    FakeUi ui;
    PlaylistStore store(ui, dir.path(), dir.file("current.ply"));
    std::vector<std::uint8_t> old = EncodePly({{"/m/long-name-first.mid", true}, {"/m/b.mid", false}});
    {
        std::ofstream f(dir.file("current.ply"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
    }
    store.loadCurrentPlaylist();
    store.playIndex = 0;
    const AppendedTunes r = AppendTunes(store, {"/new/x.kar", "/m/long-name-first.mid", "/new/x.kar"});
    EXPECT_TRUE(r.error.empty()) << r.error;
    // One index comes back per path asked for, in that order. The rotation starts with the long
    // name at 0, x.kar joins at 1, the long name is found again at 0, and the second x.kar gives 1
    // instead of a new entry.
    EXPECT_EQ(r.rotationIndex, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(store.rotation(), (std::vector<std::string>{"/m/long-name-first.mid", "/new/x.kar"}));
    EXPECT_EQ(store.rotationSize(), 2);
    EXPECT_EQ(store.playIndex, 0);  // the rotation goes on where it was

    // The old bytes must stay as an exact prefix, followed by a single record although three paths
    // were passed. Comparing bytes also catches a file that was rewritten with the same meaning.
    std::vector<std::uint8_t> want = old;
    const std::vector<std::uint8_t> added = EncodePly({{"/new/x.kar", true}});
    want.insert(want.end(), added.begin(), added.end());
    EXPECT_EQ(ReadBytes(dir.file("current.ply")), want);
}

TEST(AppendTunes, WithoutCurrentPlaylistTheDefaultsComeFirstAndTheOpenEditorSeesTheTunes) {
    TempDir dir;
    FakeUi ui;
    PlaylistStore store(ui, dir.path(), dir.file("current.ply"));
    store.loadCurrentPlaylist();
    const AppendedTunes r = AppendTunes(store, {"/new/a.midi"});
    EXPECT_TRUE(r.error.empty()) << r.error;
    // The new directory has no current.ply, so the 15 default tunes take indexes 0 to 14 and the
    // added one gets 15.
    EXPECT_EQ(r.rotationIndex, (std::vector<int>{15}));
    ASSERT_EQ(Listed(store).size(), 16u);
    EXPECT_EQ(Listed(store).back(), (std::pair<std::string, bool>{"/new/a.midi", true}));

    // A second store reads the same path to show that the defaults went to disk with the tune; a
    // file of the tune alone would give a rotation of one.
    PlaylistStore reread(ui, dir.path(), dir.file("current.ply"));
    reread.loadCurrentPlaylist();
    EXPECT_EQ(reread.rotation(), store.rotation());
}

TEST(AppendTunes, AnUnreadablePlaylistIsLeftAloneAndTheRotationStillHasTheTune) {
    TempDir dir;
    FakeUi ui;
    ::mkdir(dir.file("current.ply").c_str(), 0755);  // nothing a record can be read from
    PlaylistStore store(ui, dir.path(), dir.file("current.ply"));
    store.loadCurrentPlaylist();
    const AppendedTunes r = AppendTunes(store, {"/new/a.mid"});
    EXPECT_FALSE(r.error.empty());
    // The failed write is told through the error, but the tune can still be played from memory.
    EXPECT_EQ(store.rotation().back(), "/new/a.mid");
    struct stat st {};
    EXPECT_TRUE(::stat(dir.file("current.ply").c_str(), &st) == 0 && S_ISDIR(st.st_mode));

    // Nor is a file that is not a playlist: its bytes stay as they are.
    const std::string garbage = "[playlist]\nFile1=/x.mid\n";
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the store looks at them.
    std::ofstream(dir.file("other.ply"), std::ios::binary) << garbage;
    PlaylistStore other(ui, dir.path(), dir.file("other.ply"));
    EXPECT_FALSE(AppendTunes(other, {"/new/b.mid"}).error.empty());
    std::vector<std::uint8_t> kept;
    ASSERT_TRUE(ReadSmallFile(dir.file("other.ply"), kept));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), garbage);
}

}  // namespace
}  // namespace tumbly::testing
