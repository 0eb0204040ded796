// The playlist file under faults: the program killed in the middle of a save, and
// saves aimed at things that are not files.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <random>
#include <thread>

#include "core/fakes.h"
#include "core/fileio.h"

namespace tumbly::testing {
namespace {

std::vector<PlyRecord> List(const std::string& stem, int n) {
    std::vector<PlyRecord> l;
    l.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) l.push_back({"/music/" + stem + std::to_string(i) + ".mid", i % 3 != 0});
    return l;
}

std::vector<std::pair<std::string, bool>> Pairs(const std::vector<PlyRecord>& records) {
    std::vector<std::pair<std::string, bool>> pairs;
    pairs.reserve(records.size());
    for (const PlyRecord& r : records) pairs.emplace_back(r.path, r.ticked);
    return pairs;
}

TEST(PlaylistFaults, KilledDuringASaveLeavesTheOldOrTheNewFile) {
    TempDir dir;
    const std::string path = dir.file("current.ply");
    // Large enough that a save takes a while, so that kills land inside the writing.
    const std::vector<PlyRecord> oldList = List("old", 3000), newList = List("new", 4000);
    const auto oldBytes = EncodePly(oldList), newBytes = EncodePly(newList);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, oldBytes, error)) << error;

    std::mt19937 rng(7);
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves the two lists in turn until killed.
            FakeUi ui;
            PlaylistStore store(ui, "/opt/juke", path);
            for (int i = 0;; ++i) {
                store.replaceWith(i % 2 ? oldList : newList);
                if (!store.saveCurrentPlaylist()) ::_exit(3);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + rng() % 40000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child failed on its own: " << status;

        std::vector<std::uint8_t> now;
        ASSERT_TRUE(ReadSmallFile(path, now)) << "round " << round;
        const bool isOld = now == oldBytes, isNew = now == newBytes;
        ASSERT_TRUE(isOld || isNew) << "round " << round << ": a broken file of " << now.size() << " bytes";
        sawOld += isOld;
        sawNew += isNew;

        // And the program reads it back as one of the two lists.
        FakeUi ui;
        PlaylistStore store(ui, "/opt/juke", path);
        store.loadCurrentPlaylist();
        EXPECT_EQ(Listed(store), Pairs(isOld ? oldList : newList));
    }
    std::printf("killed during saves: old file %d times, new file %d times\n", sawOld, sawNew);
    // What the kills left behind goes at the next start, and only that.
    RemoveLeftoverTemporaries(path);
    EXPECT_EQ(std::system(("test \"$(ls -A '" + dir.path() + "')\" = current.ply").c_str()), 0);
}

TEST(PlaylistFaults, SavingOverAFifoOrADeviceRefuses) {
    TempDir dir;
    const std::string fifo = dir.file("list.ply");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The device through a link of ours, so that a save that went wrong could only
    // ever replace the link.
    const std::string device = dir.file("zero.ply");
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    for (std::string target : {fifo, device}) {
        FakeUi ui;
        PlaylistStore store(ui, "/opt/juke", dir.file("current.ply"));
        store.replaceWith(List("x", 3));
        EXPECT_FALSE(store.savePlaylist(target)) << target;
        ASSERT_EQ(ui.messages.size(), 1u) << target;
        EXPECT_NE(ui.messages[0].text.find(target), std::string::npos);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << target << " was replaced";
    }
}

}  // namespace
}  // namespace tumbly::testing
