// The settings file and the .ply playlist file.
#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fakes.h"
#include "core/fileio.h"
#include "core/settings.h"

namespace tumbly::testing {
namespace {

std::string ReadText(const std::string& path) {
    std::vector<std::uint8_t> b;
    ReadSmallFile(path, b);
    return {b.begin(), b.end()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// ---- settings

TEST(Settings, ShuffleValues) {
    const std::vector<std::pair<std::string, bool>> rows = {
        {"YES", true}, {"Yes", true}, {"yesterday", true}, {"yes", true}, {"ye", false}, {"y", false},
        {"true", false}, {"1", false}, {"", false}, {"no", false}, {" yes", true},  // the reader trims
    };
    for (const auto& [value, on] : rows) {
        TempDir dir;
        std::ofstream(dir.file("m.ini")) << "[Tumbly]\nshuffle=" << value << "\n";
        IniFile ini(dir.file("m.ini"));
        ini.reload();
        EXPECT_EQ(ReadSettings(ini).shuffle, on) << "'" << value << "'";
    }
}

TEST(Settings, DefaultsNumbersAndForeignLinesKept) {
    TempDir dir;
    IniFile missing(dir.file("none/m.ini"));
    missing.reload();
    Settings s = ReadSettings(missing);
    EXPECT_EQ(s.x, 10);
    EXPECT_EQ(s.y, 10);
    EXPECT_FALSE(s.shuffle);

    const std::string before = "; a comment\n[Other]\nx=5\n\n[tumbly]\nX=abc\nY=  -7 \nkeep=this\n[Last]\nz=1\n";
    std::ofstream(dir.file("m.ini")) << before;
    IniFile ini(dir.file("m.ini"));
    ini.reload();
    s = ReadSettings(ini);
    EXPECT_EQ(s.x, 10) << "not a number reads as the default";
    EXPECT_EQ(s.y, -7);
    ASSERT_TRUE(ini.setInt("Tumbly", "x", -12));
    ASSERT_TRUE(ini.setString("TUMBLY", "shuffle", "yes"));
    EXPECT_EQ(ReadText(dir.file("m.ini")),
              "; a comment\n[Other]\nx=5\n\n[tumbly]\nx=-12\nY=  -7 \nkeep=this\nshuffle=yes\n[Last]\nz=1\n");
    IniFile again(dir.file("m.ini"));
    again.reload();
    EXPECT_EQ(again.getInt("tumbly", "X", 0), -12);
}

TEST(Settings, CreatesFileAndFolder) {
    TempDir dir;
    IniFile ini(dir.file("deep/er/marvane.ini"));
    ASSERT_TRUE(ini.setString(kSettingsSection, "Path", "/opt/juke/"));
    EXPECT_EQ(ReadText(dir.file("deep/er/marvane.ini")), "[Tumbly]\nPath=/opt/juke/\n");
}

// ---- .ply files

std::vector<std::uint8_t> Record(const std::string& path, std::uint8_t flag, std::uint8_t fill = 0) {
    std::vector<std::uint8_t> r(256, fill);
    std::copy(path.begin(), path.end(), r.begin());
    r[path.size()] = 0;
    r[255] = flag;
    return r;
}

TEST(PlaylistFile, ReadsFlagsPartialRecordsAndEmptyPaths) {
    TempDir dir;
    std::vector<std::uint8_t> bytes;
    for (auto r : {Record("/m/a.mid", 1), Record("/m/b.mid", 0), Record("", 2), Record("/m/c.wav", 255)})
        bytes.insert(bytes.end(), r.begin(), r.end());
    bytes.resize(bytes.size() + 44, 'x');  // a trailing partial record is ignored
    WriteBytes(dir.file("l.ply"), bytes);

    FakeUi ui;
    PlaylistStore store(ui, "/opt/juke", dir.file("current.ply"));
    FakeEditorList list;
    store.setEditorList(&list);
    store.playIndex = 3;
    ASSERT_TRUE(store.loadPlaylist(dir.file("l.ply")));
    EXPECT_EQ(list.items, (std::vector<std::pair<std::string, bool>>{
                              {"/m/a.mid", true}, {"/m/b.mid", false}, {"", true}, {"/m/c.wav", true}}));
    EXPECT_EQ(store.rotation, (std::vector<std::string>{"/m/a.mid", "", "/m/c.wav"}));
    EXPECT_EQ(store.rotationCount, 3);
    EXPECT_EQ(store.playIndex, -1);

    // Saved again, flags 2 and 255 become 1; the file is the whole list, ticked or not.
    std::string out = dir.file("again");
    ASSERT_TRUE(store.savePlaylist(out));
    EXPECT_EQ(out, dir.file("again.ply"));
    EXPECT_EQ(ui.beeps, 1);
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(ReadSmallFile(out, saved));
    ASSERT_EQ(saved.size(), 4u * 256);
    EXPECT_EQ(saved[255], 1);
    EXPECT_EQ(saved[256 + 255], 0);
    EXPECT_EQ(saved[512 + 255], 1);
    EXPECT_EQ(saved[768 + 255], 1);
}

TEST(PlaylistFile, WriterReusesOneBufferByteForByte) {
    // A short path after a longer one keeps the longer one's tail after its NUL.
    const auto bytes = EncodePly({{"/music/long_name.mid", true}, {"/m/a", false}});
    std::vector<std::uint8_t> expected = Record("/music/long_name.mid", 1);
    std::vector<std::uint8_t> second = expected;
    const std::string shortPath = "/m/a";
    std::copy(shortPath.begin(), shortPath.end(), second.begin());
    second[shortPath.size()] = 0;
    second[255] = 0;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(bytes, expected);
}

TEST(PlaylistFile, OverlongAndUnterminatedRecordsStayInsideARecord) {
    std::vector<std::uint8_t> rec(256, 'a');
    rec[255] = 1;
    PlyRecord r = DecodePlyRecord(std::span<const std::uint8_t, 256>(rec.data(), 256));
    EXPECT_EQ(r.path.size(), 254u);
    EXPECT_TRUE(r.ticked);
    const auto bytes = EncodePly({{std::string(400, 'b'), true}});
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(bytes[254], 0);
    EXPECT_EQ(bytes[255], 1);
}

TEST(PlaylistFile, MissingFileKeepsTheRotation) {
    FakeUi ui;
    PlaylistStore store(ui, "/opt/juke", "/nonexistent/current.ply");
    store.rotation = {"/x.mid"};
    store.rotationCount = 1;
    store.playIndex = 0;
    FakeEditorList list;
    list.append("stale");
    store.setEditorList(&list);
    EXPECT_FALSE(store.loadPlaylist("/nonexistent/l.ply"));
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(store.rotationCount, 1);
    EXPECT_EQ(store.playIndex, 0);
    // Folders, FIFOs and devices are not playlists and never block.
    TempDir dir;
    ::mkfifo(dir.file("fifo").c_str(), 0644);
    for (std::string p : {dir.path(), dir.file("fifo"), std::string("/dev/zero")}) {
        EXPECT_FALSE(store.loadPlaylist(p)) << p;
        EXPECT_EQ(store.rotationCount, 1);
    }
}

TEST(PlaylistFile, DefaultListWithAndWithoutTrailingSeparator) {
    for (std::string app : {"/opt/juke", "/opt/juke/"}) {
        FakeUi ui;
        PlaylistStore store(ui, app, "/nonexistent/current.ply");
        store.loadCurrentPlaylist();
        ASSERT_EQ(store.rotationCount, 15);
        EXPECT_EQ(store.rotation.front(), "/opt/juke/music/Birthday.mid");
        EXPECT_EQ(store.rotation.back(), "/opt/juke/music/weezil.mid");
        EXPECT_EQ(store.playIndex, -1);
    }
}

TEST(PlaylistFile, ExtensionRule) {
    TempDir dir;
    const std::string dotted = dir.path() + "/my.dir";
    ::mkdir(dotted.c_str(), 0755);
    struct Row {
        std::string given, written;
        int beeps;
    };
    FakeUi ui;
    PlaylistStore store(ui, "/opt/juke", dir.file("current.ply"));
    FakeEditorList list;
    store.setEditorList(&list);
    list.append("/a.mid");
    std::string plain = dir.path();
    // The temporary folder's own name has no dot, so "mylist" there gets ".ply".
    ASSERT_EQ(plain.find('.'), std::string::npos);
    for (const Row& r : {Row{plain + "/mylist", plain + "/mylist.ply", 1},
                         Row{dotted + "/mylist", dotted + "/mylist", 1}}) {
        std::string p = r.given;
        ASSERT_TRUE(store.savePlaylist(p));
        EXPECT_EQ(p, r.written);
        EXPECT_EQ(ui.beeps, r.beeps);
        EXPECT_EQ(::access(r.written.c_str(), F_OK), 0);
    }
}

TEST(PlaylistFile, SaveIntoAReadOnlyFolderKeepsTheOldFileAndSaysSo) {
    TempDir dir;
    const std::string path = dir.file("current.ply");
    WriteBytes(path, Record("/old.mid", 1));
    ::chmod(path.c_str(), 0644);
    ::chmod(dir.path().c_str(), 0555);
    // Root writes into read-only folders, so the save runs as nobody in a child.
    auto save = [&](std::string& message) {
        FakeUi ui;
        PlaylistStore store(ui, "/opt/juke", path);
        FakeEditorList list;
        list.append("/new.mid");
        store.setEditorList(&list);
        const bool ok = store.saveCurrentPlaylist();
        if (!ui.messages.empty()) message = ui.messages[0].text;
        return ok;
    };
    std::string message;
    if (::geteuid() == 0) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            std::string m;
            const bool ok = save(m);
            [[maybe_unused]] ssize_t n = ::write(fds[1], m.data(), m.size());
            ::_exit(ok ? 1 : 0);
        }
        ::close(fds[1]);
        char buf[512];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) message.append(buf, static_cast<std::size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must fail (3: could not become nobody)";
    } else {
        EXPECT_FALSE(save(message));
    }
    EXPECT_EQ(message.rfind("Unable to save playlist:\n" + path, 0), 0u) << message;
    std::vector<std::uint8_t> kept;
    ASSERT_TRUE(ReadSmallFile(path, kept));
    EXPECT_EQ(kept, Record("/old.mid", 1));
}

TEST(PlaylistFile, SaveOnAFullDiskKeepsTheOldFile) {
    // A file size limit fails the writes the way a full disk does, also for root.
    TempDir dir;
    const std::string path = dir.file("current.ply");
    WriteBytes(path, Record("/old.mid", 1));
    FakeUi ui;
    PlaylistStore store(ui, "/opt/juke", path);
    FakeEditorList list;
    for (int i = 0; i < 40; ++i) list.append("/new" + std::to_string(i) + ".mid");
    store.setEditorList(&list);
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = store.saveCurrentPlaylist();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ui.messages.size(), 1u);
    std::vector<std::uint8_t> kept;
    ASSERT_TRUE(ReadSmallFile(path, kept));
    EXPECT_EQ(kept, Record("/old.mid", 1));
    EXPECT_EQ(std::system(("test $(ls -A '" + dir.path() + "' | wc -l) -eq 1").c_str()), 0) << "no temporary left";
}

TEST(PlaylistFile, LeftoverTemporariesOfAKilledSaveAreRemoved) {
    TempDir dir;
    const std::string path = dir.file("current.ply");
    for (std::string n : {"current.ply", "current.ply.a1B2c3", "current.ply.x", "current.plyX123456", "other.ply.a1B2c3"})
        WriteBytes(dir.file(n), {1});
    ::mkdir(dir.file("current.ply.dir123").c_str(), 0755);
    RemoveLeftoverTemporaries(path);
    for (std::string n : {"current.ply", "current.ply.x", "current.plyX123456", "other.ply.a1B2c3", "current.ply.dir123"})
        EXPECT_EQ(::access(dir.file(n).c_str(), F_OK), 0) << n;
    EXPECT_NE(::access(dir.file("current.ply.a1B2c3").c_str(), F_OK), 0);
}

TEST(PlaylistFile, SaveOverAFolderFailsWithoutHarm) {
    TempDir dir;
    ::mkdir(dir.file("sub.ply").c_str(), 0755);
    FakeUi ui;
    PlaylistStore store(ui, "/opt/juke", dir.file("current.ply"));
    std::string p = dir.file("sub.ply");
    EXPECT_FALSE(store.savePlaylist(p));
    EXPECT_EQ(ui.messages.size(), 1u);
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
}  // namespace tumbly::testing
