// The playlist editor on the offscreen platform: its face and list, its nine buttons,
// what OK and Cancel keep, the playlist files it loads and saves, dropped tunes.
#include <unistd.h>

#include <QAbstractItemModelTester>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include "app/dialogs/add_tunes_dialog.h"
#include "app/dialogs/editor_list.h"
#include "app/dialogs/playlist_editor.h"
#include "app/dialogs/playlist_model.h"
#include "app/shell/qt_images.h"
#include "tests/app/app_fixture.h"

namespace tumbly::testing {
namespace {

// QImage's comparison also looks at the pixel format, so both sides of a check are brought to the
// same one first. Transparency is dropped on the way.
QImage Rgb(const QImage& img) {
    return img.convertToFormat(QImage::Format_RGB32);
}
QImage Picture(const char* name) {
    return Rgb(ResourcePicture(name));
}
QImage Grab(QWidget& w) {
    return Rgb(w.grab().toImage());
}

// Points in the editor's own coordinates, each well inside its button, so that a click there acts
// whatever the rule for the edges is.
const QPoint kSelectAll(230, 60), kClearAll(230, 90), kLoad(230, 170), kSave(230, 200), kOK(230, 220),
    kCancel(230, 250), kShuffle(100, 300);
// Covers x 55 to 172 and y 290 to 317. The outermost pixels belong to the picture but do not react
// to a release.
const QRect kShuffleArea(55, 290, 118, 28);

// What the editor's list holds at row i: its path's bytes and its tick, as the model
// gives them to the view.
std::string Text(PlaylistEditor& ed, int i) {
    // Reads the raw bytes and not the display text, in which bytes that are not UTF-8 are replaced
    // by readable escapes.
    return ed.model().index(i).data(PlaylistModel::kPathRole).toByteArray().toStdString();
}
bool Ticked(PlaylistEditor& ed, int i) {
    return ed.model().index(i).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
}

// The editor is a member of the derived rig, so it is destroyed before the main window that the
// base holds and that the editor was built on.
struct EditorRig : AppRig {
    std::unique_ptr<PlaylistEditor> editor;

    // Needs an open main window, because it goes through the window pointer without a check. Tests
    // that prepare the store call open() first.
    PlaylistStore& store() { return window->jukebox().playlist(); }
    PlaylistEditor& openEditor() {
        if (!window) open();
        // On a second opening the new editor is built before the assignment destroys the old one,
        // so the old one should have left by then.
        editor = std::make_unique<PlaylistEditor>(*window);
        // Every change to the list is announced as it really is, or the test stops.
        new QAbstractItemModelTester(&editor->model(), QAbstractItemModelTester::FailureReportingMode::Fatal,
                                     &editor->model());
        editor->show();
        QApplication::processEvents();
        return *editor;
    }
    void click(QPoint p) {
        QTest::mouseClick(editor.get(), Qt::LeftButton, {}, p);
        QApplication::processEvents();
    }
    // Works in the viewport's coordinates and does not scroll, so the row has to be in view
    // already.
    void clickItem(int i) {
        EditorListView& list = editor->list();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(editor->model().index(i)).center());
        QApplication::processEvents();
    }
    // The 10 x 10 mark drawn inside item i.
    QImage markOf(int i) {
        EditorListView& list = editor->list();
        const QRect r = list.visualRect(editor->model().index(i));
        return Grab(*list.viewport()).copy(r.left() + 2, r.top() + 2, 10, 10);
    }
    // The folder and the name are joined without a separator, so appDir has to end in a slash.
    QString appPath(const char* rel) const { return paths.appDir + rel; }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        out.reserve(static_cast<std::size_t>(editor->model().rowCount()));
        for (int i = 0; i < editor->model().rowCount(); ++i) out.push_back(Text(*editor, i));
        return out;
    }
};

// Runs act on the modal window of type W as soon as it shows, from inside its own loop.
template <class W>
void WhenModal(std::function<void(W*)> act) {
    // Each pass runs from the event loop, including the one that a modal window spins. If no
    // visible window of type W is there yet, the function posts itself again, and it goes on until
    // one appears. What act captures by reference must therefore live until it has run.
    QTimer::singleShot(0, [act] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            act(w);
            return;
        }
        WhenModal<W>(act);
    });
}

// Gives the path in the byte form that the store and the playlist files use, so the two can be
// compared directly.
std::string ToBytes(const QString& s) {
    return QFile::encodeName(s).toStdString();
}

// A file that cannot be opened reads as empty, so a test that must know whether the file is there
// asks QFile::exists.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void. The bytes are flushed when f closes at the end of
// the scope, before the caller goes on.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Builds one playlist record of 256 bytes: the path from byte 0, zeros after it, and the tick in
// byte 255. The path may have at most 255 bytes, as its length is not checked.
QByteArray Record(const std::string& path, std::uint8_t flag) {
    QByteArray r(256, '\0');
    std::memcpy(r.data(), path.data(), path.size());
    r[255] = static_cast<char>(flag);
    return r;
}

TEST(PlaylistEditor, OpensBesideTheMainWindowWithTheDefaultListAllTicked) {
    EditorRig rig;
    rig.open();
    // Any value other than -1 will do; it makes the reset at opening visible.
    rig.store().playIndex = 6;
    PlaylistEditor& ed = rig.openEditor();

    EXPECT_EQ(ed.pos(), rig.window->mapToGlobal(QPoint(-24, 8)));
    EXPECT_EQ(ed.size(), QSize(355, 332));
    EXPECT_TRUE(ed.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(ed.list().geometry(), QRect(41, 83, 148, 190));
    EXPECT_TRUE(ed.picturesLoaded());
    // While the editor is open the store reports its changes to this model. Leaving the editor
    // must clear the pointer again, which the OK test checks.
    EXPECT_EQ(rig.store().watcher(), &ed.model());

    ASSERT_EQ(ed.model().rowCount(), 15);
    EXPECT_EQ(Text(ed, 0), ToBytes(rig.appPath("music/Birthday.mid")));
    EXPECT_EQ(Text(ed, 14), ToBytes(rig.appPath("music/weezil.mid")));
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(Ticked(ed, i)) << i;
    EXPECT_EQ(rig.store().rotationSize(), 15);
    EXPECT_EQ(rig.store().playIndex, -1) << "opening restarts the rotation";
    EXPECT_FALSE(QFile::exists(rig.paths.currentPlaylist)) << "nothing is written before OK";

    // The face is the picture, shuffle off, and every visible item carries the ticked mark.
    const QImage shown = Grab(ed), face = Picture("BMP_PLAYLIST");
    // The pixels are counted and checked once, so a wrong face gives one number and not thousands
    // of failures. The list's own rectangle is left out because it draws its items over the
    // picture.
    int differing = 0;
    for (int y = 0; y < 332; ++y)
        for (int x = 0; x < 355; ++x)
            if (!ed.list().geometry().contains(x, y) && shown.pixel(x, y) != face.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(rig.markOf(0), Picture("BMP_RECORD"));
    EXPECT_EQ(rig.markOf(3), Picture("BMP_RECORD"));
}

TEST(PlaylistEditor, ClickingAnItemTogglesItsTickAndMark) {
    EditorRig rig;
    PlaylistEditor& ed = rig.openEditor();
    // The neighbours on both sides are checked too, so a click that hits the wrong row or changes
    // more than one is caught.
    rig.clickItem(2);
    EXPECT_FALSE(Ticked(ed, 2));
    EXPECT_TRUE(Ticked(ed, 1));
    EXPECT_TRUE(Ticked(ed, 3));
    EXPECT_EQ(rig.markOf(2), Picture("BMP_BLANKRECORD"));
    EXPECT_EQ(rig.markOf(1), Picture("BMP_RECORD"));
    rig.clickItem(2);
    EXPECT_TRUE(Ticked(ed, 2));
    // The clicked item now has the focus as well: its mark still shows the tick.
    EXPECT_EQ(rig.markOf(2), Picture("BMP_RECORD"));

    // All rows were ticked again just before, so clearing and then selecting each has a visible
    // effect.
    rig.click(kClearAll);
    for (int i = 0; i < 15; ++i) EXPECT_FALSE(Ticked(ed, i)) << i;
    EXPECT_EQ(rig.markOf(0), Picture("BMP_BLANKRECORD"));
    rig.click(kSelectAll);
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(Ticked(ed, i)) << i;
}

TEST(PlaylistEditor, PressMoveReleaseTogglesOnlyTheItemUnderThePress) {
    EditorRig rig;
    PlaylistEditor& ed = rig.openEditor();
    EditorListView& list = ed.list();
    auto at = [&](int i) { return list.visualRect(ed.model().index(i)).center(); };
    // Pressed on row 1 and dragged over rows 2 to 4: only row 1 loses its tick, because the
    // movement selects nothing.
    PressDragRelease(list.viewport(), {at(1), at(2), at(3), at(4)});
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Ticked(ed, i), i != 1) << i;
    // Now pressed on row 4 and released on row 1. Row 4 is toggled, and row 1 keeps the state the
    // first drag gave it.
    PressDragRelease(list.viewport(), {at(4), at(3), at(1)});
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Ticked(ed, i), i != 1 && i != 4) << i;
}

// The list answers the mouse and the keys as the multiple-selection list box it was: a
// left press toggles (whatever the modifiers, once for a double click), Space toggles
// the current row, the arrows and Home, End and Page Down only move, Ctrl+A ticks all.
TEST(PlaylistEditor, TheListTicksByPressAndSpaceAndMovesByTheOtherKeys) {
    EditorRig rig;
    PlaylistEditor& ed = rig.openEditor();
    EditorListView& list = ed.list();
    // Key handling depends on the focus, and a widget gets it only in the active window, so both
    // are set by hand.
    QApplication::setActiveWindow(&ed);
    list.setFocus();
    auto at = [&](int i) { return list.visualRect(ed.model().index(i)).center(); };
    // The button, keys and row are copied because they are gone once press returns. The row's
    // place is worked out only when the step runs, since earlier steps may have scrolled the list.
    auto press = [&](Qt::MouseButton button, Qt::KeyboardModifiers keys, int row) {
        return [&, button, keys, row] { QTest::mouseClick(list.viewport(), button, keys, at(row)); };
    };
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers keys = {}) {
        return [&, k, keys] { QTest::keyClick(&list, k, keys); };
    };
    // The steps build on each other: ticks and current are the whole state after the step, with
    // row 0 as the leftmost digit. An error in one step therefore usually shows in the following
    // ones too.
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* ticks;
        int current;
    };
    // All rows start ticked, so the first click gives a 0 at row 2. The right and middle buttons
    // move the current row to 5 and leave the ticks alone. Key_Select toggles like Space, here row
    // 12, while Return changes nothing.
    const Step steps[] = {
        {"click", press(Qt::LeftButton, {}, 2), "110111111111111", 2},
        {"double click", [&] { QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at(3)); }, "110011111111111", 3},
        {"right button", press(Qt::RightButton, {}, 5), "110011111111111", 5},
        {"middle button", press(Qt::MiddleButton, {}, 5), "110011111111111", 5},
        {"shift click", press(Qt::LeftButton, Qt::ShiftModifier, 6), "110011011111111", 6},
        {"ctrl click", press(Qt::LeftButton, Qt::ControlModifier, 7), "110011001111111", 7},
        {"space", key(Qt::Key_Space), "110011011111111", 7},
        {"down", key(Qt::Key_Down), "110011011111111", 8},
        {"space", key(Qt::Key_Space), "110011010111111", 8},
        {"shift down", key(Qt::Key_Down, Qt::ShiftModifier), "110011010111111", 9},
        {"ctrl space", key(Qt::Key_Space, Qt::ControlModifier), "110011010011111", 9},
        {"end", key(Qt::Key_End), "110011010011111", 14},
        {"space", key(Qt::Key_Space), "110011010011110", 14},
        {"home", key(Qt::Key_Home), "110011010011110", 0},
        {"page down", key(Qt::Key_PageDown), "110011010011110", 12},
        {"select", key(Qt::Key_Select), "110011010011010", 12},
        {"return", key(Qt::Key_Return), "110011010011010", 12},
        {"ctrl+a", key(Qt::Key_A, Qt::ControlModifier), "111111111111111", 12},
    };
    for (const Step& step : steps) {
        step.act();
        QApplication::processEvents();
        std::string ticks;
        for (int i = 0; i < ed.model().rowCount(); ++i) ticks += Ticked(ed, i) ? '1' : '0';
        EXPECT_EQ(ticks, step.ticks) << step.what;
        EXPECT_EQ(list.currentIndex().row(), step.current) << step.what;
    }
    // Return, pressed in the table above, must not have closed the editor either.
    EXPECT_TRUE(ed.isVisible());
}

// Add Tunes adds to the store the editor shows; the list shows the new tunes at its end.
TEST(PlaylistEditor, AddTunesFromTheEditorShowsTheTunesAtTheEnd) {
    EditorRig rig;
    PlaylistEditor& ed = rig.openEditor();
    const QString folder = rig.dir.path() + "/new tunes/";
    QDir().mkpath(folder);
    for (const char* name : {"one.mid", "two.wav"}) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The browse state is shared by the whole process. It is reset before use and again at the
    // end, so that no other test starts in this temporary folder.
    AddTunesBrowseState() = AddTunesState{};
    AddTunesBrowseState().currentPath = QFile::encodeName(folder);
    rig.click(QPoint(230, 120));  // Add
    // The click has already returned with the dialog still open, so the test can go on working
    // with it from here.
    auto* add = qobject_cast<AddTunesDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(add, nullptr);
    QScrollBar* bar = ed.list().verticalScrollBar();
    // The list has to start at the top, or the check for scrolling after the tunes are added would
    // prove nothing.
    ASSERT_EQ(bar->value(), 0);
    add->addAllButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(ed.model().rowCount(), 17);
    EXPECT_EQ(rig.store().records().back().path, ToBytes(folder + "two.wav"));
    EXPECT_TRUE(Ticked(ed, 15) && Ticked(ed, 16));
    EXPECT_GT(bar->value(), 0);
    // The list has scrolled to its very end, where the tunes at rows 15 and 16 stand.
    EXPECT_EQ(bar->value(), bar->maximum());
    add->closeButton()->click();
    AddTunesBrowseState() = AddTunesState{};
}

TEST(PlaylistEditor, ItemsShowTheCapitalisedFileNameUpToItsFirstDot) {
    // Only the part after the last slash counts, so the dot in /my.tunes/ is ignored. It is cut at
    // its first dot, then the first letter is made a capital and the rest small: KING_WEN.MID
    // gives King_wen. A name that begins with a dot leaves nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/tumbly/music/Birthday.mid", "Birthday"},
        {"/JUKE/MUSIC/KING_WEN.MID", "King_wen"},
        {"/tunes/MY.SONG.MID", "My"},
        {"/my.tunes/noext", "Noext"},
        {"rave_on.mid", "Rave_on"},
        {"/tunes/", ""},
        {"/tunes/.hidden.mid", ""},
        {"/chansons/été.mid", "Été"},
    };
    for (const auto& [path, shown] : cases)
        EXPECT_EQ(EditorListView::DisplayName(QString::fromUtf8(path)), QString::fromUtf8(shown)) << path;
}

TEST(PlaylistEditor, OkRebuildsTheRotationFromTheTicksAndWritesCurrentPly) {
    EditorRig rig;
    PlaylistEditor& ed = rig.openEditor();
    // Unticking rows 1 and 4 leaves 13 of the 15 tunes. Their places close up in the rotation:
    // index 1 is list row 2, and index 3 is list row 5.
    rig.clickItem(1);
    rig.clickItem(4);
    rig.store().playIndex = 3;
    rig.click(kOK);

    EXPECT_TRUE(ed.hasLeft());
    EXPECT_FALSE(ed.isVisible());
    EXPECT_FALSE(ed.picturesLoaded()) << "the pictures are released at closing";
    EXPECT_EQ(rig.store().watcher(), nullptr);
    EXPECT_EQ(rig.store().playIndex, -1);
    ASSERT_EQ(rig.store().rotationSize(), 13);
    EXPECT_EQ(rig.store().rotation()[0], ToBytes(rig.appPath("music/Birthday.mid")));
    EXPECT_EQ(rig.store().rotation()[1], ToBytes(rig.appPath("music/cantus.mid")));
    EXPECT_EQ(rig.store().rotation()[3], ToBytes(rig.appPath("music/ethnotec.mid")));

    // Every item, ticked or not, in list order; the bytes after each path are zero, so
    // no fragment of another path reaches the file.
    QByteArray expected;
    // Builds the whole file by hand, 15 records of 256 bytes or 3840 in all, with byte 255 zero
    // for the two unticked rows. Comparing complete contents also covers the padding and the
    // order.
    for (int i = 0; i < 15; ++i) {
        QByteArray buffer(256, '\0');
        const std::string path = ToBytes(rig.appPath(kDefaultTunes[static_cast<std::size_t>(i)]));
        std::memcpy(buffer.data(), path.data(), path.size());
        buffer[255] = (i == 1 || i == 4) ? 0 : 1;
        expected += buffer;
    }
    EXPECT_EQ(ReadAll(rig.paths.currentPlaylist), expected);
}

TEST(PlaylistEditor, CancelDiscardsTicksButKeepsALoadedPlaylist) {
    EditorRig rig;
    rig.openEditor();
    // These ticks exist only in the editor until OK, so after Cancel the rotation still has all 15
    // tunes.
    rig.click(kClearAll);
    rig.click(kCancel);
    EXPECT_TRUE(rig.editor->hasLeft());
    EXPECT_EQ(rig.store().rotationSize(), 15);
    EXPECT_FALSE(QFile::exists(rig.paths.currentPlaylist));

    const QString mine = rig.dir.path() + "/mine.ply";
    // The flags 0, 255 and 1 show that any value other than zero counts as ticked.
    WriteAll(mine, Record("/tunes/one.mid", 0) + Record("/tunes/two.mid", 255) + Record("/tunes/three.mid", 1));
    PlaylistEditor& ed = rig.openEditor();
    EXPECT_EQ(ed.model().rowCount(), 15);
    QString offeredFolder;
    // Replaces the file dialog with a function that notes the folder it was offered and answers
    // with the prepared file.
    ed.pickPlaylistToLoad = PickAtOnce([&](QWidget*, const QString& folder) {
        offeredFolder = folder;
        // The test's own, captured by reference: a return copies it, const or not.
        return mine;  // NOLINT(performance-no-automatic-move)
    });
    rig.click(kLoad);
    EXPECT_EQ(offeredFolder, rig.paths.dataDir) << "the user's own folder, not the program's";
    EXPECT_EQ(rig.texts(), (std::vector<std::string>{"/tunes/one.mid", "/tunes/two.mid", "/tunes/three.mid"}));
    EXPECT_FALSE(Ticked(ed, 0));
    EXPECT_TRUE(Ticked(ed, 1));
    // Select All after loading would add one.mid if Cancel kept it. The rotation has only two.mid
    // and three.mid, so loading sets it from the file's own flags and later ticks are lost.
    rig.click(kSelectAll);
    rig.click(kCancel);

    EXPECT_EQ(rig.store().rotation(), (std::vector<std::string>{"/tunes/two.mid", "/tunes/three.mid"}));
    EXPECT_EQ(rig.store().playIndex, -1);
    EXPECT_FALSE(QFile::exists(rig.paths.currentPlaylist));
    EXPECT_EQ(rig.openEditor().model().rowCount(), 15) << "the next opening shows current.ply again";
}

// A tune named in Latin-1 (not valid UTF-8) keeps its bytes through the editor: shown
// with a stand-in, written back by OK exactly as read, and played by that name.
TEST(PlaylistEditor, ANameThatIsNotUtf8SurvivesOkByteForByte) {
    EditorRig rig;
    rig.open();
    // The space after each escaped byte also ends the escape, which would otherwise take in any
    // hex digit that follows. The file is created with fopen so that the name is not encoded anew.
    const std::string latin = QFile::encodeName(rig.dir.path()).toStdString() + "/Caf\xe9 \xc0 la.mid";
    FILE* out = std::fopen(latin.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("MThd", out);
    std::fclose(out);
    const std::vector<std::uint8_t> saved =
        EncodePly({{latin, true}, {"/tunes/two.mid", false}, {"/tunes/\xff.wav", true}});
    // The size is passed along because the records contain zero bytes, at which a plain string
    // would stop.
    const QByteArray ply(reinterpret_cast<const char*>(saved.data()), static_cast<qsizetype>(saved.size()));
    WriteAll(rig.paths.currentPlaylist, ply);
    PlaylistEditor& ed = rig.openEditor();
    ASSERT_EQ(ed.model().rowCount(), 3);
    EXPECT_EQ(Text(ed, 0), latin);
    // The display text writes each byte that is not UTF-8 as an escape with capital digits.
    // DisplayName then lowers everything after the first letter, which turns \xE9 into \xe9.
    EXPECT_EQ(ed.model().index(0).data().toString(), rig.dir.path() + "/Caf\\xE9 \\xC0 la.mid");
    EXPECT_EQ(EditorListView::DisplayName(ed.model().index(0).data().toString()), "Caf\\xe9 \\xc0 la");
    rig.click(kOK);
    EXPECT_EQ(ReadAll(rig.paths.currentPlaylist), ply);
    // The second record was saved without a tick, so it goes back to the file but stays out of the
    // rotation.
    ASSERT_EQ(rig.store().rotation().size(), 2u);
    EXPECT_EQ(rig.store().rotation()[0], latin);
    EXPECT_EQ(::access(rig.store().rotation()[0].c_str(), R_OK), 0) << "the rotation names the real file";
    EXPECT_EQ(rig.store().rotation()[1], "/tunes/\xff.wav");
}

TEST(PlaylistEditor, ShuffleTogglesAndShowsItsThreePictures) {
    EditorRig rig;
    PlaylistEditor& ed = rig.openEditor();
    const QImage off = Grab(ed).copy(kShuffleArea);
    EXPECT_EQ(off, Picture("BMP_PLAYLIST").copy(kShuffleArea));

    // A press shows the pressed picture of the present state and does not switch yet; the release
    // does. From off this gives OFFIN and then ONOUT, from on it gives ONIN and then off again.
    QTest::mousePress(&ed, Qt::LeftButton, {}, kShuffle);
    EXPECT_EQ(Grab(ed).copy(kShuffleArea), Picture("BMP_PLAYLISTSHUFFLEOFFIN"));
    QTest::mouseRelease(&ed, Qt::LeftButton, {}, kShuffle);
    EXPECT_TRUE(rig.window->jukebox().shuffle());
    EXPECT_EQ(Grab(ed).copy(kShuffleArea), Picture("BMP_PLAYLISTSHUFFLEONOUT"));

    QTest::mousePress(&ed, Qt::LeftButton, {}, kShuffle);
    EXPECT_EQ(Grab(ed).copy(kShuffleArea), Picture("BMP_PLAYLISTSHUFFLEONIN"));
    QTest::mouseRelease(&ed, Qt::LeftButton, {}, kShuffle);
    EXPECT_FALSE(rig.window->jukebox().shuffle());
    EXPECT_EQ(Grab(ed).copy(kShuffleArea), off);

    // Shuffle survives Cancel, and the next opening shows it on.
    rig.click(kShuffle);
    rig.click(kCancel);
    EXPECT_TRUE(rig.window->jukebox().shuffle());
    EXPECT_EQ(Grab(rig.openEditor()).copy(kShuffleArea), Picture("BMP_PLAYLISTSHUFFLEONOUT"));
}

TEST(PlaylistEditor, OnlyReleasesStrictlyInsideAButtonAct) {
    struct Case {
        QPoint at;
        bool ticksAll, togglesShuffle;
    };
    // Releases count only inside the border. For Select All that is x 225 to 313 and y 55 to 79,
    // so 224, 314, 54 and 80 do nothing. For shuffle the dead border lies at x 55 and 172 and at y
    // 290 and 317.
    const Case cases[] =
        {
            {{230, 60}, true, false},   {{225, 55}, true, false},   {{313, 79}, true, false},
            {{224, 60}, false, false},  {{314, 60}, false, false},  {{230, 54}, false, false},
            {{230, 80}, false, false},  // the line between Select All and Clear All
            {{100, 300}, false, true},  {{30, 300}, false, false},  {{55, 300}, false, false},
            {{172, 300}, false, false}, {{100, 290}, false, false}, {{100, 317}, false, false},
        };
    EditorRig rig;
    PlaylistEditor& ed = rig.openEditor();
    for (const Case& c : cases) {
        // Each case starts with no ticks and shuffle off, so a tick or a shuffle found afterwards
        // can only come from the release at c.at.
        rig.click(kClearAll);
        rig.window->jukebox().setShuffle(false);
        rig.click(c.at);
        EXPECT_EQ(Ticked(ed, 0), c.ticksAll) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(rig.window->jukebox().shuffle(), c.togglesShuffle) << c.at.x() << "," << c.at.y();
    }
}

TEST(PlaylistEditor, TheReleasePointAloneDecidesAndEveryButtonShowsReleasedAfter) {
    EditorRig rig;
    PlaylistEditor& ed = rig.openEditor();
    const QImage released = Grab(ed);

    QTest::mousePress(&ed, Qt::LeftButton, {}, kSelectAll);
    EXPECT_EQ(Grab(ed).copy(224, 54, 91, 26), Picture("BMP_PLAYLISTSELECTALL"));
    // The press was on Select All, but the release on Clear All is what counts. All rows were
    // ticked before, so the missing tick shows which button acted.
    QTest::mouseRelease(&ed, Qt::LeftButton, {}, kClearAll);
    EXPECT_FALSE(Ticked(ed, 0)) << "released on Clear All";
    // The ticks are restored first, because their marks are part of the picture compared with the
    // one grabbed at the start.
    rig.click(kSelectAll);
    EXPECT_EQ(Grab(ed), released);

    QTest::mousePress(&ed, Qt::LeftButton, {}, kCancel);
    // This point lies on no button, so nothing happens, and the Cancel button pressed before must
    // be drawn released again.
    QTest::mouseRelease(&ed, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(ed.hasLeft());
    EXPECT_EQ(Grab(ed), released);

    QTest::mousePress(&ed, Qt::LeftButton, {}, kOK);
    QTest::mouseRelease(&ed, Qt::LeftButton, {}, kCancel);
    EXPECT_TRUE(ed.hasLeft());
    EXPECT_FALSE(QFile::exists(rig.paths.currentPlaylist)) << "Cancel, not OK";
}

TEST(PlaylistEditor, EnterEscAndTheWindowManagersCloseDoNotLeave) {
    EditorRig rig;
    PlaylistEditor& ed = rig.openEditor();
    // The casts give both pointers one type, without which the list in braces has none. The keys
    // go to the editor and to its list, since either may have the focus.
    for (QWidget* target : {static_cast<QWidget*>(&ed), static_cast<QWidget*>(&ed.list())})
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(target, key);
    // close() takes the same way as the window manager's close button, through the close event.
    // False means that the editor refused it.
    EXPECT_FALSE(ed.close());
    QApplication::processEvents();
    EXPECT_TRUE(ed.isVisible());
    EXPECT_FALSE(ed.hasLeft());
    EXPECT_EQ(ed.model().rowCount(), 15);
    EXPECT_FALSE(QFile::exists(rig.paths.currentPlaylist));
}

TEST(PlaylistEditor, TheTitleLineOpensItModallyUntilCancel) {
    EditorRig rig;
    JukeboxWindow& w = rig.open();
    w.setEditorOpener(OpenPlaylistEditor);
    bool sawModal = false, stayedAfterEsc = false;
    QPoint at;
    // Set up before the click, so that it is already waiting when the editor opens. Its Cancel at
    // the end is what lets the modal window go.
    WhenModal<PlaylistEditor>([&](PlaylistEditor* ed) {
        sawModal = ed->isModal();
        at = ed->pos();
        QTest::keyClick(ed, Qt::Key_Escape);
        stayedAfterEsc = ed->isVisible();
        QTest::mouseClick(ed, Qt::LeftButton, {}, kCancel);
    });
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(120, 180));
    // Having no modal window is also true before the editor opens, so the wait asks for sawModal
    // as well.
    RunUntil([&] { return sawModal && QApplication::activeModalWidget() == nullptr; });
    EXPECT_TRUE(sawModal);
    EXPECT_TRUE(stayedAfterEsc);
    EXPECT_EQ(at, w.mapToGlobal(QPoint(-24, 8)));
    EXPECT_EQ(rig.store().watcher(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(PlaylistEditor, SaveAddsTheExtensionAndAsksBeforeReplacing) {
    EditorRig rig;
    PlaylistEditor& ed = rig.openEditor();
    QString offeredFolder;
    ed.pickPlaylistToSave = PickAtOnce([&](QWidget*, const QString& folder) {
        offeredFolder = folder;
        return rig.dir.path() + "/my.lists/mylist";
    });
    // The folder is needed only when Save is clicked, since the picker is not called before that.
    // Its name has a dot, while the chosen file name has no extension.
    QDir().mkpath(rig.dir.path() + "/my.lists");
    rig.click(kSave);
    EXPECT_EQ(offeredFolder, rig.paths.dataDir) << "the user's own folder, not the program's";
    // A dot in a folder's name does not stop the extension.
    const QString written = rig.dir.path() + "/my.lists/mylist.ply";
    const QByteArray first = ReadAll(written);
    ASSERT_EQ(first.size(), 15 * 256);
    EXPECT_EQ(first[255], 1);

    // With the ticks cleared a second save would write 0 into byte 255, so an unwanted replacement
    // could not go unnoticed.
    rig.click(kClearAll);
    QString asked;
    // The answer has to be arranged before the click that brings up the box.
    AnswerNextBox(QMessageBox::No, &asked);
    rig.click(kSave);
    BoxesAnswered();
    EXPECT_EQ(asked, written + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(ReadAll(written), first);

    AnswerNextBox(QMessageBox::Yes);
    rig.click(kSave);
    BoxesAnswered();
    EXPECT_EQ(ReadAll(written)[255], 0);
    EXPECT_FALSE(QFile::exists(rig.paths.currentPlaylist)) << "Save does not touch current.ply";
}

TEST(PlaylistEditor, ThePickersStartInTheGivenFolderWithThePlaylistFilter) {
    EditorRig rig;
    PlaylistEditor& ed = rig.openEditor();
    const QString target = rig.paths.dataDir + "picked.ply";
    // The file must exist already: the Load picker accepts only a file that is there.
    WriteAll(target, Record("/tunes/a.mid", 1));
    for (bool saving : {false, true}) {
        QString folder, selectedFilter;
        QStringList filters;
        WhenModal<QFileDialog>([&](QFileDialog* picker) {
            // absolutePath() gives no trailing slash, but dataDir has one, so it is added for the
            // comparison.
            folder = picker->directory().absolutePath() + "/";
            filters = picker->nameFilters();
            selectedFilter = picker->selectedNameFilter();
            picker->selectFile(target);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own accept still runs.
            static_cast<QDialog*>(picker)->accept();
        });
        const QString chosen =
            ChosenBy(saving ? PlaylistEditor::ChoosePlaylistToSave : PlaylistEditor::ChoosePlaylistToLoad, &ed,
                     rig.paths.dataDir);
        EXPECT_EQ(chosen, target) << saving;
        EXPECT_EQ(folder, rig.paths.dataDir) << saving;
        // Opened on every playlist the editor reads (Load) or writes (Save).
        const QStringList want = saving ? QStringList{"All playlists (*.ply *.m3u8 *.m3u)", "Playlist files (*.ply)",
                                                      "M3U playlists (*.m3u8 *.m3u)", "All Files (*)"}
                                        : QStringList{"All playlists (*.ply *.m3u8 *.m3u *.pls *.xspf)",
                                                      "Playlist files (*.ply)",
                                                      "M3U playlists (*.m3u8 *.m3u)",
                                                      "PLS playlists (*.pls)",
                                                      "XSPF playlists (*.xspf)",
                                                      "All Files (*)"};
        EXPECT_EQ(filters, want) << saving;
        EXPECT_EQ(selectedFilter, want.front()) << saving;
    }
}

// Plays a drag straight into the viewport, which is the widget that receives drops for a scrolling
// list. After a refused enter no drop is sent, as on a real desktop. The caller may ask for the
// answer through accepted.
void Drop(QWidget* viewport, const QList<QUrl>& urls, bool* accepted = nullptr) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    if (accepted) *accepted = enter.isAccepted();
    if (!enter.isAccepted()) return;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
}

TEST(PlaylistEditor, DroppedTuneFilesAreAppendedTicked) {
    EditorRig rig;
    PlaylistEditor& ed = rig.openEditor();
    // With every old row cleared, the ticks of the dropped tunes stand out, and the rotation at
    // the end holds nothing else.
    rig.click(kClearAll);
    const QString a = rig.dir.path() + "/Loud.MID", b = rig.dir.path() + "/quiet.wav";
    bool accepted = true;
    Drop(ed.list().viewport(), {QUrl::fromLocalFile(rig.dir.path() + "/notes.txt")}, &accepted);
    EXPECT_FALSE(accepted) << "no tune among the files";

    // Of the five addresses only Loud.MID and quiet.wav are added, which makes 17. The text file,
    // the tune already listed and the web address are left out.
    Drop(ed.list().viewport(),
         {QUrl::fromLocalFile(a), QUrl::fromLocalFile(rig.dir.path() + "/notes.txt"), QUrl::fromLocalFile(b),
          QUrl::fromLocalFile(rig.appPath("music/rave.mid")), QUrl("https://example.com/remote.mid")});
    ASSERT_EQ(ed.model().rowCount(), 17);
    EXPECT_EQ(Text(ed, 15), ToBytes(a));
    EXPECT_EQ(Text(ed, 16), ToBytes(b));
    EXPECT_TRUE(Ticked(ed, 15));
    EXPECT_TRUE(Ticked(ed, 16));
    EXPECT_FALSE(Ticked(ed, 7)) << "the already listed tune is left as it was";

    // A path that does not fit a playlist record is refused with a message.
    const QString tooLong = "/" + QString(250, 'x') + "/long.mid", fits = rig.dir.path() + "/ok.rmi";
    QString told;
    AnswerNextBox(QMessageBox::Ok, &told);
    Drop(ed.list().viewport(), {QUrl::fromLocalFile(tooLong), QUrl::fromLocalFile(fits)});
    // The box may open only after the drop has returned, so the test waits until its text has been
    // noted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }));
    EXPECT_TRUE(told.contains(tooLong));
    EXPECT_EQ(ed.model().rowCount(), 18);
    EXPECT_EQ(Text(ed, 17), ToBytes(fits));

    rig.click(kOK);
    EXPECT_EQ(rig.store().rotation(), (std::vector<std::string>{ToBytes(a), ToBytes(b), ToBytes(fits)}));
}

TEST(PlaylistEditor, ADroppedTuneWhoseNameIsNotUtf8KeepsItsBytes) {
    EditorRig rig;
    PlaylistEditor& ed = rig.openEditor();
    // The address is built from its encoded form because %E9 and %C0 are not valid UTF-8 and would
    // not survive as ordinary text. The row must hold the single bytes they stand for, and the
    // capital extension still counts as a tune.
    Drop(ed.list().viewport(), {QUrl::fromEncoded("file:///tunes/Caf%E9%20%C0.MID")});
    ASSERT_EQ(ed.model().rowCount(), 16);
    EXPECT_EQ(Text(ed, 15), "/tunes/Caf\xe9 \xc0.MID");
}

}  // namespace
}  // namespace tumbly::testing
