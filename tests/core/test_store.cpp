// The settings file and the .ply playlist file.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/fakes.h"
#include "core/fileio.h"
#include "core/settings.h"

namespace tumbly::testing {
namespace {

// The range constructor copies by length, so a NUL byte or trailing spaces in the file reach the
// comparison instead of cutting the text short.
std::string ReadText(const std::string& path) {
    std::vector<std::uint8_t> b;
    ReadSmallFile(path, b);
    return {b.begin(), b.end()};
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file,
// so the bytes are on disk when this returns. An existing file is truncated in place and keeps its
// inode and mode; tests that need a certain mode call chmod afterwards.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ---- settings

TEST(Settings, ShuffleValues) {
    // The rows pin a prefix rule: a value starting with the three letters of yes, in the cases
    // listed, turns shuffle on. So "yesterday" counts and "ye" does not, while "true" and "1" read
    // as off.
    const std::vector<std::pair<std::string, bool>> rows = {
        {"YES", true},   {"Yes", true}, {"yesterday", true}, {"yes", true}, {"ye", false},  {"y", false},
        {"true", false}, {"1", false},  {"", false},         {"no", false}, {" yes", true},  // the reader trims
    };
    for (const auto& [value, on] : rows) {
        TempDir dir;
        std::ofstream(dir.file("m.ini")) << "[Tumbly]\nshuffle=" << value << "\n";
        IniFile ini(dir.file("m.ini"));
        ini.reload();
        EXPECT_EQ(ReadSettings(ini).shuffle, on) << "'" << value << "'";
    }
}

TEST(Settings, ZoomIsOneToThree) {
    // Numbers outside the range go to the nearer end, so "-2" gives 1 and "4" gives 3. Leading
    // digits are enough, as "2x" gives 2, and text without a number gives 1.
    const std::vector<std::pair<std::string, int>> rows = {
        {"1", 1}, {"2", 2}, {"3", 3}, {"0", 1}, {"-2", 1}, {"4", 3}, {"2x", 2}, {"big", 1}, {"", 1},
    };
    for (const auto& [value, zoom] : rows) {
        TempDir dir;
        std::ofstream(dir.file("m.ini")) << "[Tumbly]\nZoom=" << value << "\n";
        IniFile ini(dir.file("m.ini"));
        ini.reload();
        EXPECT_EQ(ReadSettings(ini).zoom, zoom) << "'" << value << "'";
    }
}

TEST(Settings, DefaultsNumbersAndForeignLinesKept) {
    TempDir dir;
    // Neither the folder nor the file exists, so what ReadSettings returns here comes from its
    // defaults alone.
    IniFile missing(dir.file("none/m.ini"));
    missing.reload();
    Settings s = ReadSettings(missing);
    EXPECT_EQ(s.x, 10);
    EXPECT_EQ(s.y, 10);
    EXPECT_FALSE(s.shuffle);

    // The section and its X key differ in case from the names used below, x=5 sits in a foreign
    // section where it must not be picked up, and Y has blanks around its number.
    const std::string before = "; a comment\n[Other]\nx=5\n\n[tumbly]\nX=abc\nY=  -7 \nkeep=this\n[Last]\nz=1\n";
    std::ofstream(dir.file("m.ini")) << before;
    IniFile ini(dir.file("m.ini"));
    ini.reload();
    s = ReadSettings(ini);
    EXPECT_EQ(s.x, 10) << "not a number reads as the default";
    EXPECT_EQ(s.y, -7);
    ASSERT_TRUE(ini.setInt("Tumbly", "x", -12));
    ASSERT_TRUE(ini.setString("TUMBLY", "shuffle", "yes"));
    // Only the X line is rewritten, and it takes the caller's spelling "x". The new shuffle key
    // goes in at the end of its own section, before [Last], and the blanks in the Y line survive
    // because untouched lines are copied as they were.
    EXPECT_EQ(ReadText(dir.file("m.ini")),
              "; a comment\n[Other]\nx=5\n\n[tumbly]\nx=-12\nY=  -7 \nkeep=this\nshuffle=yes\n[Last]\nz=1\n");
    // A second IniFile has nothing in memory from the first, so -12 can only come from the disk.
    IniFile again(dir.file("m.ini"));
    again.reload();
    EXPECT_EQ(again.getInt("tumbly", "X", 0), -12);
}

TEST(Settings, CreatesFileAndFolder) {
    TempDir dir;
    // No reload comes first: setting a value on a file that is not there has to create both
    // missing folders and the section header as well as the key.
    IniFile ini(dir.file("deep/er/marvane.ini"));
    ASSERT_TRUE(ini.setString(kSettingsSection, "Path", "/opt/juke/"));
    EXPECT_EQ(ReadText(dir.file("deep/er/marvane.ini")), "[Tumbly]\nPath=/opt/juke/\n");
}

TEST(Settings, AFileOfAnySizeIsReadAndKeptWhole) {
    TempDir dir;
    // The filler keys added below carry the current length in their names, so no two are alike.
    // The text grows past 3 MiB, with x near the start and "last" at the very end, where a read
    // that stopped early would lose it.
    std::string big = "[Tumbly]\nx=30\n[Other]\n";
    while (big.size() < (3u << 20)) big += "key" + std::to_string(big.size()) + "=some value of a section\n";
    big += "last=kept\n";
    std::ofstream(dir.file("m.ini")) << big;
    IniFile ini(dir.file("m.ini"));
    EXPECT_TRUE(ini.reload());
    EXPECT_EQ(ReadSettings(ini).x, 30);
    EXPECT_EQ(ini.getString("Other", "last", "", 100), "kept");
    ASSERT_TRUE(ini.setInt("Tumbly", "x", 31));
    std::string expected = big;
    // find stops at the first match, which is the x line right under [Tumbly]. Old and new values
    // have the same length, so the expected file has exactly the size of the first one.
    expected.replace(expected.find("x=30"), 4, "x=31");
    const std::string now = ReadText(dir.file("m.ini"));
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing megabytes of text; the
    // two sizes are enough to see a cut.
    EXPECT_TRUE(now == expected) << now.size() << " bytes written of " << expected.size();
}

// A settings file that cannot be read in full is never written over: the program starts
// with the defaults, says so on stderr and leaves the file as it is.
TEST(Settings, AFileThatCannotBeReadIsNeverRewritten) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);  // anyone could replace a file here
    const std::string path = dir.file("marvane.ini");
    const std::string before = "[Tumbly]\nx=40\n[Mine]\nkeep=1\n";
    // asNobody marks a case that rests on file permissions, which do not hold root back. The
    // folder and the FIFO fail by their kind, whoever runs the test.
    struct Row {
        const char* what;
        std::function<void()> make;
        bool asNobody;
    };
    const Row rows[] = {
        {"a folder", [&] { ::mkdir(path.c_str(), 0755); }, false},
        {"a FIFO", [&] { ::mkfifo(path.c_str(), 0666); }, false},
        {"mode 000",
         [&] {
             std::ofstream(path) << before;
             ::chmod(path.c_str(), 0);
         },
         true},
    };
    for (const Row& r : rows) {
        // The rows put different kinds of file at the same path, so what the last one left,
        // possibly a folder, has to go before make runs.
        std::system(("rm -rf '" + path + "'").c_str());
        r.make();
        struct stat was {};
        ASSERT_EQ(::lstat(path.c_str(), &was), 0);
        // Root reads any file, so the mode 000 case runs as nobody in a child.
        auto attempt = [&] {
            // True means the refusal was complete: reload failed, x is the default 10 and not the
            // 40 in the file, and no write was accepted. Because of the ||, setString is tried
            // once setInt has failed, so a true result covers both setters.
            IniFile ini(path);
            const bool read = ini.reload();
            const Settings s = ReadSettings(ini);
            const bool wrote =
                ini.setInt(kSettingsSection, "x", 77) || ini.setString(kSettingsSection, "shuffle", "yes");
            return !read && s.x == 10 && !wrote;
        };
        ::testing::internal::CaptureStderr();
        bool kept;
        // Without root the process already lacks the right to read the file, so the attempt can
        // run directly. The drop to nobody cannot be undone, which is why root does it in a child
        // and keeps its own rights for the checks that follow.
        if (r.asNobody && ::geteuid() == 0) {
            const pid_t child = ::fork();
            if (child == 0) {
                // The group goes first, since a process that has given up root may no longer
                // change it. The child leaves through _exit so that it does not run the test
                // program's own exit work, and 3 tells a failed drop from a failed attempt, which
                // exits with 1.
                if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
                ::_exit(attempt() ? 0 : 1);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            // A child ended by a signal, or one that could not become nobody, counts as a failure
            // and not as a kept file.
            kept = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        } else {
            kept = attempt();
        }
        // The capture redirects the stderr descriptor, which the forked child inherits, so this
        // holds the child's words too.
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(kept) << r.what;
        EXPECT_NE(said.find(path), std::string::npos) << r.what << ": " << said;
        struct stat now {};
        ASSERT_EQ(::lstat(path.c_str(), &now), 0) << r.what;
        // Writing a new file and renaming it over the path would give a different inode even if
        // the content were equal.
        EXPECT_EQ(now.st_ino, was.st_ino) << r.what << " was replaced";
        // The file must be made readable again before its text can be compared when the test does
        // not run as root.
        if (r.asNobody) {
            ::chmod(path.c_str(), 0644);
            EXPECT_EQ(ReadText(path), before) << r.what;
        }
    }
}

// ---- .ply files

std::vector<std::uint8_t> Record(const std::string& path, std::uint8_t flag, std::uint8_t fill = 0) {
    // One record is 256 bytes: the path from byte 0, a NUL right after it, and the tick flag in
    // byte 255. A path may have at most 254 bytes here, since with 255 the flag would land on the
    // NUL.
    std::vector<std::uint8_t> r(256, fill);
    std::copy(path.begin(), path.end(), r.begin());
    // Written explicitly because fill may be nonzero, and the path would then run on into the
    // filler.
    r[path.size()] = 0;
    r[255] = flag;
    return r;
}

TEST(PlaylistFile, ReadsEveryNonzeroFlagAsTicked) {
    TempDir dir;
    std::vector<std::uint8_t> bytes;
    for (auto r : {Record("/m/a.mid", 1), Record("/m/b.mid", 0), Record("/m/d.mid", 2), Record("/m/c.wav", 255)})
        bytes.insert(bytes.end(), r.begin(), r.end());
    WriteBytes(dir.file("l.ply"), bytes);

    FakeUi ui;
    PlaylistStore store(ui, "/opt/juke", dir.file("current.ply"));
    // A place inside the list, so that the -1 expected after the load shows that loading resets
    // it.
    store.playIndex = 3;
    ASSERT_TRUE(store.loadPlaylist(dir.file("l.ply")));
    EXPECT_EQ(Listed(store), (std::vector<std::pair<std::string, bool>>{
                                 {"/m/a.mid", true}, {"/m/b.mid", false}, {"/m/d.mid", true}, {"/m/c.wav", true}}));
    // The rotation holds the ticked tunes alone, in list order, so b.mid with flag 0 is in the
    // list but not here.
    EXPECT_EQ(store.rotation(), (std::vector<std::string>{"/m/a.mid", "/m/d.mid", "/m/c.wav"}));
    EXPECT_EQ(store.rotationSize(), 3);
    EXPECT_EQ(store.playIndex, -1);

    // Saved again, flags 2 and 255 become 1; the file is the whole list, ticked or not.
    std::string out = dir.file("again");
    // The path is passed by reference and comes back as the name really written: "again" has no
    // extension, gets ".ply", and the one beep tells the user of the change.
    ASSERT_TRUE(store.savePlaylist(out));
    EXPECT_EQ(out, dir.file("again.ply"));
    EXPECT_EQ(ui.beeps, 1);
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(ReadSmallFile(out, saved));
    ASSERT_EQ(saved.size(), 4u * 256);
    // The flag of record n is at n * 256 + 255, so the four checks look at bytes 255, 511, 767 and
    // 1023.
    EXPECT_EQ(saved[255], 1);
    EXPECT_EQ(saved[256 + 255], 0);
    EXPECT_EQ(saved[512 + 255], 1);
    EXPECT_EQ(saved[768 + 255], 1);
}

// A Load that fails leaves the list, the ticks, the rotation and the place in it exactly
// as they were, and says why.
TEST(PlaylistFile, WhatIsNotAPlaylistIsRefusedAndChangesNothing) {
    TempDir dir;
    const auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const auto text = [](const std::string& t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
    std::string xspf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\">\n<trackList>\n";
    for (int i = 0; i < 12; ++i)
        xspf += "  <track><location>file:///music/t" + std::to_string(i) + ".mid</location></track>\n";
    xspf += "</trackList>\n</playlist>\n";
    std::string pls = "[playlist]\nFile1=/music/a.mid\nTitle1=A\nFile2=/music/b.mid\nNumberOfEntries=2\nVersion=2\n";
    // The unpadded text must not be a whole number of records by chance, or this row and the
    // padded one would test the same thing.
    ASSERT_EQ(xspf.size() % 256 == 0, false);
    const std::string padded = xspf + std::string(256 - xspf.size() % 256, ' ');  // a text file of whole records
    struct Row {
        std::string what;
        std::function<std::string()> make;
    };
    const std::vector<Row> rows = {
        {"a missing file", [&] { return dir.file("none.ply"); }},
        {"a folder", [&] { return dir.path(); }},
        {"a FIFO",
         [&] {
             ::mkfifo(dir.file("fifo.ply").c_str(), 0644);
             // Opening a FIFO for reading normally waits for a writer, and none comes here, so the
             // load has to refuse it without hanging. The device in the next row is the opposite
             // case: it can be read but has no end.
             return dir.file("fifo.ply");
         }},
        {"a device", [] { return std::string("/dev/zero"); }},
        {"a trailing partial record",
         [&] {
             // 256 + 44 = 300 bytes: the first record is good, yet it must not be taken on its
             // own.
             WriteBytes(dir.file("p.ply"), join({Record("/m/a.mid", 1), std::vector<std::uint8_t>(44, 'x')}));
             return dir.file("p.ply");
         }},
        {"an empty path",
         [&] {
             WriteBytes(dir.file("e.ply"), join({Record("/m/a.mid", 1), Record("", 1)}));
             return dir.file("e.ply");
         }},
        {"no NUL before the tick byte",
         [&] {
             // Byte 255 is the flag, so the path would need its NUL somewhere in bytes 0 to 254,
             // and there is none.
             WriteBytes(dir.file("n.ply"), std::vector<std::uint8_t>(256, 'a'));
             return dir.file("n.ply");
         }},
        {"an XSPF file",
         [&] {
             WriteBytes(dir.file("x.xspf"), text(xspf));
             return dir.file("x.xspf");
         }},
        {"an XSPF file of whole records",
         [&] {
             WriteBytes(dir.file("x2.ply"), text(padded));
             return dir.file("x2.ply");
         }},
        {"a PLS file",
         [&] {
             WriteBytes(dir.file("l.pls"), text(pls));
             return dir.file("l.pls");
         }},
    };
    for (const Row& row : rows) {
        FakeUi ui;
        PlaylistStore store(ui, "/opt/juke", dir.file("current.ply"));
        // Two of the three entries are ticked, so the rotation has two places, and playIndex 1
        // points to c.mid, not to the second entry of the list. A load that changed the list, the
        // ticks or the index would show in one of the checks below.
        store.replaceWith({{"/keep/a.mid", true}, {"/keep/b.mid", false}, {"/keep/c.mid", true}});
        store.playIndex = 1;
        const auto itemsBefore = Listed(store);
        std::string error;
        // make runs while the argument is evaluated, so the file is in place by the time
        // loadPlaylist opens its path.
        EXPECT_FALSE(store.loadPlaylist(row.make(), &error)) << row.what;
        EXPECT_FALSE(error.empty()) << row.what;
        EXPECT_EQ(Listed(store), itemsBefore) << row.what;
        EXPECT_EQ(store.rotation(), (std::vector<std::string>{"/keep/a.mid", "/keep/c.mid"})) << row.what;
        EXPECT_EQ(store.rotationSize(), 2) << row.what;
        EXPECT_EQ(store.playIndex, 1) << row.what;
    }
}

TEST(PlaylistFile, WriterZeroesTheRestOfEachRecord) {
    // A short path after a longer one carries no fragment of it.
    const auto bytes = EncodePly({{"/music/long_name.mid", true}, {"/m/a", false}});
    // Record fills with zeros by default, so comparing whole vectors also checks the unused bytes.
    // "/m/a" takes bytes 256 to 259, and bytes 260 to 510 must be 0 although the first path was
    // longer.
    std::vector<std::uint8_t> expected = Record("/music/long_name.mid", 1);
    const std::vector<std::uint8_t> second = Record("/m/a", 0);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(bytes, expected);
}

// "Does not exist" means the default tunes; "cannot be read" means the user's playlist is
// somewhere we cannot see, and writing the defaults or an empty list over it loses it.
TEST(PlaylistFile, AnUnreadableCurrentPlaylistIsToldOnceAndNeverWrittenOver) {
    TempDir dir;
    const std::string path = dir.file("current.ply");
    std::vector<std::uint8_t> original;
    for (int i = 0; i < 40; ++i) {
        const auto r = Record("/mine/" + std::to_string(i) + ".mid", 1);
        original.insert(original.end(), r.begin(), r.end());
    }
    // 40 * 256 + 1 = 10241 bytes.
    original.push_back('!');  // not a whole number of records: unreadable as a playlist
    WriteBytes(path, original);
    ::chmod(path.c_str(), 0600);

    FakeUi ui;
    PlaylistStore store(ui, "/opt/juke", path);
    store.loadCurrentPlaylist();  // start-up
    EXPECT_EQ(store.rotationSize(), 0) << "not the default tunes";
    EXPECT_TRUE(store.currentPlaylistUnreadable());
    const std::string notice = store.takeCurrentPlaylistNotice();
    // rfind with position 0 can match only at the start, so this asks whether the notice begins
    // with that text; what follows is left open.
    EXPECT_EQ(notice.rfind("Unable to open playlist:\n" + path + "\n", 0), 0u) << notice;
    EXPECT_TRUE(store.takeCurrentPlaylistNotice().empty());

    // The editor opens and closes with OK, nothing changed: told once, file untouched.
    store.loadCurrentPlaylist();
    EXPECT_TRUE(Listed(store).empty());
    EXPECT_TRUE(store.takeCurrentPlaylistNotice().empty()) << "said once";
    store.rebuildRotation();
    // Success here means there was nothing to save, not that a file was written: the bytes read
    // back below are still the 10241 from the start.
    EXPECT_TRUE(store.saveCurrentPlaylist());
    std::vector<std::uint8_t> now;
    std::string error;
    ASSERT_TRUE(ReadWholeFile(path, now, error));
    EXPECT_EQ(now, original);
    // The trouble is handed out through takeCurrentPlaylistNotice, so the Ui must not have shown a
    // message of its own as well.
    EXPECT_TRUE(ui.messages.empty());

    // A playlist the user then makes and confirms is theirs to save, and keeps the mode.
    store.append({{"/new/tune.mid", false}});
    // The tune is appended unticked and ticked afterwards, so the saved flag of 1 comes from this
    // call.
    store.setTicked(0, true);
    store.rebuildRotation();
    EXPECT_TRUE(store.saveCurrentPlaylist());
    ASSERT_TRUE(ReadWholeFile(path, now, error));
    // The single new record replaces the 40 old ones and the stray byte; nothing is merged.
    EXPECT_EQ(now, Record("/new/tune.mid", 1));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(store.currentPlaylistUnreadable());
}

TEST(PlaylistFile, OverlongAndUnterminatedRecordsStayInsideARecord) {
    // No NUL anywhere before the flag. Decoding stops after 254 bytes, so the 'a' in byte 254,
    // where the NUL belongs, is not taken as part of the path.
    std::vector<std::uint8_t> rec(256, 'a');
    rec[255] = 1;
    PlyRecord r = DecodePlyRecord(std::span<const std::uint8_t, 256>(rec.data(), 256));
    EXPECT_EQ(r.path.size(), 254u);
    EXPECT_TRUE(r.ticked);
    // The writer keeps the same limit: a path of 400 bytes is cut, byte 254 stays NUL and byte 255
    // holds the tick, so the next record would still start at 256.
    const auto bytes = EncodePly({{std::string(400, 'b'), true}});
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(bytes[254], 0);
    EXPECT_EQ(bytes[255], 1);
}

TEST(PlaylistFile, DefaultListWithAndWithoutTrailingSeparator) {
    // Both spellings must give the same paths, without a doubled slash before "music". The
    // playlist path does not exist, which is what makes the store fall back to the default tunes.
    for (std::string app : {"/opt/juke", "/opt/juke/"}) {
        FakeUi ui;
        PlaylistStore store(ui, app, "/nonexistent/current.ply");
        store.loadCurrentPlaylist();
        ASSERT_EQ(store.rotationSize(), 15);
        EXPECT_EQ(store.rotation().front(), "/opt/juke/music/Birthday.mid");
        EXPECT_EQ(store.rotation().back(), "/opt/juke/music/weezil.mid");
        EXPECT_EQ(store.playIndex, -1);
    }
}

TEST(PlaylistFile, ExtensionRuleLooksAtTheFileNameAlone) {
    TempDir dir;
    const std::string dotted = dir.path() + "/my.dir";
    ::mkdir(dotted.c_str(), 0755);
    struct Row {
        std::string given, written;
        int beeps;
    };
    // One FakeUi serves all the rows, so beeps is a running total: the first two rows add an
    // extension and reach 1 and 2, and the last two leave it at 2.
    FakeUi ui;
    PlaylistStore store(ui, "/opt/juke", dir.file("current.ply"));
    store.append({{"/a.mid", false}});
    const std::string& plain = dir.path();
    // The temporary folder's own name has no dot, so "mylist" there gets ".ply".
    ASSERT_EQ(plain.find('.'), std::string::npos);
    // A dot in a folder's name is not the file's extension.
    for (const Row& r :
         {Row{plain + "/mylist", plain + "/mylist.ply", 1}, Row{dotted + "/mylist", dotted + "/mylist.ply", 2},
          Row{dotted + "/my.list", dotted + "/my.list", 2}, Row{plain + "/party.ply", plain + "/party.ply", 2}}) {
        // savePlaylist writes the final name into its argument, so it gets a copy and r.given is
        // still there for PlaylistFileName below.
        std::string p = r.given;
        ASSERT_TRUE(store.savePlaylist(p));
        EXPECT_EQ(p, r.written);
        EXPECT_EQ(PlaylistFileName(r.given), r.written);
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
        store.append({{"/new.mid", false}});
        const bool ok = store.saveCurrentPlaylist();
        if (!ui.messages.empty()) message = ui.messages[0].text;
        return ok;
    };
    std::string message;
    if (::geteuid() == 0) {
        // The FakeUi that receives the message lives in the child's memory, so the text has to
        // come back to the parent through a pipe.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            std::string m;
            const bool ok = save(m);
            // The result is taken into a variable because ignoring what write returns can raise a
            // compiler warning. A short or failed write shows up in the parent as a message that
            // does not match.
            [[maybe_unused]] ssize_t n = ::write(fds[1], m.data(), m.size());
            ::_exit(ok ? 1 : 0);
        }
        ::close(fds[1]);
        // The parent's copy of the write end had to be closed first: read returns 0 only when no
        // writer is left. Reading to that end before waitpid also means the child cannot block on
        // a full pipe.
        char buf[512];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) message.append(buf, static_cast<std::size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        // The exit code is turned round: 0 stands for the save that failed as expected, and 1 for
        // one that went through.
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
    // 40 records are 10240 bytes, well over the limit of 4096 set below, so the write breaks off
    // partway.
    for (int i = 0; i < 40; ++i) store.append({{"/new" + std::to_string(i) + ".mid", false}});
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard one stays, so the process can raise the limit again
    // without being root.
    struct rlimit small = old;
    small.rlim_cur = 4096;
    // By default this signal ends the process; ignored, it lets the write fail with an error that
    // the store can handle.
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
    // ls -A also lists names that start with a dot, so a count of 1 means current.ply is alone in
    // the folder.
    EXPECT_EQ(std::system(("test $(ls -A '" + dir.path() + "' | wc -l) -eq 1").c_str()), 0) << "no temporary left";
}

TEST(PlaylistFile, OnlyOurOwnTemporariesAreRemovedAtStart) {
    // Files a user may name, among them what an earlier version took for temporaries
    // (the name plus a dot and six characters), next to ours.
    TempDir dir;
    // Each of the dotted names misses the pattern of ours in one place: no ".tmp" at the end, more
    // text after it, four characters instead of six, or another file's name in front.
    const std::vector<std::string> users = {"current.ply",
                                            "current.ply.backup",
                                            "current.ply.a1B2c3",
                                            "current.ply.x",
                                            "marvane.ini.backup",
                                            "marvane.ini.old123",
                                            ".current.ply.tumbly-a1B2c3",
                                            ".current.ply.tumbly-a1B2c3.tmp.keep",
                                            ".current.ply.tumbly-a1B2.tmp",
                                            ".other.ply.tumbly-a1B2c3.tmp"};
    for (const std::string& n : users) WriteBytes(dir.file(n), {1});
    ::mkdir(dir.file(".current.ply.tumbly-dir123.tmp").c_str(), 0755);
    // The full pattern is a dot, the file's name, ".tumbly-", six characters and ".tmp".
    const std::vector<std::string> ours = {".current.ply.tumbly-a1B2c3.tmp", ".marvane.ini.tumbly-Zz09xy.tmp"};
    for (const std::string& n : ours) WriteBytes(dir.file(n), {1});
    // The call goes by the name it is given, so each file needs its own, and the temporary of
    // other.ply stays because nobody asked for it. The folder made above fits the pattern
    // completely and is spared for being a folder.
    RemoveLeftoverTemporaries(dir.file("current.ply"));
    RemoveLeftoverTemporaries(dir.file("marvane.ini"));
    for (const std::string& n : users) EXPECT_EQ(::access(dir.file(n).c_str(), F_OK), 0) << n;
    EXPECT_EQ(::access(dir.file(".current.ply.tumbly-dir123.tmp").c_str(), F_OK), 0) << "a folder is not ours";
    for (const std::string& n : ours) EXPECT_NE(::access(dir.file(n).c_str(), F_OK), 0) << n;

    // In a folder of ours (the copied tunes), every temporary of ours goes, and nothing else.
    TempDir music;
    for (std::string n :
         {"a.mid", ".a.mid.tumbly-a1B2c3", "b.mid.tumbly-a1B2c3.tmp", ".tumbly-copy-x", ".tumbly-copy-4242-0"})
        WriteBytes(music.file(n), {1});
    for (std::string n : {".a.mid.tumbly-a1B2c3.tmp", ".b.wav.tumbly-000000.tmp"}) WriteBytes(music.file(n), {1});
    // Unlike the call with a file path, this one takes temporaries for whatever tune they belong
    // to, here a.mid and b.wav.
    RemoveLeftoverTemporariesIn(music.path());
    // The whole listing is compared, so a file removed too many shows as well as one left over. tr
    // turns each newline into a space, hence the one at the end of the expected text.
    EXPECT_EQ(std::system(("test \"$(ls -A '" + music.path() +
                           "' | sort | tr '\\n' ' ')\" = "
                           "'.a.mid.tumbly-a1B2c3 .tumbly-copy-4242-0 .tumbly-copy-x a.mid b.mid.tumbly-a1B2c3.tmp '")
                              .c_str()),
              0);
}

TEST(PlaylistFile, TheTemporaryOfASaveKilledMidWayIsOursAndGoesAtTheNextStart) {
    // A file size limit with its signal left to kill the child stops the save in the
    // middle of its writing, as a kill would.
    TempDir dir;
    const std::string path = dir.file("current.ply");
    WriteBytes(path, Record("/old.mid", 1));
    WriteBytes(dir.file("current.ply.backup"), Record("/backup.mid", 1));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A signal ignored by the parent stays ignored after fork, so the default action is put
        // back explicitly; without it the save would fail politely and clean up.
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit small {
            4096, 4096
        };
        ::setrlimit(RLIMIT_FSIZE, &small);
        FakeUi ui;
        PlaylistStore store(ui, "/opt/juke", path);
        // 100 records are 25600 bytes, so the signal comes after 4096 of them. If it did not, the
        // child would reach _exit(0) and the check for a death by signal would fail.
        for (int i = 0; i < 100; ++i) store.append({{"/new" + std::to_string(i) + ".mid", false}});
        store.saveCurrentPlaylist();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    std::vector<std::string> hidden;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().front() == '.') hidden.push_back(e.path().filename().string());
    ASSERT_EQ(hidden.size(), 1u) << "the killed save left its temporary";
    // The six characters differ from run to run, so only the fixed text on both sides of them is
    // compared.
    EXPECT_EQ(hidden[0].rfind(".current.ply.tumbly-", 0), 0u) << hidden[0];
    EXPECT_EQ(hidden[0].substr(hidden[0].size() - 4), ".tmp") << hidden[0];

    RemoveLeftoverTemporaries(path);
    EXPECT_EQ(
        std::system(
            ("test \"$(ls -A '" + dir.path() + "' | tr '\\n' ' ')\" = 'current.ply current.ply.backup '").c_str()),
        0);
    std::vector<std::uint8_t> kept;
    ASSERT_TRUE(ReadSmallFile(path, kept));
    EXPECT_EQ(kept, Record("/old.mid", 1));
}

TEST(UserFiles, ASavedFileGetsTheModeTheUsersUmaskGives) {
    TempDir dir;
    for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        // The mask belongs to the whole process, so it is put back before the first assertion,
        // which could leave the test early.
        const mode_t old = ::umask(mask);
        std::string error;
        // A new file each time: a file that exists keeps its own mode.
        const std::string path = dir.file("m" + std::to_string(mask) + ".ini");
        const bool saved = WriteFileAtomically(path, {'x'}, error);
        ::umask(old);
        ASSERT_TRUE(saved) << error;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // For example, 0666 & ~022 is 0644, 027 gives 0640 and 077 gives 0600.
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
}

TEST(UserFiles, ASaveKeepsTheModeOfTheFileItReplaces) {
    TempDir dir;
    for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0644}}) {
        for (const std::string name : {"current.ply", "marvane.ini"}) {
            const std::string path = dir.file(name);
            WriteBytes(path, {'o', 'l', 'd', '\n'});
            ::chmod(path.c_str(), mode);
            if (name == "current.ply") {
                FakeUi ui;
                PlaylistStore store(ui, "/opt/juke", path);
                store.append({{"/a.mid", false}});
                ASSERT_TRUE(store.saveCurrentPlaylist());
            } else {
                IniFile ini(path);
                ASSERT_TRUE(ini.setInt(kSettingsSection, "Volume", 50));
            }
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            // 07777 takes in the set-user, set-group and sticky bits as well, so a save may not
            // add one of those either.
            EXPECT_EQ(st.st_mode & 07777, mode) << name << " " << std::oct << mode;
        }
    }
}

TEST(Settings, ASaveThatFailsIsToldOnceUntilOneSucceeds) {
    TempDir dir;
    IniFile ini(dir.file("m.ini"));
    std::vector<std::string> told;
    ini.onSaveFailed([&](const std::string& error) { told.push_back(error); });
    const auto withFullDisk = [](const std::function<bool()>& save) {
        // A file size limit of zero fails every write as a full disk does, also for root.
        struct rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit none = old;
        // With the soft limit at 0 not even the first byte goes out, so a settings file of a few
        // bytes fails too; the 4096 used for playlists would let it through.
        none.rlim_cur = 0;
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &none);
        const bool saved = save();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        return saved;
    };
    // Two failures in a row make one report. The save of 20 that works arms the report again, so
    // the failure with 10 is told as the second.
    EXPECT_FALSE(withFullDisk([&] { return ini.setInt(kSettingsSection, "Volume", 40); }));
    EXPECT_FALSE(withFullDisk([&] { return ini.setInt(kSettingsSection, "Volume", 30); }));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].empty());
    EXPECT_TRUE(ini.setInt(kSettingsSection, "Volume", 20));
    EXPECT_FALSE(withFullDisk([&] { return ini.setInt(kSettingsSection, "Volume", 10); }));
    EXPECT_EQ(told.size(), 2u);
    // Reading from disk again drops what the failed calls may have left in memory, so 20 is what
    // the file really holds.
    ini.reload();
    EXPECT_EQ(ini.getInt(kSettingsSection, "Volume", -1), 20) << "the file keeps the last save that worked";
}

TEST(UserFiles, SavesWriteThroughALinkToItsTarget) {
    // A playlist and a settings file kept in another folder (a dotfiles folder), reached
    // through a relative link and a chain of two.
    struct Row {
        std::string name;
        bool chain;
    };
    for (const Row& r :
         {Row{"list.ply", false}, Row{"list.ply", true}, Row{"marvane.ini", false}, Row{"marvane.ini", true}}) {
        TempDir dir;
        ::mkdir(dir.file("dotfiles").c_str(), 0755);
        ::mkdir(dir.file("app").c_str(), 0755);
        const std::string target = dir.file("dotfiles/" + r.name), link = dir.file("app/" + r.name);
        WriteBytes(target, {'[', 'O', ']', '\n'});
        if (r.chain) {
            // A relative link is resolved from the folder it lies in, so "../dotfiles/" starts at
            // app. In the chain, the link leads to hop and hop to the target, and a save that
            // followed one step alone would replace hop.
            ASSERT_EQ(::symlink(("../dotfiles/" + r.name).c_str(), dir.file("app/hop").c_str()), 0);
            ASSERT_EQ(::symlink("hop", link.c_str()), 0);
        } else {
            ASSERT_EQ(::symlink(("../dotfiles/" + r.name).c_str(), link.c_str()), 0);
        }
        bool saved;
        if (r.name == "marvane.ini") {
            IniFile ini(link);
            ini.reload();
            saved = ini.setString("Tumbly", "x", "5");
        } else {
            FakeUi ui;
            PlaylistStore store(ui, "/opt/juke", link);
            store.append({{"/a.mid", false}});
            saved = store.saveCurrentPlaylist();
        }
        ASSERT_TRUE(saved) << r.name;
        struct stat st {};
        // lstat looks at the link itself, where stat would follow it and report the target's type.
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << r.name << ": the link was replaced";
        // Read by the target's own path, so a save that put a new file in the link's place would
        // show the old four bytes here.
        const std::string now = ReadText(target);
        if (r.name == "marvane.ini")
            EXPECT_EQ(now, "[O]\n\n[Tumbly]\nx=5\n");
        else
            EXPECT_EQ(now.size(), 256u) << "the target holds the saved list";
        // The temporary is looked for next to the target, where a save through the link would make
        // it in order to rename it into place.
        EXPECT_EQ(std::system(("test $(ls -A '" + dir.file("dotfiles") + "' | wc -l) -eq 1").c_str()), 0)
            << "no temporary left";
    }
}

TEST(PlaylistFile, SaveOverAFolderFailsWithoutHarm) {
    TempDir dir;
    ::mkdir(dir.file("sub.ply").c_str(), 0755);
    FakeUi ui;
    PlaylistStore store(ui, "/opt/juke", dir.file("current.ply"));
    // The name already ends in ".ply", so it is not changed and p still names the folder when it
    // is checked after the failed save.
    std::string p = dir.file("sub.ply");
    EXPECT_FALSE(store.savePlaylist(p));
    EXPECT_EQ(ui.messages.size(), 1u);
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
}  // namespace tumbly::testing
