// The jukebox and the rest of the desktop: keys on the face, names for screen readers,
// tunes from outside (arguments, drops), other players' names and playlists.
#include <QAccessible>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <map>

#include "app/desktop/outside_files.h"
#include "app/dialogs/add_tunes_dialog.h"
#include "app/dialogs/editor_list.h"
#include "app/dialogs/playlist_editor.h"
#include "app/dialogs/playlist_model.h"
#include "core/playlist_formats.h"
#include "core/tune_files.h"

#include "tests/app/app_fixture.h"

namespace tumbly::testing {
namespace {

using Control = JukeboxWindow::FaceControl;

// Ticks until the changer has started the tune (or gives up).
void TickUntilPlaying(JukeboxWindow& w) {
    // The coin falls on a timer, and the changer has no tune to fetch until it has landed, so this
    // wait comes before the ticks.
    CoinDone(w);
    // Sixty ticks is a ceiling, so a changer that never gets there ends the loop instead of
    // hanging the test. Nothing is asserted here: a caller that depends on Playing has to check
    // the state itself.
    for (int i = 0; i < 60 && w.jukebox().state() != Jukebox::State::Playing; ++i) w.jukebox().tick();
}

// One key press of a table-driven test; the text is used to name the row when an expectation
// fails.
struct KeyRow {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
};

TEST(FaceKeys, SpaceAndReturnDropACoinOnlyWhenAClickWould) {
    // The keypad's Enter is a different Qt key from Return and arrives with the keypad modifier
    // set, so a handler that insists on no modifiers at all would miss it. Each row gets a fresh
    // rig, which lets the counts below start from zero.
    for (const KeyRow& row : {KeyRow{"Space", Qt::Key_Space, {}}, KeyRow{"Return", Qt::Key_Return, {}},
                              KeyRow{"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}}) {
        SCOPED_TRACE(row.what);
        AppRig rig;
        JukeboxWindow& w = rig.open();
        QTest::keyClick(&w, row.key, row.mods);
        CoinDone(w);
        EXPECT_EQ(rig.sound.played.size(), 1u) << "the coin sound";
        // Starting, not yet Playing: the next press tests the first of two states that must refuse
        // a coin, and the press after TickUntilPlaying tests the second.
        EXPECT_EQ(w.jukebox().state(), Jukebox::State::Starting);
        QTest::keyClick(&w, row.key, row.mods);  // ignored, like a click while a tune starts
        TickUntilPlaying(w);
        QTest::keyClick(&w, row.key, row.mods);  // and while it plays
        EXPECT_EQ(rig.sound.played.size(), 1u);
        EXPECT_EQ(rig.device.opened.size(), 1u);
    }
}

TEST(FaceKeys, StopSkipAndTheEditorKeysActAsTheirClicks) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    int editorOpened = 0;
    // A counter takes the editor's place, so E can be pressed without a real dialog coming up and
    // the number of openings can be compared.
    w.setEditorOpener([&](DialogHost&) { ++editorOpened; });
    QTest::keyClick(&w, Qt::Key_E);
    EXPECT_EQ(editorOpened, 1) << "E opens the editor while nothing plays";

    QTest::keyClick(&w, Qt::Key_Space);
    TickUntilPlaying(w);
    ASSERT_EQ(w.jukebox().state(), Jukebox::State::Playing);
    const std::string first = w.jukebox().music().currentTunePath();
    QTest::keyClick(&w, Qt::Key_E);
    EXPECT_EQ(editorOpened, 1) << "not while a tune plays";

    for (Qt::Key skip : {Qt::Key_N, Qt::Key_Right}) {
        QTest::keyClick(&w, skip);
        // The skip stays pending until the device reports the stopped tune, which the test does by
        // hand on the next line. The second pass expects 1 again, not 2, so the count must have
        // been cleared when the changer moved on.
        EXPECT_EQ(w.jukebox().music().skipping(), 1);
        w.jukebox().musicNotification();  // the device's notification of the stopped tune
        TickUntilPlaying(w);
        // Both passes compare with the very first tune, so this also needs a playlist in which two
        // skips do not lead back to it.
        EXPECT_NE(w.jukebox().music().currentTunePath(), first);
    }
    // Stopping differs from skipping: the jukebox is Idle at once, with no notification needed,
    // and the tune has already been closed in the device.
    QTest::keyClick(&w, Qt::Key_S);
    EXPECT_EQ(w.jukebox().music().stopRequested(), 1);
    EXPECT_EQ(w.jukebox().state(), Jukebox::State::Idle);
    EXPECT_TRUE(rig.device.opened.empty());
}

TEST(FaceKeys, CtrlQAsksTheExitQuestionAndOtherKeysDoNothing) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    QString asked;
    // The answer is arranged before the key press that raises the question. No is tried first
    // because the window has to survive for the rows that follow.
    AnswerNextBox(QMessageBox::No, &asked);
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    BoxesAnswered();
    EXPECT_EQ(asked, "Are you sure you want to exit?");
    EXPECT_TRUE(w.isVisible());

    // Near misses of the working keys: Q lacks its Ctrl, S and Space have one too many, and Left
    // is the opposite of the Right that skips. They show that modifiers are compared and not just
    // the key.
    for (const KeyRow& row : {KeyRow{"Q", Qt::Key_Q, {}}, KeyRow{"Ctrl+S", Qt::Key_S, Qt::ControlModifier},
                              KeyRow{"Ctrl+Space", Qt::Key_Space, Qt::ControlModifier},
                              KeyRow{"Left", Qt::Key_Left, {}}, KeyRow{"X", Qt::Key_X, {}}}) {
        QTest::keyClick(&w, row.key, row.mods);
        EXPECT_TRUE(rig.sound.played.empty()) << row.what;
        EXPECT_EQ(w.jukebox().music().stopRequested() + w.jukebox().music().skipping(), 0) << row.what;
    }
    AnswerNextBox(QMessageBox::Yes);
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    BoxesAnswered();
    EXPECT_FALSE(w.isVisible());
}

// The event is built by hand because its last argument marks it as an auto-repeat, which
// QTest::keyClick does not do. No first press is sent, so a coin here could come from the repeat
// alone.
TEST(FaceKeys, AHeldKeyDropsOneCoin) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(&w, &repeat);
    EXPECT_TRUE(rig.sound.played.empty());
}

TEST(FaceControls, IgnoredWhileAModalBoxIsOpen) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    // Starts true so that the test fails if the timer's code never runs.
    bool tookCoin = true;
    // A zero timer fires once an event loop runs, here the one of the exit box, so the coin slot
    // is pressed while the box is up. The answer is arranged from inside as well, after the press,
    // so the box cannot be gone too early.
    QTimer::singleShot(0, [&] {
        tookCoin = w.pressControl(Control::CoinSlot);
        AnswerNextBox(QMessageBox::No);
    });
    w.pressControl(Control::Exit);
    BoxesAnswered();
    EXPECT_FALSE(tookCoin);
    EXPECT_TRUE(rig.sound.played.empty());
    // The same press succeeds once the box is closed, which shows that the box was the reason for
    // the refusal.
    EXPECT_TRUE(w.pressControl(Control::CoinSlot));
    CoinDone(w);
    EXPECT_EQ(rig.sound.played.size(), 1u);
}

// ---- screen readers

TEST(FaceAccess, ControlsHaveNamesRolesAndAPressThatClicks) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&w);
    ASSERT_NE(face, nullptr);
    struct Want {
        QString name;
        QAccessible::Role role;
        QRect rect;
    };
    // Rectangles are in window coordinates; accessibility reports screen coordinates, hence the
    // mapToGlobal in the comparison below.
    const std::vector<Want> want = {
        {"Coin slot", QAccessible::Button, QRect(203, 152, 29, 59)},
        {"Stop", QAccessible::Button, QRect(62, 198, 30, 28)},
        {"Skip", QAccessible::Button, QRect(92, 198, 28, 28)},
        {"Exit", QAccessible::Button, QRect(231, 152, 35, 30)},
        {"Click to edit playlist", QAccessible::StaticText, QRect(70, 170, 115, 19)},
    };
    // Keyed by the name each child has while the jukebox is idle. The title line is renamed later,
    // but its interface is still reached through this first name.
    std::map<QString, QAccessibleInterface*> found;
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        found[child->text(QAccessible::Name)] = child;
    }
    for (const Want& wanted : want) {
        SCOPED_TRACE(wanted.name.toStdString());
        // Stops here on a missing name, since the map's operator[] would otherwise insert a null
        // pointer that the next lines follow.
        ASSERT_TRUE(found.count(wanted.name));
        QAccessibleInterface* child = found[wanted.name];
        EXPECT_EQ(child->role(), wanted.role);
        EXPECT_EQ(child->rect(), QRect(w.mapToGlobal(wanted.rect.topLeft()), wanted.rect.size()));
        ASSERT_NE(child->actionInterface(), nullptr);
        // Press is the one action offered, on the title line too, although its role is plain text.
        EXPECT_EQ(child->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    }
    found["Coin slot"]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    CoinDone(w);
    EXPECT_EQ(rig.sound.played.size(), 1u);
    TickUntilPlaying(w);
    w.publishChanges();
    EXPECT_EQ(found["Click to edit playlist"]->text(QAccessible::Name),
              QString::fromStdString(w.jukebox().currentTitle()))
        << "the title line is named by the tune it shows";
}

TEST(FaceAccess, TheSeeThroughControlsLeaveClicksAndThePictureAlone) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    // childAt passes over widgets that are transparent to the mouse, so null means the click falls
    // through to the window. The points lie inside the controls: Stop covers x 62 to 91 and y 198
    // to 225, the title line x 70 to 184 and y 170 to 188.
    EXPECT_EQ(w.childAt(70, 210), nullptr) << "Stop takes no mouse events of its own";
    EXPECT_EQ(w.childAt(120, 180), nullptr) << "nor does the title line";
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(70, 210));
    EXPECT_EQ(w.jukebox().music().stopRequested(), 1);
}

}  // namespace
}  // namespace tumbly::testing

namespace tumbly::testing {
namespace {

// ---- tunes from outside

struct OutsideRig : AppRig {
    QString tunes;
    OutsideRig() {
        tunes = dir.path() + "/tunes/";
        QDir().mkpath(tunes + "folder/sub");
        // The names cover an extension in capitals, a folder within a folder and a file that is no
        // tune. Each holds a single byte, so what is accepted is decided by name and not by
        // content.
        for (const char* name : {"one.KAR", "folder/b.midi", "folder/sub/a.wav", "notes.txt"}) {
            QFile f(tunes + name);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
    }
    // Looks through the top-level windows because the box is not modal, so
    // QApplication::activeModalWidget would not find it. Null means that no box is showing.
    QMessageBox* shownBox() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
        return nullptr;
    }
};

void DropOn(QWidget& w, const QList<QUrl>& urls, bool* accepted) {
    // The drag and drop events keep a pointer to this data and do not own it, so it has to outlive
    // both.
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &enter);
    *accepted = enter.isAccepted();
    // As in a real drag, a target that refuses the enter event never gets the drop.
    if (!*accepted) return;
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &drop);
    // The search runs on a worker; the coin, if one drops, falls on a timer.
    if (auto* window = qobject_cast<JukeboxWindow*>(&w)) {
        // The search must finish before the coin is waited for, since it decides whether there is
        // a tune to drop a coin for. Other widgets skip both waits.
        RunUntil([&] { return !TakingTunes(*window); });
        CoinDone(*window);
    }
}

TEST(OutsideTunes, ADropOnTheFaceAppendsStartsTheFirstAndTellsWhatWasLeft) {
    OutsideRig rig;
    JukeboxWindow& w = rig.open();
    w.jukebox().setShuffle(true);  // the first dropped plays all the same
    bool accepted = false;
    DropOn(w,
           {QUrl::fromLocalFile(rig.tunes + "one.KAR"), QUrl::fromLocalFile(rig.tunes + "folder"),
            QUrl::fromLocalFile(rig.tunes + "notes.txt"), QUrl("https://example.org/x.mid")},
           &accepted);
    ASSERT_TRUE(accepted);
    // The playlist holds paths as raw file name bytes, so the expected ones are encoded the same
    // way.
    const std::string base = QFile::encodeName(rig.tunes).toStdString();
    EXPECT_EQ(rig.sound.played.size(), 1u) << "the coin";
    EXPECT_EQ(w.jukebox().music().currentTunePath(), base + "one.KAR");
    EXPECT_TRUE(w.jukebox().shuffle());
    const std::vector<std::string>& rotation = w.jukebox().playlist().rotation();
    // The 15 tunes already in the playlist plus the three found in the drop; the text file and the
    // web address add nothing.
    ASSERT_EQ(rotation.size(), 18u);
    // Items keep the order they were dropped in, and a folder's own tune comes before the one in
    // its subfolder.
    EXPECT_EQ(std::vector<std::string>(rotation.end() - 3, rotation.end()),
              (std::vector<std::string>{base + "one.KAR", base + "folder/b.midi", base + "folder/sub/a.wav"}));
    QMessageBox* box = rig.shownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("notes.txt (not a tune)")) << box->text().toStdString();
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(w.takesClicks()) << "the box does not hold up the jukebox";
    box->close();

    // Playing: the next drop only joins the playlist.
    QFile::copy(rig.tunes + "one.KAR", rig.tunes + "two.mid");
    DropOn(w, {QUrl::fromLocalFile(rig.tunes + "two.mid")}, &accepted);
    EXPECT_EQ(rig.sound.played.size(), 1u);
    EXPECT_EQ(w.jukebox().playlist().rotation().back(), base + "two.mid");

    // A second store reads the list from disk, which shows that the drops were saved and not
    // merely held in memory.
    PlaylistStore reread(w, QFile::encodeName(rig.paths.appDir).toStdString(),
                         QFile::encodeName(rig.paths.currentPlaylist).toStdString());
    reread.loadCurrentPlaylist();
    EXPECT_EQ(reread.rotation(), w.jukebox().playlist().rotation());
}

TEST(OutsideTunes, ADroppedNameThatIsNotUtf8KeepsItsBytes) {
    OutsideRig rig;
    JukeboxWindow& w = rig.open();
    // The byte E9 followed by a dot is not valid UTF-8, so a trip through QString and back could
    // change the name.
    const QByteArray name = QFile::encodeName(rig.tunes) + "caf\xE9.mid";
    {
        // Created with fopen because it takes the bytes as they are, where QFile wants a QString.
        std::FILE* f = std::fopen(name.constData(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    QUrl url;
    url.setScheme("file");
    // The odd byte travels as %E9, so the URL carries it in plain ASCII and the receiver can
    // recover it exactly.
    url.setPath(QString::fromLatin1(name.toPercentEncoding("/")), QUrl::TolerantMode);
    bool accepted = false;
    DropOn(w, {url}, &accepted);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(w.jukebox().playlist().rotation().back(), name.toStdString());
    EXPECT_EQ(rig.shownBox(), nullptr);
}

TEST(OutsideTunes, ADragWithoutLocalFilesIsRefused) {
    OutsideRig rig;
    JukeboxWindow& w = rig.open();
    // Starts true so that the refusal has to come from the drag event itself.
    bool accepted = true;
    DropOn(w, {QUrl("https://example.org/a.mid")}, &accepted);
    EXPECT_FALSE(accepted);
}

TEST(OutsideTunes, ArgumentsAreMadeAbsoluteAndOptionsSkipped) {
    const std::string cwd = QFile::encodeName(QDir::currentPath()).toStdString();
    // One argument for each rule: -x is skipped as an option, but after -- the name -c.mid counts
    // as a file. The dots go as well: /abs/../b.kar becomes /b.kar and sub/./d.wav loses its
    // middle step.
    std::vector<std::string> args = {"tumbly", "a.mid", "-x", "/abs/../b.kar", "--", "-c.mid", "sub/./d.wav"};
    std::vector<char*> argv;
    argv.reserve(args.size());
    // These pointers reach into the strings of args, which must stay unchanged until FileArguments
    // has returned.
    for (std::string& a : args) argv.push_back(a.data());
    EXPECT_EQ(FileArguments(static_cast<int>(argv.size()), argv.data()),
              (std::vector<std::string>{cwd + "/a.mid", "/b.kar", cwd + "/-c.mid", cwd + "/sub/d.wav"}));
}

}  // namespace
}  // namespace tumbly::testing

namespace tumbly::testing {
namespace {

// ---- other players' playlists in the editor

const QPoint kEditorLoad(230, 170), kEditorSave(230, 200);

// Acts on a modal dialog of type W from inside that dialog's own event loop, so it must be called
// before the code that opens the dialog and blocks. If none is showing yet, it queues itself
// again, without a limit on tries, so the dialog has to be one that will open.
template <typename W>
void WhenModalShows(std::function<void(W*)> act) {
    QTimer::singleShot(0, [act] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            act(w);
            return;
        }
        WhenModalShows<W>(act);
    });
}

struct M3uRig : AppRig {
    // Declared in the derived rig, so it is destroyed before the base's window, to which the
    // editor was given a reference.
    std::unique_ptr<PlaylistEditor> editor;
    QString lists;
    M3uRig() {
        lists = dir.path() + "/lists/";
        QDir().mkpath(lists);
        open();
        editor = std::make_unique<PlaylistEditor>(*window);
        editor->show();
        QApplication::processEvents();
    }
    void click(QPoint p) {
        QTest::mouseClick(editor.get(), Qt::LeftButton, {}, p);
        QApplication::processEvents();
    }
    // The rows as path and tick, in the order shown, so a whole list can be compared in one
    // expectation.
    std::vector<std::pair<std::string, bool>> items() {
        std::vector<std::pair<std::string, bool>> out;
        PlaylistModel& model = editor->model();
        out.reserve(static_cast<std::size_t>(model.rowCount()));
        for (int i = 0; i < model.rowCount(); ++i)
            out.emplace_back(model.path(i).toStdString(),
                             model.index(i).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked);
        return out;
    }
};

TEST(EditorM3u, LoadReadsRelativePathsAndTellsHowManyWereSkipped) {
    M3uRig rig;
    QFile f(rig.lists + "Party.M3U8");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first name is taken from the playlist's own folder, and ../up climbs out of it. The two
    // entries skipped are the radio address and the picture; lines starting with # are not
    // counted.
    f.write(
        "#EXTM3U\n#EXTINF:61,Someone - First\nfirst.mid\n../up/Caf\xC3\xA9.kar\n"
        "http://radio.example/live\ncover.jpg\n/abs/last.wav\n");
    f.close();
    rig.editor->pickPlaylistToLoad = PickAtOnce([&](QWidget*, const QString&) { return rig.lists + "Party.M3U8"; });
    QString told;
    AnswerNextBox(QMessageBox::Ok, &told);
    rig.click(kEditorLoad);
    const std::string base = QFile::encodeName(rig.dir.path()).toStdString();
    const std::vector<std::pair<std::string, bool>> want = {
        {base + "/lists/first.mid", true}, {base + "/up/Caf\xC3\xA9.kar", true}, {"/abs/last.wav", true}};
    EXPECT_EQ(rig.items(), want);
    // Loading in the editor reaches the jukebox's own playlist too, not just the rows on show.
    EXPECT_EQ(rig.window->jukebox().playlist().rotation().size(), 3u);
    EXPECT_TRUE(told.startsWith("2 entries of this playlist are not tunes")) << told.toStdString();
}

TEST(EditorM3u, SaveWritesM3u8ForThatExtensionAndPlyOtherwise) {
    M3uRig rig;
    ASSERT_TRUE(QFile::copy(TUMBLY_MUSIC_DIR "/Birthday.mid", rig.paths.appDir + "music/Birthday.mid"));
    rig.editor->model().setData(rig.editor->model().index(1), Qt::Unchecked, Qt::CheckStateRole);
    // In microseconds: 61.4 seconds, which the playlist writes as the whole number 61.
    rig.device.fileLengths[rig.items().front().first] = 61'400'000;
    QString target = rig.lists + "mine.m3u8";
    // The path is captured by reference, so giving target a new value further down redirects this
    // same picker.
    rig.editor->pickPlaylistToSave = PickAtOnce([&](QWidget*, const QString&) { return target; });
    rig.click(kEditorSave);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // The expected text comes from the same writer, fed with the editor's rows. The two checks
    // after it look for the length and the unticked mark themselves, which that comparison alone
    // would not prove.
    std::vector<PlyRecord> records;
    for (const auto& [path, ticked] : rig.items()) records.push_back({path, ticked});
    const auto lengths = [&](const std::string& path) { return rig.device.fileLengthMicros(path); };
    EXPECT_EQ(text.toStdString(), WriteM3u8(records, lengths));
    EXPECT_TRUE(text.contains("#EXTINF:61,")) << "the length the music device read, not -1";
    EXPECT_TRUE(text.contains("#TUMBLY-UNTICKED:")) << "the unticked tune is kept";

    // Loaded back: the same list, ticks and all.
    const auto before = rig.items();
    rig.editor->pickPlaylistToLoad = PickAtOnce([&](QWidget*, const QString&) { return target; });
    rig.click(kEditorLoad);
    EXPECT_EQ(rig.items(), before);

    target = rig.lists + "plain";  // no extension: a .ply file, as always
    rig.click(kEditorSave);
    QFile ply(target + ".ply");
    ASSERT_TRUE(ply.open(QIODevice::ReadOnly));
    // A .ply record takes 256 bytes, so 15 tunes make 3840.
    EXPECT_EQ(ply.size(), 15 * 256);
}

TEST(EditorM3u, ChoosingTheM3uTypeSavesAnM3u8File) {
    M3uRig rig;
    // Set up first, because ChosenBy does not return until the dialog has been answered.
    WhenModalShows<QFileDialog>([&](QFileDialog* picker) {
        picker->selectNameFilter("M3U playlists (*.m3u8 *.m3u)");
        picker->selectFile(rig.lists + "typed");
        // QFileDialog makes accept protected; through QDialog it is public, and being virtual it
        // still runs the file dialog's version.
        static_cast<QDialog*>(picker)->accept();
    });
    // The name was typed without an extension, so .m3u8 can only have come from the type chosen.
    EXPECT_EQ(ChosenBy(PlaylistEditor::ChoosePlaylistToSave, rig.editor.get(), rig.lists), rig.lists + "typed.m3u8");
}

// ---- other names of MIDI files

TEST(OtherMidiNames, AddTunesListsThemWithTheMidPatternAndTheEditorTakesThemDropped) {
    M3uRig rig;
    // b.MIDI checks that case is ignored, and f.midx that a longer extension beginning with mid is
    // not taken for one.
    for (const char* name : {"a.mid", "b.MIDI", "c.kar", "d.wav", "e.txt", "f.midx"}) {
        QFile f(rig.lists + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The browse state outlives the dialog, so it is reset here and again after the loop to keep
    // this folder and pattern out of other tests.
    AddTunesBrowseState() = AddTunesState{};
    AddTunesBrowseState().currentPath = QFile::encodeName(rig.lists);
    for (int type = 0; type < 2; ++type) {  // music files, MIDI files
        AddTunesBrowseState().currentPattern = kFileTypes[static_cast<std::size_t>(type)].pattern;
        AddTunesDialog dlg(rig.editor.get(), *rig.window, rig.editor->model());
        QStringList shown;
        for (int i = 0; i < dlg.fileList()->model()->rowCount(); ++i)
            shown << dlg.fileList()->model()->index(i, 0).data().toString();
        EXPECT_EQ(shown, type == 0 ? QStringList({"a.mid", "b.MIDI", "c.kar", "d.wav"})
                                   : QStringList({"a.mid", "b.MIDI", "c.kar"}));
    }
    AddTunesBrowseState() = AddTunesState{};
    EXPECT_TRUE(EditorListView::IsTuneFile("/x/Y.KAR"));
    EXPECT_TRUE(EditorListView::IsTuneFile("/x/y.midi"));
}

}  // namespace
}  // namespace tumbly::testing
