// The Add Tunes and Remove dialogs over a temporary folder tree, with a fake music device.
#include <sys/stat.h>
#include <unistd.h>

#include <QtTest/qtestspontaneevent.h>
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "app/dialogs/add_tunes_dialog.h"
#include "app/dialogs/copy_file.h"
#include "app/dialogs/path_text.h"
#include "app/dialogs/playlist_model.h"
#include "app/dialogs/remove_dialog.h"
#include "tests/app/app_fixture.h"

// Readable failures: QString printed as text, not as bytes.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tumbly::testing {
namespace {

// A file that cannot be opened reads as empty, just like an empty file. A comparison with
// non-empty content therefore also proves that the file exists, while a comparison with nothing
// would not.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because a fatal ASSERT needs that, and the ASSERT ends only this helper: the
// calling test goes on. Truncating matters where a test writes over a longer file, and the bytes
// are on disk on return because QFile closes itself when it goes out of scope.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Reads column 0 of the top-level rows straight from the model, so the dialogs' list widgets and
// the editor's PlaylistModel can be checked in the same way. A row without text still yields an
// entry, an empty one, so the count of strings is the count of rows.
QStringList Column(const QAbstractItemModel* model, int role) {
    QStringList texts;
    for (int i = 0; i < model->rowCount(); ++i) texts << model->index(i, 0).data(role).toString();
    return texts;
}
QStringList Column(const QAbstractItemView* list, int role) {
    return Column(list->model(), role);
}
QStringList Texts(const QAbstractItemView* list) {
    return Column(list, Qt::DisplayRole);
}
// The role carries a Qt::CheckState. A row with no such data reads as not ticked, since an empty
// variant converts to zero, which is Qt::Unchecked.
bool Ticked(const PlaylistModel& playlist, int row) {
    return playlist.index(row).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
}
// The name on disk is kept under a role of its own because the text shown can differ from it. The
// names pass through QString here, so the test with Latin-1 names checks raw bytes by other means.
QStringList RealNames(const QAbstractItemView* list) {
    return Column(list, AddTunesDialog::kRealNameRole);
}

// What a click on a row does in a single-selection list.
void SetCurrentRow(QAbstractItemView* list, int row) {
    // In a single-selection list, moving the current index also selects the row, so the dialog
    // reacts as to a click. No mouse event is sent, so this also works on a dialog that has not
    // been shown.
    list->setCurrentIndex(list->model()->index(row, 0));
}

// The playlist store and the fake device's log hold paths as byte strings in the file system's
// encoding, so expected values are converted the same way before they are compared.
std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Files named by bytes that need not be UTF-8.
void WriteBytes(const QByteArray& path, const QByteArray& content) {
    // Goes through stdio, because a trip through QString would lose a byte such as 0xE9 that does
    // not decode as UTF-8. As in Write, a failed ASSERT leaves only this helper.
    FILE* f = std::fopen(path.constData(), "wb");
    ASSERT_NE(f, nullptr) << path.toStdString();
    std::fwrite(content.constData(), 1, static_cast<std::size_t>(content.size()), f);
    std::fclose(f);
}
// Like ReadAll, gives nothing for a file that cannot be opened, but takes the path as raw bytes.
QByteArray ReadBytes(const QByteArray& path) {
    QByteArray content;
    if (FILE* f = std::fopen(path.constData(), "rb")) {
        char buffer[256];
        // The loop ends when fread returns 0. The ten bytes of "MThd latin" arrive in the first
        // pass, and the second pass ends it.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            content.append(buffer, static_cast<qsizetype>(n));
        std::fclose(f);
    }
    return content;
}
bool Exists(const QByteArray& path) {
    // access follows links, so a link whose target is gone counts as missing here. The tests use
    // this for plain files whose names QFile could not carry.
    return ::access(path.constData(), F_OK) == 0;
}

// Answers the next message box, after letting the caller look at it and at whatever
// else is on screen while it waits. Tied to a context (the dialog under test), so that a
// box that never came cannot leave the answer waiting for the next test.
// Boxes open without waiting: each answer is given on a later turn of the event loop.
int pendingAnswers = 0;

// Looks for a visible message box once per turn of the event loop and arms itself again until one
// appears. The arguments are captured by value, so they outlive the caller's frame, but seen and
// whatever look refers to must live until the answer is given; the tests call Settle before those
// go out of scope.
void AnswerWhenShown(QObject* context, QMessageBox::StandardButton button, QString* seen,
                     const std::function<void(QMessageBox*)>& look) {
    QTimer::singleShot(0, context, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                if (seen) *seen = box->text();
                // look must run before the click, while the box is still open and its texts can be
                // read. It may also queue the answer to a following box: the count then goes 1, 2,
                // 1 and finally 0, so it does not touch zero between the two and Settle keeps
                // waiting.
                if (look) look(box);
                --pendingAnswers;
                box->button(button)->click();
                return;
            }
        }
        AnswerWhenShown(context, button, seen, look);
    });
}

// Call this before the click that opens the box. The count rises here and not in AnswerWhenShown,
// so an answer that has to look for its box over many turns still counts once.
void Answer(QObject* context, QMessageBox::StandardButton button, QString* seen = nullptr,
            const std::function<void(QMessageBox*)>& look = {}) {
    ++pendingAnswers;
    AnswerWhenShown(context, button, seen, look);
}

// Runs the event loop until every answer has been given and no tunes are being added.
void Settle() {
    // Both conditions are needed: the answers may all be given while copying still goes on, and
    // the status window is there for as long as tunes are being added. After five seconds RunUntil
    // gives up and the test fails.
    EXPECT_TRUE(RunUntil([] { return pendingAnswers == 0 && StatusWindow() == nullptr; }));
    // The count is shared by the whole program. Left above zero after a timeout, it would make
    // every later Settle wait its full five seconds and fail too.
    pendingAnswers = 0;
}

// What the combo box does when the user picks an entry from its list.
void Pick(QComboBox* box, int index) {
    // Setting the index from code does not send activated, which Qt keeps for a choice made by the
    // user, so the signal is sent by hand afterwards. The index is set first so that a slot
    // reading the box finds the new entry.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// The close button of the window's frame: a close event from outside the program. True
// when the window agreed to close.
bool WindowManagerCloses(QWidget* window) {
    // The event starts out accepted, and a window that refuses to close clears that flag, which is
    // what is returned.
    QCloseEvent close;
    // The Qt Test helper marks any event as coming from the window system, in spite of its name.
    // That mark lets a dialog tell the frame's button from a close() in the program.
    QSpontaneKeyEvent::setSpontaneous(&close);
    // notify is called directly because sendEvent would clear the mark again.
    QApplication::instance()->notify(window, &close);
    return close.isAccepted();
}

// The dialog must be shown first, so that its rows are laid out and the click lands on one.
void DoubleClick(QAbstractItemView* list, int row) {
    const QModelIndex item = list->model()->index(row, 0);
    ASSERT_TRUE(item.isValid());
    // A real double click: the first click, then the second that makes it double.
    const QPoint at = list->visualRect(item).center();
    // Item views take their mouse events on the viewport, and visualRect is given in its
    // coordinates, so the clicks go there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// tree/
//   Alpha.MID  beta.wav  Gamma.Rmi  song.mid  Packed.MID (SZDD of Alpha.MID)
//   link.mid -> Alpha.MID   notes.txt   .hidden.mid   Sub/Inner.mid   Sub/.secret/
class DialogTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the store refers to the rig's window and the model
    // refers to the store, and each must outlive what refers to it.
    AppRig rig;
    QString tree;
    // 16 + 300 + 3 = 319 bytes. The long run of one letter gives the compressor something to
    // shorten, and the closing "end" shows up an expansion that stops too early.
    QByteArray alpha = QByteArray("MThd tune alpha ") + QByteArray(300, 'a') + "end";
    // The editor's playlist: a store of its own, empty, seen through the editor's model.
    std::unique_ptr<PlaylistStore> store;
    std::unique_ptr<PlaylistModel> list;

    void SetUp() override {
        // The window must exist before the store, which is built on a reference to it.
        rig.open();
        store = std::make_unique<PlaylistStore>(*rig.window, "/nonexistent/", "/nonexistent/current.ply");
        list = std::make_unique<PlaylistModel>(*store);
        // Every change the dialogs make is announced as it really is, or the test stops.
        new QAbstractItemModelTester(list.get(), QAbstractItemModelTester::FailureReportingMode::Fatal, list.get());
        // The path ends in a slash, so the tests append names to it directly.
        tree = rig.dir.path() + "/Tree/";
        ASSERT_TRUE(QDir().mkpath(tree + "Sub/.secret"));
        Write(tree + "Alpha.MID", alpha);
        // The contents are short markers to compare after a copy or a deletion. They need not be
        // playable, as the music device is a fake.
        Write(tree + "beta.wav", "RIFF beta");
        Write(tree + "Gamma.Rmi", "RIFF gamma");
        Write(tree + "song.mid", "MThd song");
        Write(tree + "notes.txt", "not a tune");
        Write(tree + ".hidden.mid", "MThd hidden");
        Write(tree + "Sub/Inner.mid", "MThd inner");
        // The link counts as a tune of its own in the listing, and its target is absolute, so it
        // does not depend on the working folder.
        ASSERT_TRUE(QFile::link(tree + "Alpha.MID", tree + "link.mid"));
        // An SZDD file as the old compressor made them, named like any tune.
        const QString packSource = rig.dir.path() + "/Packed.MID";
        // Packed outside the tree, so that the plain source does not turn up in the listings.
        Write(packSource, alpha);
        // The mscompress program must be installed. If it cannot be started the result is not 0,
        // and the set-up stops here.
        ASSERT_EQ(QProcess::execute("mscompress", {packSource}), 0);
        ASSERT_TRUE(ReadAll(packSource + "_").startsWith("SZDD"));
        // With the underscore gone from its name, only the content tells that this file is
        // compressed.
        ASSERT_TRUE(QFile::rename(packSource + "_", tree + "Packed.MID"));

        // The browsing state outlives each dialog, so it is reset here; otherwise the folder and
        // file type left by an earlier test would decide what this one sees. The path is kept as
        // encoded bytes, not as a QString.
        AddTunesBrowseState() = AddTunesState{};
        AddTunesBrowseState().currentPath = QFile::encodeName(tree);
    }
    // Runs even when the test stopped at a failed ASSERT, so the state does not leak into tests
    // outside this fixture.
    void TearDown() override { AddTunesBrowseState() = AddTunesState{}; }

    JukeboxWindow& main() { return *rig.window; }
    QString music() const { return rig.paths.musicDir; }
    // These are the texts as shown. For a path that does not decode as UTF-8 they differ from the
    // real one, which list->path gives.
    QStringList EditorPaths() const { return Column(list.get(), Qt::DisplayRole); }
    // Returned by reference so that a test can clear the log just before the step it wants to look
    // at.
    std::vector<std::string>& log() { return rig.device.log; }
};

// ---- Add Tunes: listing and browsing

TEST_F(DialogTest, ListsTunesInTheirOwnCaseInOrderWithoutHiddenOrOtherFiles) {
    // The dialog is not shown here: its lists are expected to be filled by the time it is
    // constructed.
    AddTunesDialog dlg(nullptr, main(), *list);
    EXPECT_EQ(dlg.windowTitle(), "Add Tunes");
    EXPECT_EQ(Texts(dlg.fileList()),
              QStringList({"Alpha.MID", "beta.wav", "Gamma.Rmi", "link.mid", "Packed.MID", "song.mid"}));
    // For names that decode, the real name and the text shown are the same. Note beta.wav between
    // Alpha.MID and Gamma.Rmi: the order ignores case, as plain byte order would put both capitals
    // first.
    EXPECT_EQ(RealNames(dlg.fileList()),
              QStringList({"Alpha.MID", "beta.wav", "Gamma.Rmi", "link.mid", "Packed.MID", "song.mid"}));
    // The folder's parent comes first, which is why the tests below find Sub in row 1.
    EXPECT_EQ(Texts(dlg.dirList()), QStringList({"[..]", "[Sub]"}));
    // With no file selected the name field shows the patterns of the chosen type.
    EXPECT_EQ(dlg.nameField()->text(), "*.mid;*.rmi;*.wav");
    // tree ends in a slash and cleanPath drops it: the path shown has none, while the stored one
    // keeps it.
    EXPECT_EQ(dlg.pathDisplay()->toolTip(), QDir::cleanPath(tree));
    EXPECT_EQ(dlg.typeBox()->count(), 3);
    EXPECT_EQ(dlg.typeBox()->currentText(), "Music files (*.mid;*.rmi;*.wav)");
    EXPECT_TRUE(dlg.addButton()->isDefault());
    // The drive shown is the volume that holds the folder.
    EXPECT_TRUE(tree.startsWith(dlg.driveBox()->currentData().toString()));
}

TEST_F(DialogTest, NamesOutsideAsciiAndNamesAlikeButForCaseKeepTheirOrderAndRealNames) {
    const QString mixed = tree + "Mixed/";
    ASSERT_TRUE(QDir().mkpath(mixed));
    for (const char* name : {"Zeta.mid", "\u00c9tude.MID", "song.mid", "SONG.mid", "Song.mid", "\u00c4RGER.wav"})
        Write(mixed + name, "MThd");
    // Set before the dialog is built, because the dialog takes its starting folder from this
    // state.
    AddTunesBrowseState().currentPath = QFile::encodeName(mixed);
    AddTunesDialog dlg(nullptr, main(), *list);
    // In UTF-16 order, so the accented names come last; names alike are ordered by their real names.
    EXPECT_EQ(Texts(dlg.fileList()),
              QStringList({"SONG.mid", "Song.mid", "song.mid", "Zeta.mid", "\u00c4RGER.wav", "\u00c9tude.MID"}));
    // Without case the three songs are equal, so their real names decide: "O" (0x4F) comes before
    // "o" (0x6F), giving SONG, Song, song. U+00C4 likewise comes before U+00C9, and both come
    // after "Z".
    EXPECT_EQ(RealNames(dlg.fileList()),
              QStringList({"SONG.mid", "Song.mid", "song.mid", "Zeta.mid", "\u00c4RGER.wav", "\u00c9tude.MID"}));
}

TEST_F(DialogTest, FileTypeChangesTheListAndIsKeptForTheNextOpening) {
    {
        // This dialog is gone before the next one is built, so whatever the second one remembers
        // can only have come through AddTunesBrowseState.
        AddTunesDialog dlg(nullptr, main(), *list);
        dlg.show();
        // Entry 0 lists every kind of tune, 1 the MIDI kinds and 2 the wave files.
        Pick(dlg.typeBox(), 2);
        EXPECT_EQ(Texts(dlg.fileList()), QStringList({"beta.wav"}));
        EXPECT_EQ(dlg.nameField()->text(), "*.wav");
        Pick(dlg.typeBox(), 1);
        EXPECT_EQ(Texts(dlg.fileList()), QStringList({"Alpha.MID", "Gamma.Rmi", "link.mid", "Packed.MID", "song.mid"}));
        DoubleClick(dlg.dirList(), 1);  // into Sub
    }
    // Both choices must survive: type 1, and the folder entered last. Inner.mid is listed because
    // it matches both.
    AddTunesDialog again(nullptr, main(), *list);
    EXPECT_EQ(again.typeBox()->currentIndex(), 1);
    EXPECT_EQ(again.nameField()->text(), "*.mid;*.rmi");
    EXPECT_EQ(PathText(AddTunesBrowseState().currentPath), tree + "Sub/");
    EXPECT_EQ(Texts(again.fileList()), QStringList({"Inner.mid"}));
}

TEST_F(DialogTest, FoldersAreEnteredByDoubleClickAndOnlyNamedBySingleClick) {
    AddTunesDialog dlg(nullptr, main(), *list);
    dlg.show();
    // Only the name field follows a single click: the folder's name is put before the patterns,
    // while the file list still shows the six tunes of the current folder.
    SetCurrentRow(dlg.dirList(), 1);
    EXPECT_EQ(dlg.nameField()->text(), "Sub/*.mid;*.rmi;*.wav");
    EXPECT_EQ(dlg.fileList()->model()->rowCount(), 6) << "a single click changes nothing else";

    DoubleClick(dlg.dirList(), 1);
    EXPECT_EQ(PathText(AddTunesBrowseState().currentPath), tree + "Sub/");
    EXPECT_EQ(Texts(dlg.fileList()), QStringList({"Inner.mid"}));
    EXPECT_EQ(Texts(dlg.dirList()), QStringList({"[..]"})) << "hidden folders are left out";
    EXPECT_EQ(dlg.pathDisplay()->toolTip(), tree + "Sub");

    // Row 0 is "[..]", so this goes back up, and the stored path gets its closing slash again.
    DoubleClick(dlg.dirList(), 0);
    EXPECT_EQ(PathText(AddTunesBrowseState().currentPath), tree);
    EXPECT_EQ(dlg.fileList()->model()->rowCount(), 6);

    // The drives are looked up by their paths, kept as bytes. The root folder must be among them
    // on every machine that runs this test.
    const int root = dlg.driveBox()->findData(QByteArray("/"));
    ASSERT_GE(root, 0);
    Pick(dlg.driveBox(), root);
    EXPECT_EQ(PathText(AddTunesBrowseState().currentPath), "/");
    // The root has no parent, so the entry for going up must be missing. The next check relies on
    // the machine having a /tmp.
    EXPECT_FALSE(Texts(dlg.dirList()).contains("[..]"));
    EXPECT_TRUE(Texts(dlg.dirList()).contains("[tmp]"));
}

TEST_F(DialogTest, AFolderThatHasGoneOpensAtItsNearestParent) {
    // Neither of the last two folders exists, so the dialog has to climb two levels before it
    // finds one that does.
    AddTunesBrowseState().currentPath = QFile::encodeName(tree + "Gone/Deeper/");
    AddTunesDialog dlg(nullptr, main(), *list);
    // The stored path itself is corrected, not only the listing, so the next opening starts from a
    // folder that exists.
    EXPECT_EQ(PathText(AddTunesBrowseState().currentPath), tree);
    EXPECT_EQ(dlg.fileList()->model()->rowCount(), 6);
}

TEST_F(DialogTest, FirstOpeningShowsTheMusicFolderElseHome) {
    // The environment belongs to the whole process, so the old values are kept and put back at the
    // end.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QString home = rig.dir.path() + "/home";
    QDir().mkpath(home + "/Music");
    // The configuration folder is left empty, so no user-dirs.dirs file of the person running the
    // tests can name another music folder.
    QDir().mkpath(home + "/.config");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    // Undoes the path that SetUp stored: an empty state is what makes this a first opening.
    AddTunesBrowseState() = AddTunesState{};
    {
        AddTunesDialog dlg(nullptr, main(), *list);
        EXPECT_EQ(PathText(AddTunesBrowseState().currentPath), home + "/Music/");
    }
    // With Music gone the home folder is the next choice. The state is emptied again, since the
    // first dialog has stored its path there.
    QDir(home + "/Music").removeRecursively();
    AddTunesBrowseState() = AddTunesState{};
    {
        AddTunesDialog dlg(nullptr, main(), *list);
        EXPECT_EQ(PathText(AddTunesBrowseState().currentPath), home + "/");
        EXPECT_GE(dlg.driveBox()->findData(QFile::encodeName(home + "/")), 0) << "home is one of the drives";
        EXPECT_EQ(dlg.driveBox()->currentData().toString(), home + "/");
    }
    // The checks above are EXPECTs, which do not leave the test, so a failed one still gets here
    // and the environment is restored.
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

// Tab from the first control around to it again, noting where the focus lands.
std::vector<QWidget*> TabRound(QDialog& dlg) {
    // Keyboard focus exists only in an active window, so the dialog is shown and made active
    // before focusWidget is asked.
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    std::vector<QWidget*> seen{QApplication::focusWidget()};
    // Ends once the first control has the focus again, which puts that control at both ends of the
    // result: nine controls give ten entries. The limit of twelve steps stops a round that does
    // not come back to its start.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen.push_back(QApplication::focusWidget());
        if (seen.back() == seen.front()) break;
    }
    return seen;
}

TEST_F(DialogTest, TabFollowsTheTemplateOrderAndSkipsTheLists) {
    AddTunesDialog add(nullptr, main(), *list);
    EXPECT_EQ(TabRound(add), (std::vector<QWidget*>{add.typeBox(), add.closeButton(), add.addButton(), add.nameField(),
                                                    add.addAllButton(), add.driveBox(), add.copyBox(), add.playButton(),
                                                    add.stopButton(), add.typeBox()}));
    // Hidden so that the focus cannot stay in this dialog while the next one is walked through.
    add.hide();
    RemoveDialog remove(nullptr, main(), *list);
    EXPECT_EQ(TabRound(remove), (std::vector<QWidget*>{remove.removeButton(), remove.removeAllButton(),
                                                       remove.closeButton(), remove.deleteBox(), remove.playButton(),
                                                       remove.stopButton(), remove.removeButton()}));
}

// ---- Add Tunes: adding

TEST_F(DialogTest, AddAddAllAndDoubleClickAppendTickedRealPathsOnce) {
    // One tune of the folder is already in the playlist, and one ticked-off path from elsewhere
    // shows whether adding touches items that were there before.
    store->append({{Bytes(tree + "song.mid"), true}});
    store->append({{Bytes("/elsewhere/x.mid"), false}});
    AddTunesDialog dlg(nullptr, main(), *list);
    dlg.show();
    dlg.addButton()->click();
    EXPECT_EQ(list->rowCount(), 2) << "Add with nothing selected adds nothing";

    SetCurrentRow(dlg.fileList(), 0);
    EXPECT_EQ(dlg.nameField()->text(), "Alpha.MID");
    dlg.addButton()->click();
    // Row 2 is Gamma.Rmi. It is double-clicked twice and must still be added once.
    DoubleClick(dlg.fileList(), 2);
    DoubleClick(dlg.fileList(), 2);
    // Add All brings in only what is not there yet: 2 items from the start, Alpha and Gamma added
    // singly, then beta, link and Packed make 7. link.mid is added although it points to
    // Alpha.MID, as sameness goes by path and not by content.
    dlg.addAllButton()->click();
    EXPECT_EQ(EditorPaths(), QStringList({tree + "song.mid", "/elsewhere/x.mid", tree + "Alpha.MID", tree + "Gamma.Rmi",
                                          tree + "beta.wav", tree + "link.mid", tree + "Packed.MID"}));
    for (int i = 2; i < list->rowCount(); ++i) EXPECT_TRUE(Ticked(*list, i)) << i;
    EXPECT_FALSE(Ticked(*list, 1)) << "items already there are left as they were";
    EXPECT_EQ(StatusWindow(), nullptr);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(DialogTest, EnterAddsTheSelectedFileOrATypedName) {
    AddTunesDialog dlg(nullptr, main(), *list);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    SetCurrentRow(dlg.fileList(), 1);
    dlg.fileList()->setFocus();
    // The list has the focus here, yet Enter must reach the Add command as if the button had been
    // pressed.
    QTest::keyClick(dlg.fileList(), Qt::Key_Return);
    EXPECT_EQ(EditorPaths(), QStringList({tree + "beta.wav"}));

    // The selection is cleared so that the typed name is what counts and not the file selected
    // before.
    dlg.fileList()->clearSelection();
    dlg.nameField()->setFocus();
    dlg.nameField()->setText("SONG.MID");  // the listed song.mid, typed in another case
    QTest::keyClick(dlg.nameField(), Qt::Key_Return);
    // A typed name may hold a folder. It is resolved against the folder shown, so the entry added
    // is the full path of Inner.mid.
    dlg.nameField()->setText("Sub/Inner.mid");
    QTest::keyClick(dlg.nameField(), Qt::Key_Return);
    EXPECT_EQ(EditorPaths(), QStringList({tree + "beta.wav", tree + "song.mid", tree + "Sub/Inner.mid"}));
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(DialogTest, PathsLongerThanAPlaylistRecordAreRefusedWithAMessage) {
    // Names that make the full path exactly 254 and 255 bytes long.
    const int room = 254 - static_cast<int>(QFile::encodeName(tree).size());
    // The length of the temporary folder's path depends on the machine, so this makes sure there
    // is room for a name at all.
    ASSERT_GT(room, 10);
    // The names are plain ASCII, one byte a letter. room - 4 letters and ".mid" fill the path to
    // exactly 254 bytes; the next name has one letter more and makes 255.
    const QString fits = QString(room - 4, 'f') + ".mid";
    const QString over = QString(room - 3, 'o') + ".mid";
    Write(tree + fits, "MThd");
    Write(tree + over, "MThd");
    AddTunesDialog dlg(nullptr, main(), *list);
    QString seen;
    // Queued before the click, so that the answer is already waiting when the message appears.
    Answer(&dlg, QMessageBox::Ok, &seen);
    dlg.addAllButton()->click();
    Settle();
    EXPECT_TRUE(store->contains(Bytes(tree + fits)));
    EXPECT_FALSE(store->contains(Bytes(tree + over)));
    // The six tunes of the tree and the one name that fits: a refused path does not keep the
    // others from being added.
    EXPECT_EQ(list->rowCount(), 7);
    EXPECT_TRUE(seen.contains("at most 254 bytes")) << seen.toStdString();
    EXPECT_TRUE(seen.contains(tree + over)) << seen.toStdString();
    EXPECT_FALSE(seen.contains(tree + fits));
}

TEST_F(DialogTest, CopyToMusicExpandsCompressedTunesAndAddsTheCopies) {
    AddTunesDialog dlg(nullptr, main(), *list);
    // Checked from code here; the preview test clicks the box instead, as a user would.
    dlg.copyBox()->setChecked(true);
    SetCurrentRow(dlg.fileList(), 4);  // packed.mid, in SZDD form
    dlg.addButton()->click();
    // Copying goes on over later turns of the event loop, so the result can be looked at only
    // after Settle.
    Settle();
    SetCurrentRow(dlg.fileList(), 1);  // beta.wav, plain
    dlg.addButton()->click();
    Settle();
    // The copy holds the 319 bytes of the original tune and not the compressed ones, under the
    // same name.
    EXPECT_EQ(ReadAll(music() + "Packed.MID"), alpha);
    EXPECT_EQ(ReadAll(music() + "beta.wav"), "RIFF beta");
    EXPECT_TRUE(ReadAll(tree + "Packed.MID").startsWith("SZDD")) << "the source is left alone";
    EXPECT_EQ(EditorPaths(), QStringList({music() + "Packed.MID", music() + "beta.wav"}));
    // Hidden files are counted as well, so a temporary with a leading dot would show up as a third
    // file.
    EXPECT_EQ(QDir(music()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary left over";
    EXPECT_EQ(StatusWindow(), nullptr);
}

TEST_F(DialogTest, CopyOntoAnExistingTuneAsksAndYesReplacesNoKeeps) {
    struct Case {
        QMessageBox::StandardButton answer;
        QByteArray expected;
    };
    // Either answer must leave the playlist naming the file in the music folder; the two cases
    // differ only in which content that file has.
    for (const Case& c : {Case{QMessageBox::No, "old tune"}, Case{QMessageBox::Yes, alpha}}) {
        Write(music() + "Alpha.MID", "old tune");
        // Emptied for each round, or the entry from the first round would satisfy the playlist
        // check in the second.
        store->replaceWith({});
        AddTunesDialog dlg(nullptr, main(), *list);
        dlg.copyBox()->setChecked(true);
        SetCurrentRow(dlg.fileList(), 0);
        QString seen, caption;
        bool statusShown = false;
        // The status window has to be looked at while the question is open, because it is gone by
        // the time Settle returns.
        Answer(&dlg, c.answer, &seen, [&](QMessageBox* box) {
            caption = box->windowTitle();
            statusShown = StatusWindow() && StatusWindow()->isVisible() &&
                          StatusWindow()->findChild<QLabel*>()->text() == "Adding tunes...";
        });
        dlg.addButton()->click();
        Settle();
        EXPECT_EQ(seen, "File " + music() + "Alpha.MID already exists\nOverwrite?");
        EXPECT_EQ(caption, "Tumbly the Jukebox");
        EXPECT_TRUE(statusShown) << "the status window shows while the tunes are added";
        EXPECT_EQ(StatusWindow(), nullptr);
        EXPECT_EQ(ReadAll(music() + "Alpha.MID"), c.expected);
        EXPECT_EQ(ReadAll(tree + "Alpha.MID"), alpha);
        EXPECT_FALSE(QFile::exists(music() + "alpha.mid")) << "the copy keeps the real name";
        EXPECT_EQ(EditorPaths(), QStringList({music() + "Alpha.MID"}));
    }
}

TEST_F(DialogTest, ACopyThatFailsIsReportedAndNotAdded) {
    // The music folder is replaced by a plain file of the same name, without the closing slash. No
    // file can be created beneath it, not even by root, which a folder with its permissions taken
    // away would not guarantee.
    QDir(music()).removeRecursively();
    Write(music().chopped(1), "a file where the folder should be");
    AddTunesDialog dlg(nullptr, main(), *list);
    dlg.copyBox()->setChecked(true);
    SetCurrentRow(dlg.fileList(), 5);
    QString seen;
    Answer(&dlg, QMessageBox::Ok, &seen);
    dlg.addButton()->click();
    Settle();
    // Neither the copy nor the source is added when the copy fails.
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_TRUE(seen.contains("Unable to copy")) << seen.toStdString();
    EXPECT_TRUE(seen.contains(tree + "song.mid"));
}

TEST(CopyDataFile, ASourceThatCannotBeReadChangesNothing) {
    // The rig is used only for its temporary folder, and its window is not opened.
    AppRig rig;
    const QString dest = rig.dir.path() + "/dest.mid";
    EXPECT_EQ(CopyDataFile(Bytes(rig.dir.path() + "/missing.mid"), Bytes(dest)), CopyResult::Failed);
    EXPECT_FALSE(QFile::exists(dest));
    // The rig itself puts only folders at this level, so a count of 0 also shows that no temporary
    // file was left behind.
    EXPECT_EQ(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

// ---- Add Tunes: preview and closing

TEST_F(DialogTest, PlayPreviewsTheSelectedFileAndEveryCommandStopsIt) {
    AddTunesDialog dlg(nullptr, main(), *list);
    dlg.show();
    dlg.playButton()->click();
    // The device's log is searched for lines that begin with "open", as the click may write other
    // lines too.
    EXPECT_EQ(std::count_if(log().begin(), log().end(), [](const std::string& s) { return s.rfind("open", 0) == 0; }),
              0)
        << "nothing selected, nothing previewed";

    // The row is selected before the log is cleared, because a change of selection stops the
    // preview and would add lines of its own. A failed ASSERT in here ends only the lambda.
    auto playRow = [&](int row) {
        SetCurrentRow(dlg.fileList(), row);
        log().clear();
        dlg.playButton()->click();
        ASSERT_EQ(log().size(), 4u);
        // A preview is expected to write four lines, the third of which opens the file by its full
        // real path.
        EXPECT_EQ(log()[2], "open " + Bytes(tree + RealNames(dlg.fileList())[row]));
        EXPECT_EQ(rig.device.opened.size(), 1u);
        // Cleared again, so that the first line after this belongs to the command under test.
        log().clear();
    };
    playRow(0);
    dlg.stopButton()->click();
    EXPECT_TRUE(rig.device.opened.empty());

    // Close comes last because it hides the dialog, while the other commands leave it open for the
    // next preview. The type command picks an entry other than the current one, and Alpha.MID
    // stays in row 0 under both types 0 and 1.
    const std::vector<std::function<void()>> commands = {
        [&] { SetCurrentRow(dlg.fileList(), 3); },
        [&] { dlg.copyBox()->click(); },
        [&] { Pick(dlg.typeBox(), dlg.typeBox()->currentIndex() == 0 ? 1 : 0); },
        [&] { QTest::keyClick(&dlg, Qt::Key_Escape); },
        [&] { dlg.closeButton()->click(); },
    };
    for (std::size_t i = 0; i < commands.size(); ++i) {
        playRow(0);
        commands[i]();
        EXPECT_TRUE(rig.device.opened.empty()) << "command " << i;
        ASSERT_GE(log().size(), 2u);
        EXPECT_EQ(log()[0].rfind("stop", 0), 0u) << "command " << i << " stops before anything else";
    }
    EXPECT_FALSE(dlg.isVisible()) << "Close ends the dialog";
    EXPECT_EQ(dlg.result(), 0);
}

TEST_F(DialogTest, EscapeAndClosingFromOutsideLeaveAddTunesOpen) {
    AddTunesDialog dlg(nullptr, main(), *list);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    // The frame's close button is refused as Esc is. Only the dialog's own Close button or a
    // close() from the program ends it.
    EXPECT_FALSE(WindowManagerCloses(&dlg));
    EXPECT_TRUE(dlg.isVisible());
    dlg.close();  // the program itself may still close it
    EXPECT_FALSE(dlg.isVisible());
}

// ---- Names that are not UTF-8

// A tune and a folder named in Latin-1: shown with a stand-in for the bytes that do not
// decode, and handled by their own bytes everywhere.
TEST_F(DialogTest, ANameThatIsNotUtf8IsListedPreviewedAddedCopiedRemovedAndDeleted) {
    const QByteArray dir = QFile::encodeName(tree);
    // A hex escape takes in every hex digit that follows it, so the dot after \xe9 and the space
    // after \xe0 are what end them.
    const QByteArray latin = dir + "Caf\xe9.mid", folder = dir + "Chansons \xe0 moi/";
    WriteBytes(latin, "MThd latin");
    // Made by the system call, as QDir takes a QString and could not pass the byte on.
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    WriteBytes(folder + "Inner.mid", "MThd inner");

    AddTunesDialog dlg(nullptr, main(), *list);
    dlg.show();
    // The doubled backslash makes this the visible text of a backslash, x, E and 9 in place of the
    // byte that does not decode.
    const int row = Texts(dlg.fileList()).indexOf("Caf\\xE9.mid");
    ASSERT_GE(row, 0) << Texts(dlg.fileList()).join(" | ").toStdString();
    SetCurrentRow(dlg.fileList(), row);
    log().clear();
    dlg.playButton()->click();
    ASSERT_EQ(log().size(), 4u);
    // The device must be given the byte itself, not the text that stands for it in the list.
    EXPECT_EQ(log()[2], "open " + latin.toStdString());
    dlg.addButton()->click();
    Settle();
    dlg.copyBox()->setChecked(true);
    // The file is still selected, so the second Add copies the same tune and adds the copy as an
    // entry of its own.
    dlg.addButton()->click();
    Settle();
    const QByteArray copy = QFile::encodeName(music()) + "Caf\xe9.mid";
    EXPECT_EQ(ReadBytes(copy), "MThd latin");

    const int sub = Texts(dlg.dirList()).indexOf("[Chansons \\xE0 moi]");
    ASSERT_GE(sub, 0) << Texts(dlg.dirList()).join(" | ").toStdString();
    DoubleClick(dlg.dirList(), sub);
    EXPECT_EQ(Texts(dlg.fileList()), QStringList({"Inner.mid"}));
    // Copying is switched off again, so Inner.mid is added where it lies. The playlist then holds
    // the tune, its copy and the one in the folder.
    dlg.copyBox()->setChecked(false);
    dlg.addAllButton()->click();
    ASSERT_EQ(list->rowCount(), 3);
    // path gives the stored bytes, while the display text used by EditorPaths would hide a name
    // that had been changed.
    EXPECT_EQ(list->path(0).toStdString(), latin.toStdString());
    EXPECT_EQ(list->path(1).toStdString(), copy.toStdString());
    EXPECT_EQ(list->path(2).toStdString(), (folder + "Inner.mid").toStdString());

    RemoveDialog rem(nullptr, main(), *list);
    rem.show();
    EXPECT_EQ(Texts(rem.removeList())[0], tree + "Caf\\xE9.mid");
    rem.removeList()->item(0)->setSelected(true);
    log().clear();
    rem.playButton()->click();
    ASSERT_EQ(log().size(), 4u);
    EXPECT_EQ(log()[2], "open " + latin.toStdString());
    // Row 0 is still selected, so both Latin-1 files are now chosen for deletion.
    rem.removeList()->item(1)->setSelected(true);
    rem.deleteBox()->click();
    Answer(&rem, QMessageBox::Yes);
    rem.removeButton()->click();
    Settle();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->path(0).toStdString(), (folder + "Inner.mid").toStdString());
    // Checked through access with the raw bytes, as QFile could miss the name and report it gone
    // in any case.
    EXPECT_FALSE(Exists(latin));
    EXPECT_FALSE(Exists(copy));
    EXPECT_TRUE(Exists(folder + "Inner.mid"));
}

// ---- Remove

class RemoveTest : public DialogTest {
protected:
    // Appends every path ticked. The store keeps equal paths as separate items, which the tests
    // with duplicates rely on.
    void Fill(const QStringList& paths) {
        for (const QString& p : paths) store->append({{Bytes(p), true}});
    }
};

TEST_F(RemoveTest, ListsPathsAsTheyAreAndRemovesTheChosenOnesFromBothLists) {
    const QStringList five = {"/J/Music/Birthday.MID", "/j/b.mid", "/j/C.wav", "/j/d.mid", "/j/E.rmi"};
    Fill(five);
    RemoveDialog dlg(nullptr, main(), *list);
    EXPECT_EQ(dlg.windowTitle(), "Remove");
    EXPECT_EQ(Texts(dlg.removeList()), five);
    EXPECT_TRUE(dlg.removeButton()->isDefault());
    EXPECT_FALSE(dlg.deleteBox()->isChecked());

    // Selecting a second row does not drop the first: the list allows several at once.
    dlg.removeList()->item(1)->setSelected(true);
    dlg.removeList()->item(3)->setSelected(true);
    dlg.removeButton()->click();
    EXPECT_EQ(EditorPaths(), QStringList({five[0], five[2], five[4]}));
    EXPECT_EQ(Texts(dlg.removeList()), QStringList({five[0], five[2], five[4]}));

    // The lists have closed up after the first removal, so rows must be counted anew: row 2 now
    // holds what was row 4.
    dlg.removeList()->item(0)->setSelected(true);
    dlg.removeButton()->click();
    EXPECT_EQ(EditorPaths(), QStringList({five[2], five[4]}));

    dlg.removeButton()->click();  // nothing selected: nothing happens
    EXPECT_EQ(list->rowCount(), 2);
    dlg.removeAllButton()->click();
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(dlg.removeList()->count(), 0);
}

TEST_F(RemoveTest, TheOtherItemsKeepTheirTicks) {
    const QStringList paths = {"/j/a", "/j/b", "/j/c", "/j/d", "/j/e", "/j/f", "/j/g"};
    const bool ticks[] = {true, false, true, true, false, true, true};
    for (int i = 0; i < paths.size(); ++i) {
        // Each item is appended unticked and then set by its position, so the ticks come from the
        // table and not from append.
        store->append({{Bytes(paths[i]), false}});
        store->setTicked(i, ticks[i]);
    }
    RemoveDialog dlg(nullptr, main(), *list);
    for (int row : {1, 3, 5}) dlg.removeList()->item(row)->setSelected(true);
    dlg.removeButton()->click();
    ASSERT_EQ(EditorPaths(), QStringList({"/j/a", "/j/c", "/j/e", "/j/g"}));
    // Rows 0, 2, 4 and 6 remain with their own ticks: true, true, false, true. Had the ticks
    // stayed at their old positions, the result would read true, false, true, true.
    EXPECT_EQ((std::vector<bool>{Ticked(*list, 0), Ticked(*list, 1), Ticked(*list, 2), Ticked(*list, 3)}),
              (std::vector<bool>{true, true, false, true}));
    EXPECT_TRUE(dlg.removeList()->selectedItems().isEmpty());
}

TEST_F(RemoveTest, AllEqualEditorItemsGoButTheRemoveListKeepsItsOtherCopy) {
    Fill({"/j/A.mid", "/j/A.mid", "/j/b.mid", "/j/A.mid", "/j/a.mid"});
    RemoveDialog dlg(nullptr, main(), *list);
    // Only the second of three equal paths is selected. The editor matches by path and loses rows
    // 0, 1 and 3, while the dialog's list loses just the selected row and keeps four.
    dlg.removeList()->item(1)->setSelected(true);
    dlg.removeButton()->click();
    EXPECT_EQ(EditorPaths(), QStringList({"/j/b.mid", "/j/a.mid"})) << "a path differing in case stays";
    EXPECT_EQ(Texts(dlg.removeList()), QStringList({"/j/A.mid", "/j/b.mid", "/j/A.mid", "/j/a.mid"}));
    // The real paths must move up together with the rows, or row 3 would answer with the path of a
    // neighbour.
    EXPECT_EQ(dlg.realPath(3), "/j/a.mid");

    // This path has already left the editor, so nothing may change; the one in lower case does not
    // match it.
    list->removePaths({"/j/A.mid"});
    EXPECT_EQ(list->rowCount(), 2) << "exact comparison";
    list->removePaths({"/j/a.mid"});
    EXPECT_EQ(EditorPaths(), QStringList({"/j/b.mid"}));
}

TEST_F(RemoveTest, DeleteFromDiskAsksAndNoLeavesEverything) {
    Fill({tree + "Alpha.MID", tree + "song.mid"});
    RemoveDialog dlg(nullptr, main(), *list);
    dlg.deleteBox()->click();
    // Both buttons must ask. The selection made below matters only to the first, as Remove All
    // takes every row.
    for (QPushButton* button : {dlg.removeButton(), dlg.removeAllButton()}) {
        dlg.removeList()->item(0)->setSelected(true);
        QString seen;
        Answer(&dlg, QMessageBox::No, &seen);
        button->click();
        Settle();
        EXPECT_EQ(seen, "You have selected the delete files option\nAre you sure?");
        // No cancels the whole command: the entries stay in both lists, not just the files on
        // disk.
        EXPECT_EQ(list->rowCount(), 2);
        EXPECT_EQ(dlg.removeList()->count(), 2);
        EXPECT_TRUE(QFile::exists(tree + "Alpha.MID"));
        EXPECT_TRUE(QFile::exists(tree + "song.mid"));
    }
}

TEST_F(RemoveTest, DeleteFromDiskTakesRegularFilesAndLinksOnlyByTheirRealPath) {
    // Two names that differ only in case need a file system that tells them apart.
    Write(tree + "case.mid", "lower");
    Write(tree + "Case.mid", "upper");
    Fill({tree + "Case.mid", tree + "case.mid", tree + "link.mid", tree + "Sub", tree + "gone.mid", tree + "song.mid"});
    RemoveDialog dlg(nullptr, main(), *list);
    dlg.deleteBox()->click();
    // Rows 0, 2, 3 and 4 are a plain file, a link, a folder and a path with no file. Rows 1 and 5
    // stay unselected and must survive.
    for (int row : {0, 2, 3, 4}) dlg.removeList()->item(row)->setSelected(true);
    QString report;
    // The answer to the report is queued only once the question is on screen. Queued together with
    // the first, it could be given to the question itself.
    Answer(&dlg, QMessageBox::Yes, nullptr, [&](QMessageBox*) { Answer(&dlg, QMessageBox::Ok, &report); });
    dlg.removeButton()->click();
    Settle();
    EXPECT_EQ(report,
              "These files were not deleted:\n" + tree + "Sub: not a tune file\n" + tree + "gone.mid: not found");

    // The entries that could not be deleted leave the playlist all the same: only the two
    // unselected ones remain.
    EXPECT_EQ(EditorPaths(), QStringList({tree + "case.mid", tree + "song.mid"}));
    EXPECT_FALSE(QFile::exists(tree + "Case.mid"));
    EXPECT_EQ(ReadAll(tree + "case.mid"), "lower") << "only the file of the item's own case";
    // exists follows links and would also be false for a link left without its target, so
    // isSymLink checks that the link itself is gone.
    EXPECT_FALSE(QFileInfo(tree + "link.mid").isSymLink() || QFile::exists(tree + "link.mid"));
    EXPECT_EQ(ReadAll(tree + "Alpha.MID"), alpha) << "a link goes, never what it points to";
    EXPECT_TRUE(QFileInfo(tree + "Sub/Inner.mid").isFile()) << "a folder is never deleted";
    EXPECT_TRUE(QFile::exists(tree + "song.mid"));

    // Remove All: without the box ticked no file goes; with it and Yes, every listed one.
    dlg.deleteBox()->click();
    // The box has just been clicked a second time and is off, so no question comes and no answer
    // is queued.
    dlg.removeAllButton()->click();
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_TRUE(QFile::exists(tree + "case.mid"));
    EXPECT_TRUE(QFile::exists(tree + "song.mid"));
}

// Only tune files go, whatever a playlist names; the question names them and what is
// left, and one message afterwards says which were not deleted and why.
TEST_F(RemoveTest, DeleteFromDiskNamesTheFilesDeletesOnlyTunesAndSaysWhatWasLeft) {
    const QString home = rig.dir.path() + "/home/";
    QDir().mkpath(home);
    Write(home + ".bashrc", "alias ls='ls -F'");
    // A folder whose name ends like a tune's, to show that a fitting name alone is not enough.
    QDir().mkpath(tree + "Folder.mid");
    const QStringList paths = {tree + "Alpha.MID",  home + ".bashrc",  tree + "notes.txt", tree + "gone.mid",
                               tree + "Folder.mid", tree + "song.mid", tree + "beta.wav"};
    Fill(paths);
    RemoveDialog dlg(nullptr, main(), *list);
    dlg.deleteBox()->click();
    QString question, named, report;
    Answer(&dlg, QMessageBox::Yes, &question, [&](QMessageBox* box) {
        // The list of files is in the informative text, apart from the question, and must be read
        // while the box is open.
        named = box->informativeText();
        Answer(&dlg, QMessageBox::Ok, &report);
    });
    dlg.removeAllButton()->click();
    Settle();
    EXPECT_EQ(question, "You have selected the delete files option\nAre you sure?");
    for (const QString& p : paths) EXPECT_TRUE(named.contains(p)) << p.toStdString() << "\n" << named.toStdString();
    // The names come in two groups: tunes stand before the words "not tune files" and the others
    // after them. Comparing positions checks the group without fixing the wording around it.
    EXPECT_LT(named.indexOf(tree + "song.mid"), named.indexOf("not tune files")) << named.toStdString();
    EXPECT_GT(named.indexOf(home + ".bashrc"), named.indexOf("not tune files")) << named.toStdString();

    // Remove All empties the playlist even though four of the seven paths were not deleted.
    EXPECT_EQ(list->rowCount(), 0);
    for (const char* gone : {"Alpha.MID", "song.mid", "beta.wav"}) EXPECT_FALSE(QFile::exists(tree + gone)) << gone;
    EXPECT_EQ(ReadAll(home + ".bashrc"), "alias ls='ls -F'");
    EXPECT_TRUE(QFile::exists(tree + "notes.txt"));
    EXPECT_TRUE(QFileInfo(tree + "Folder.mid").isDir());

    const QStringList lines = report.split('\n');
    ASSERT_FALSE(lines.isEmpty()) << "no message about the files left";
    EXPECT_EQ(lines[0], "These files were not deleted:");
    EXPECT_TRUE(lines.contains(home + ".bashrc: not a tune file")) << report.toStdString();
    EXPECT_TRUE(lines.contains(tree + "notes.txt: not a tune file")) << report.toStdString();
    EXPECT_TRUE(lines.contains(tree + "gone.mid: not found")) << report.toStdString();
    // The name is judged before the kind: this folder is reported as a folder, while Sub, which
    // has no tune's ending, is reported in the test above as not a tune file.
    EXPECT_TRUE(lines.contains(tree + "Folder.mid: a folder, not a file")) << report.toStdString();
    // The heading and one line each for .bashrc, notes.txt, gone.mid and Folder.mid; the three
    // deleted tunes are not mentioned.
    EXPECT_EQ(lines.size(), 5) << report.toStdString();
}

TEST_F(RemoveTest, TheDeleteQuestionNamesTheFirstTenFiles) {
    QStringList paths;
    // The numbers are padded to two digits, tune01 to tune13. That way no name is the beginning of
    // another, which the searches below need.
    for (int i = 1; i <= 13; ++i) paths << QString("/j/tune%1.mid").arg(i, 2, 10, QChar('0'));
    Fill(paths);
    RemoveDialog dlg(nullptr, main(), *list);
    dlg.deleteBox()->click();
    QString named;
    // Answered with No, so the files need not exist and all thirteen entries must still be there
    // at the end.
    Answer(&dlg, QMessageBox::No, nullptr, [&](QMessageBox* box) { named = box->informativeText(); });
    dlg.removeAllButton()->click();
    Settle();
    EXPECT_TRUE(named.contains("/j/tune01.mid\n")) << named.toStdString();
    // The line break pins the end of the name's line. Ten of the thirteen are named, which leaves
    // the 3 counted in the last line.
    EXPECT_TRUE(named.contains("/j/tune10.mid\n")) << named.toStdString();
    EXPECT_FALSE(named.contains("/j/tune11.mid")) << named.toStdString();
    EXPECT_TRUE(named.contains("and 3 more")) << named.toStdString();
    EXPECT_EQ(list->rowCount(), 13);
}

TEST_F(RemoveTest, RemoveAllWithDeleteFromDiskDeletesEveryListedFile) {
    // beta.wav is listed twice but can be deleted only once; both entries must go.
    Fill({tree + "beta.wav", tree + "song.mid", tree + "beta.wav"});
    RemoveDialog dlg(nullptr, main(), *list);
    dlg.deleteBox()->click();
    Answer(&dlg, QMessageBox::Yes);
    dlg.removeAllButton()->click();
    Settle();
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_FALSE(QFile::exists(tree + "beta.wav"));
    EXPECT_FALSE(QFile::exists(tree + "song.mid"));
    // Only listed files are deleted, not everything in their folder.
    EXPECT_TRUE(QFile::exists(tree + "Alpha.MID"));
}

TEST_F(RemoveTest, PlayPreviewsTheHighestSelectedItemByItsRealPath) {
    Fill({tree + "Alpha.MID", tree + "beta.wav", tree + "Gamma.Rmi", tree + "song.mid", tree + "Packed.MID"});
    RemoveDialog dlg(nullptr, main(), *list);
    dlg.show();
    QString seen;
    Answer(&dlg, QMessageBox::Ok, &seen);
    // With nothing selected, Play brings up a message and must not open the device. In Add Tunes
    // the same click does nothing.
    dlg.playButton()->click();
    Settle();
    EXPECT_EQ(seen, "No tunes selected");
    EXPECT_TRUE(rig.device.opened.empty());

    dlg.removeList()->item(1)->setSelected(true);
    // Rows 1 and 4 are both selected, and the one lower down the list, row 4, is played.
    dlg.removeList()->item(4)->setSelected(true);
    log().clear();
    dlg.playButton()->click();
    ASSERT_EQ(log().size(), 4u);
    EXPECT_EQ(log()[2], "open " + Bytes(tree + "Packed.MID"));
    ASSERT_EQ(rig.device.opened.size(), 1u);

    // Each of these must end a running preview. Selecting row 0 is a change of selection, but row
    // 4 stays the highest one, so every round plays the same tune.
    for (const auto& stop : std::vector<std::function<void()>>{
             [&] { dlg.stopButton()->click(); }, [&] { dlg.removeList()->item(0)->setSelected(true); },
             [&] { dlg.deleteBox()->click(); }, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }}) {
        dlg.playButton()->click();
        EXPECT_EQ(rig.device.opened.size(), 1u);
        stop();
        EXPECT_TRUE(rig.device.opened.empty());
    }
    EXPECT_TRUE(dlg.isVisible()) << "Esc leaves the dialog open";
    dlg.playButton()->click();
    dlg.closeButton()->click();
    EXPECT_TRUE(rig.device.opened.empty());
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(RemoveTest, PressMoveReleaseSelectsOnlyTheItemUnderThePress) {
    Fill({"/j/a.mid", "/j/b.mid", "/j/c.mid", "/j/d.mid", "/j/e.mid"});
    RemoveDialog dlg(nullptr, main(), *list);
    dlg.show();
    QListWidget* rows = dlg.removeList();
    // The rectangle is worked out anew at each call and is in viewport coordinates, where the
    // events are sent.
    auto at = [&](int i) { return rows->visualItemRect(rows->item(i)).center(); };
    auto selected = [&] {
        std::vector<int> s;
        for (int i = 0; i < rows->count(); ++i)
            if (rows->item(i)->isSelected()) s.push_back(i);
        return s;
    };
    // A press toggles the item under it, and neither the movement nor the release selects more.
    // The three gestures trace it: 0 goes on, giving {0}; 3 goes on, giving {0, 3}; 0 goes off,
    // leaving {3}.
    PressDragRelease(rows->viewport(), {at(0), at(1), at(2), at(3)});
    EXPECT_EQ(selected(), std::vector<int>{0});
    PressDragRelease(rows->viewport(), {at(3), at(2), at(1)});
    EXPECT_EQ(selected(), (std::vector<int>{0, 3}));
    PressDragRelease(rows->viewport(), {at(0), at(4)});
    EXPECT_EQ(selected(), std::vector<int>{3});
}

TEST_F(RemoveTest, EnterRemovesWhileEscapeAndClosingFromOutsideAreIgnored) {
    Fill({"/j/a.mid", "/j/b.mid"});
    RemoveDialog dlg(nullptr, main(), *list);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    // Selected before Esc and the refused close: the selection has to survive both for Enter to
    // remove this item.
    dlg.removeList()->item(0)->setSelected(true);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(WindowManagerCloses(&dlg));
    EXPECT_TRUE(dlg.isVisible());
    // The key goes to the dialog, whose default button is Remove, so only the selected entry goes
    // and the dialog stays open.
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_EQ(EditorPaths(), QStringList({"/j/b.mid"}));
    EXPECT_TRUE(dlg.isVisible());
}

}  // namespace
}  // namespace tumbly::testing
