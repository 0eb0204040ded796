// Playlists as other players write them (M3U, PLS, XSPF), opened from outside, and the
// desktop entry's launcher actions carried to the running jukebox.
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <chrono>
#include <future>

#include "app/desktop/hand_over_message.h"
#include "app/desktop/outside_files.h"
#include "app/desktop/playlist_reader.h"

#include "tests/app/app_fixture.h"

namespace tumbly::testing {
namespace {

// A folder of tunes whose names other players encode: spaces, non-ASCII, a real '%'.
struct TuneFolder {
    // It is declared before base, which is filled from it, and it deletes the folder only after
    // the destructor's body has removed the file it cannot name.
    QTemporaryDir dir;
    std::string base;  // with a trailing slash
    TuneFolder() {
        base = QFile::encodeName(dir.path()).toStdString() + "/";
        // The subfolder has to exist before the loop writes into it, because fopen creates files
        // but not folders.
        QDir().mkpath(dir.path() + "/My Tunes");
        for (const char* name :
             {"My Tunes/\xC3\xA9.mid", "50%.mid", "a%20b.mid", "Rock & Roll.kar", "Song One.wav", "caf\xE9.mid"})
            write(name, "x");
    }
    // QTemporaryDir cannot name a file that is not UTF-8 to remove it.
    ~TuneFolder() { std::remove((base + "caf\xE9.mid").c_str()); }
    // The name goes to fopen as raw bytes, so one that is not UTF-8 reaches the disk unchanged. An
    // existing file is replaced. A failed ASSERT here returns from write alone, and the calling
    // test runs on.
    void write(const std::string& name, const std::string& text) const {
        std::FILE* f = std::fopen((base + name).c_str(), "wb");
        ASSERT_NE(f, nullptr) << name;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // "{base}" in text becomes the folder (without its trailing slash).
    std::string fill(std::string text) const {
        const std::string folder = base.substr(0, base.size() - 1);
        // Each search starts again from the beginning, which ends only because the folder's own
        // path does not contain the six characters of "{base}".
        for (std::size_t at; (at = text.find("{base}")) != std::string::npos;) text.replace(at, 6, folder);
        return text;
    }
};

TEST(OtherPlaylists, ReadAsOtherPlayersWriteThem) {
    struct Row {
        const char* name;  // the playlist file, in the tune folder
        std::string text;
        std::vector<std::string> tunes;  // relative to the folder
        // Entries left out because they are no local tune: a web address, a file such as
        // notes.txt, or a track without a location. In vlc.xspf the https track and the one with
        // only a title make 2.
        int skipped;
    };
    // The PLS rows also fix the order and spelling rules: File2 written before File1 still comes
    // second, "file10" in small letters counts as an entry, and the extension may be in capitals.
    // Relative entries are taken from the playlist's own folder.
    const std::vector<Row> rows = {
        {"vlc.m3u8",
         "#EXTM3U\n#EXTINF:61,Someone - \xC3\xA9\nMy%20Tunes/%C3%A9.mid\n#EXTINF:-1,50%\n50%25.mid\n"
         "a%20b.mid\nGone%20Away.mid\n",
         // a%20b.mid is a real name and stays; a missing file is taken decoded
         {"My Tunes/\xC3\xA9.mid", "50%.mid", "a%20b.mid", "Gone Away.mid"},
         0},
        {"uris.m3u",
         "file://{base}/My%20Tunes/%C3%A9.mid\r\nfile://localhost{base}/Rock%20%26%20Roll.kar\r\n"
         "file://{base}/caf%E9.mid\r\nhttp://radio.example/live\r\n",
         {"My Tunes/\xC3\xA9.mid", "Rock & Roll.kar", "caf\xE9.mid"},
         1},
        {"audacious.pls",
         "[playlist]\nNumberOfEntries=3\nFile1=file://{base}/Song%20One.wav\nTitle1=Song One\n"
         "File2=http://radio.example/live\nFile3=file://{base}/My%20Tunes/%C3%A9.mid\n",
         {"Song One.wav", "My Tunes/\xC3\xA9.mid"},
         1},
        {"Plain Paths.PLS",
         "[playlist]\r\nFile2={base}/Rock & Roll.kar\r\nFile1=My Tunes/\xC3\xA9.mid\r\nLength1=61\r\n"
         "file10=notes.txt\r\nNumberOfEntries=3\r\nVersion=2\r\n",
         {"My Tunes/\xC3\xA9.mid", "Rock & Roll.kar"},
         1},
        {"vlc.xspf",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<playlist xmlns=\"http://xspf.org/ns/0/\" xmlns:vlc=\"http://www.videolan.org/vlc/playlist/ns/0/\" "
         "version=\"1\">\n\t<title>Playlist</title>\n\t<trackList>\n"
         "\t\t<track>\n\t\t\t<location>file://{base}/Rock%20&amp;%20Roll.kar</location>\n"
         "\t\t\t<duration>61000</duration>\n\t\t\t<extension application=\"http://www.videolan.org/vlc/playlist/0\">"
         "<vlc:id>0</vlc:id></extension>\n\t\t</track>\n"
         "\t\t<track><location>My%20Tunes/%C3%A9.mid</location></track>\n"
         "\t\t<track><location>https://radio.example/live.mid</location></track>\n"
         "\t\t<track><title>no location</title></track>\n"
         "\t</trackList>\n\t<extension application=\"http://www.videolan.org/vlc/playlist/0\">"
         "<vlc:item tid=\"0\"/></extension>\n</playlist>\n",
         {"Rock & Roll.kar", "My Tunes/\xC3\xA9.mid"},
         2},
        {"audacious.xspf",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
         "  <title>Now Playing</title>\n  <trackList>\n"
         "    <track>\n      <location>file://{base}/Song%20One.wav</location>\n      <title>Song One</title>\n"
         "    </track>\n    <track>\n      <location>file://{base}/50%25.mid</location>\n    </track>\n"
         "  </trackList>\n</playlist>\n",
         {"Song One.wav", "50%.mid"},
         0},
    };
    TuneFolder folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The playlist is written into the tune folder itself, so its relative entries can be
        // resolved against the files made there.
        folder.write(row.name, folder.fill(row.text));
        const OtherPlaylistFile file = ReadOtherPlaylist(folder.base + row.name);
        EXPECT_EQ(file.error, "");
        std::vector<std::string> got;
        for (const PlyRecord& entry : file.list.entries) {
            // A foreign playlist has no ticks of its own, so every entry read from one must arrive
            // ticked.
            EXPECT_TRUE(entry.ticked);
            // The folder is cut off so that the result compares with the row's relative names. A
            // path outside the folder is kept whole and shows up as it is in the failure.
            got.push_back(entry.path.substr(0, folder.base.size()) == folder.base
                              ? entry.path.substr(folder.base.size())
                              : entry.path);
        }
        EXPECT_EQ(got, row.tunes);
        EXPECT_EQ(file.list.skipped, row.skipped);
    }

    // What is not XSPF is refused whole, with the reason.
    for (const char* text :
         {"<playlist><trackList><track><location>a.mid</location></track>", "<html><body>a.mid</body></html>", ""}) {
        SCOPED_TRACE(text);
        // The same file is overwritten for each text: XML that ends before its playlist element is
        // closed, well-formed markup with another root, and an empty file.
        folder.write("bad.xspf", text);
        const OtherPlaylistFile file = ReadOtherPlaylist(folder.base + "bad.xspf");
        EXPECT_NE(file.error, "");
        EXPECT_TRUE(file.list.entries.empty());
    }
    // A file that cannot be opened must give an error as well, not pass for an empty playlist.
    EXPECT_NE(ReadOtherPlaylist(folder.base + "missing.pls").error, "");
}

// Looks through the application's top-level widgets, since the test is handed no pointer to the
// box. Hidden boxes are passed over, and null means that none is showing.
QMessageBox* ShownBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

TEST(OtherPlaylists, ADroppedPlaylistAddsItsTunesAsFilesAndTellsWhatWasLeft) {
    TuneFolder folder;
    // Four entries with three outcomes: two tunes that exist, a tune name with no file behind it,
    // and a picture that is no tune at all. The message must tell the last two apart.
    folder.write("list.m3u8", "#EXTM3U\nMy%20Tunes/%C3%A9.mid\nnot-here.mid\ncover.jpg\nSong%20One.wav\n");
    folder.write("broken.xspf", "<playlist>");
    AppRig rig;
    JukeboxWindow& w = rig.open();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(folder.base + "list.m3u8"))),
                  QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(folder.base + "broken.xspf")))});
    // The events are sent straight to the window, so nothing but the ASSERT below makes the drop
    // depend on an accepted enter, as it would in a real drag.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &drop);
    // The search runs on a worker; the coin falls on a timer.
    RunUntil([&] { return !TakingTunes(w); });
    CoinDone(w);

    const std::vector<std::string>& rotation = w.jukebox().playlist().rotation();
    // The 15 tunes of the default list plus the two found through list.m3u8.
    ASSERT_EQ(rotation.size(), 17u);
    // The rotation gets the tunes themselves, decoded and with full paths, in the playlist's
    // order. The playlist file does not appear in it.
    EXPECT_EQ(std::vector<std::string>(rotation.end() - 2, rotation.end()),
              (std::vector<std::string>{folder.base + "My Tunes/\xC3\xA9.mid", folder.base + "Song One.wav"}));
    EXPECT_EQ(w.jukebox().music().currentTunePath(), folder.base + "My Tunes/\xC3\xA9.mid") << "the first starts";
    QMessageBox* box = ShownBox();
    ASSERT_NE(box, nullptr);
    const std::string told = box->text().toStdString();
    // A missing tune is named by itself, entries that are no tunes are only counted under their
    // playlist, and a playlist that cannot be parsed is named with the reason.
    EXPECT_NE(told.find("not-here.mid (not found)"), std::string::npos) << told;
    EXPECT_NE(told.find("list.m3u8 (1 entry is not a tune)"), std::string::npos) << told;
    EXPECT_NE(told.find("broken.xspf (cannot be read: "), std::string::npos) << told;
    box->close();
}

// The arguments are taken by value because argv needs writable characters. The pointers lead into
// these strings, which live until the call has returned.
std::vector<LauncherAction> ActionsOf(std::vector<std::string> args) {
    std::vector<char*> argv;
    argv.reserve(args.size());
    for (std::string& a : args) argv.push_back(a.data());
    return LauncherActions(static_cast<int>(argv.size()), argv.data());
}

TEST(LauncherActions, OptionsAndTheMessageThatCarriesThem) {
    using A = LauncherAction;
    // A file name between the options is passed over, and the actions keep the order of the
    // command line.
    EXPECT_EQ(ActionsOf({"tumbly", "--skip", "a.mid", "--coin", "--stop"}),
              (std::vector<A>{A::Skip, A::Coin, A::Stop}));
    // One dash is not enough, a longer word does not match by its beginning, and what follows "--"
    // is no longer an option.
    EXPECT_EQ(ActionsOf({"tumbly", "-coin", "--coins", "--", "--stop"}), std::vector<A>{});

    // One path has a space and the other a byte that is not UTF-8, so the message must carry paths
    // as plain bytes.
    const HandOver sent{{"/m/a b.mid", "/m/caf\xE9.kar"}, {A::Coin, A::Skip}};
    const std::string message = EncodeHandOver(sent);
    HandOver got;
    ASSERT_TRUE(DecodeHandOver(message, got));
    EXPECT_EQ(got.paths, sent.paths);
    EXPECT_EQ(got.actions, sent.actions);

    // A copy that knows no actions takes the entries that begin with '/': the files alone.
    std::vector<std::string> oldReader;
    // Walks the format by hand: a first line up to '\n', then entries that each end in a zero
    // byte. An action entry does not begin with '/', so this loop steps over it.
    for (std::size_t at = message.find('\n') + 1, end; (end = message.find('\0', at)) != std::string::npos;
         at = end + 1)
        if (end > at && message[at] == '/') oldReader.push_back(message.substr(at, end - at));
    EXPECT_EQ(oldReader, sent.paths);
    // And an older copy's message, files only, reads as before; unknown entries are left out.
    static constexpr char kOlder[] = "tumbly-open\n/x.mid\0tumbly-action:dance\0relative.mid\0";
    // The length is given because the text has zero bytes inside, where a plain C string would
    // end. The minus one drops only the zero that the compiler adds after the literal.
    ASSERT_TRUE(DecodeHandOver(std::string_view(kOlder, sizeof kOlder - 1), got));
    // The same HandOver still held two paths and two actions from above, so decoding has to
    // replace its contents and not add to them.
    EXPECT_EQ(got.paths, std::vector<std::string>{"/x.mid"});
    EXPECT_TRUE(got.actions.empty());
    EXPECT_FALSE(DecodeHandOver("GET / HTTP/1.0\r\n", got));
}

TEST(LauncherActions, ReachTheRunningJukeboxThroughTheHandOver) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    ASSERT_NE(HandOverServer::Listen(w, rig.paths.runtimeDir), nullptr);
    // The second copy waits for the running one's answer, which comes from this thread's
    // event loop.
    auto handOver = [&](const std::vector<LauncherAction>& actions) {
        // The launch policy forces a real thread. A deferred task would never become ready in
        // wait_for, and the loop below would spin for ever. The references are good because the
        // lambda does not return before the task is done.
        auto sent = std::async(std::launch::async, [&, actions] {
            return HandOverToRunningCopy(rig.paths.runtimeDir, HandOver{{}, actions});
        });
        while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QApplication::processEvents();
        // One more round handles whatever the running copy queued while it answered, so the checks
        // after the call see the action carried out.
        QApplication::processEvents();
        return sent.get();
    };
    // The limit of 60 ticks lets a jukebox that never starts end in a failed check instead of a
    // hang.
    auto tickUntilPlaying = [&] {
        for (int i = 0; i < 60 && w.jukebox().state() != Jukebox::State::Playing; ++i) w.jukebox().tick();
    };

    ASSERT_TRUE(handOver({LauncherAction::Coin}));
    CoinDone(w);
    EXPECT_EQ(rig.sound.played.size(), 1u) << "the coin sound";
    tickUntilPlaying();
    ASSERT_EQ(w.jukebox().state(), Jukebox::State::Playing);
    const std::string first = w.jukebox().music().currentTunePath();

    ASSERT_TRUE(handOver({LauncherAction::Skip}));
    // The skip is still pending here: the next tune can only start after the notification that the
    // stopped one has ended.
    EXPECT_EQ(w.jukebox().music().skipping(), 1);
    w.jukebox().musicNotification();  // the device's notification of the stopped tune
    tickUntilPlaying();
    EXPECT_NE(w.jukebox().music().currentTunePath(), first);

    ASSERT_TRUE(handOver({LauncherAction::Coin}));  // ignored while a tune plays, as a click is
    CoinDone(w);
    // The count is still the one from the first coin, so the second coin made no sound.
    EXPECT_EQ(rig.sound.played.size(), 1u);

    ASSERT_TRUE(handOver({LauncherAction::Stop}));
    EXPECT_EQ(w.jukebox().music().stopRequested(), 1);
    EXPECT_EQ(w.jukebox().state(), Jukebox::State::Idle);
}

}  // namespace
}  // namespace tumbly::testing
