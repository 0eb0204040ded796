// The volume and the face's right-click menu, over a fake audio device.
#include <QActionGroup>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <atomic>
#include <future>
#include <set>

#include "app/shell/face_menu.h"
#include "app/shell/qt_images.h"
#include "app/shell/tune_levels.h"
#include "tests/app/app_fixture.h"

namespace tumbly::testing {
namespace {

// Stands in for the audio output. It records each volume it is given in order, and accepts a
// SoundFont only if the test has put its path in loadable. With loadable left empty, each choice
// is refused.
struct FakeControls : SoundControls {
    std::vector<int> volumes;
    std::string inUse;
    std::set<std::string> loadable;
    void setVolume(int percent) override { volumes.push_back(percent); }
    bool useSoundFont(const std::string& path, std::string& why) override {
        // A refusal fills in why and returns before inUse is touched, so the SoundFont in use
        // stays as it was. The tests rely on this when they check what the user is told.
        if (!loadable.count(path)) {
            why = "It is not a SoundFont that can be played.";
            return false;
        }
        inUse = path;
        return true;
    }
    std::string soundFontInUse() override { return inUse; }
};

// Creates the parent folders first, so tests can name paths in folders that do not exist yet. An
// existing file is replaced, not appended to. A failed ASSERT_TRUE here returns from this helper
// only: the calling test is marked failed but runs on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Grabs what the window paints, not the framebuffer. The rectangle is used as window coordinates
// without scaling, so this fits a window at zoom 1.
QImage TitleLine(JukeboxWindow& w) {
    return w.grab(QRect(kTitleRect.left, kTitleRect.top, kTitleRect.width(), kTitleRect.height())).toImage();
}

TEST(Volume, ComesFromTheSettings) {
    // The text is the line added to the settings file, the number the volume expected from it. A
    // missing value or one that is no number gives 100, while 250 and -4 end up at the nearest end
    // of the range 0 to 100.
    const std::pair<const char*, int> cases[] = {
        {"", 100}, {"Volume=70\n", 70}, {"Volume=loud\n", 100}, {"Volume=250\n", 100}, {"Volume=-4\n", 0},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        AppRig rig;
        WriteFile(rig.paths.settingsFile, QByteArray("[Tumbly]\nx=10\n") + line);
        // The settings object has to take in the new file before open(), because the window's
        // volume is checked before any sound controls are attached.
        rig.ini->reload();
        JukeboxWindow& w = rig.open();
        EXPECT_EQ(w.volume(), expected);
        FakeControls controls;
        w.setSoundControls(&controls);
        // Comparing the whole list also shows that attaching the controls sends the volume exactly
        // once.
        EXPECT_EQ(controls.volumes, std::vector<int>{expected}) << "the output starts at the kept volume";
    }
}

TEST(Volume, IsKeptOnceItStopsChangingAndAtShutDown) {
    AppRig rig;
    WriteFile(rig.paths.settingsFile, "[Tumbly]\nx=10\nVolume=80\n");
    rig.ini->reload();
    JukeboxWindow& w = rig.open();
    FakeControls controls;
    w.setSoundControls(&controls);
    QSignalSpy changed(&w, &JukeboxWindow::volumeChanged);
    w.setVolume(35);
    w.setVolume(40);
    EXPECT_EQ(changed.count(), 2);
    // The 80 comes from attaching the controls, before the spy's two changes. Both later values
    // reach the output at once, and only the saving waits.
    EXPECT_EQ(controls.volumes, (std::vector<int>{80, 35, 40}));
    // Saving is delayed until the volume has been left alone for a while, so the wait runs past
    // that delay with some margin for the timer.
    QTest::qWait(kVolumeShownMs + 200);
    // A second IniFile on the same path reads what is really on disk, not what rig.ini holds in
    // memory. The default of -1 lies outside the volume range, so a missing key cannot pass for a
    // saved value.
    IniFile again(rig.ini->path());
    again.reload();
    EXPECT_EQ(again.getInt("Tumbly", "Volume", -1), 40);
    EXPECT_EQ(again.getInt("Tumbly", "x", -1), 10) << "other keys stay";
    // There is no wait between this change and close(), so the 65 can only reach the file through
    // shut-down itself, not through the delayed save.
    w.setVolume(65);
    w.close();
    again.reload();
    EXPECT_EQ(again.getInt("Tumbly", "Volume", -1), 65);
}

// Shut-down writes the volume whenever the file does not say it, whatever was written
// before: the file may have been removed or rewritten since.
TEST(Volume, ShutDownWritesItWhenTheFileLostIt) {
    // The empty string stands for a file that is removed, the other for a file rewritten with a
    // different volume.
    for (const char* meanwhile : {"", "[Tumbly]\nx=10\nVolume=90\n"}) {
        SCOPED_TRACE(meanwhile);
        AppRig rig;
        JukeboxWindow& w = rig.open();
        w.setVolume(40);
        QTest::qWait(kVolumeShownMs + 200);
        IniFile again(rig.ini->path());
        again.reload();
        ASSERT_EQ(again.getInt("Tumbly", "Volume", -1), 40) << "saved once it stopped changing";
        if (*meanwhile)
            WriteFile(rig.paths.settingsFile, meanwhile);
        else
            ASSERT_TRUE(QFile::remove(rig.paths.settingsFile));
        // The volume has not changed since it was saved as 40. A shut-down that skipped the write
        // for that reason would leave the file missing in the first case and at 90 in the second.
        w.close();
        again.reload();
        EXPECT_EQ(again.getInt("Tumbly", "Volume", -1), 40);
    }
}

TEST(Volume, WheelAndKeysStepByFive) {
    AppRig rig;
    WriteFile(rig.paths.settingsFile, "[Tumbly]\nVolume=50\n");
    rig.ini->reload();
    JukeboxWindow& w = rig.open();
    w.activateWindow();
    // Activation is up to the window system and happens some time after the request, so the test
    // waits for it before it sends any keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Sends one wheel event straight to the window and returns the volume after it. The delta goes
    // in as the angle, where 120 is one notch of an ordinary wheel; the pixel delta stays empty.
    auto wheel = [&](int delta) {
        const QPointF at(150, 300);
        QWheelEvent e(at, w.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&w, &e);
        RunUntil([] { return QApplication::activePopupWidget() == nullptr; });  // the menu opens and returns at once
        return w.volume();
    };
    EXPECT_EQ(wheel(120), 55);
    // Two notches down from 55: 2 x 5 = 10 less, so 45.
    EXPECT_EQ(wheel(-240), 45);
    // Parts of a notch add up across events: 60 alone changes nothing, and the next 60 completes
    // 120 and gives one step of 5, from 45 to 50.
    EXPECT_EQ(wheel(60), 45) << "half a notch waits for the other half";
    EXPECT_EQ(wheel(60), 50);
    QTest::keyClick(&w, Qt::Key_Plus);
    EXPECT_EQ(w.volume(), 55);
    QTest::keyClick(&w, Qt::Key_Minus);
    QTest::keyClick(&w, Qt::Key_Minus);
    EXPECT_EQ(w.volume(), 45);
    // Twenty notches would take 100 off 45, and thirty would add 150 to 0. The volume stops at 0
    // and at 100 instead, and a further key press at 100 leaves it there.
    EXPECT_EQ(wheel(-120 * 20), 0);
    EXPECT_EQ(wheel(120 * 30), 100);
    QTest::keyClick(&w, Qt::Key_Plus);
    EXPECT_EQ(w.volume(), 100);
}

TEST(Volume, TheTitleLineShowsItForAMoment) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    const QImage before = TitleLine(w);
    w.setVolume(70);
    const QImage shown = TitleLine(w);
    EXPECT_NE(shown, before);
    // The volume is only painted over the title line. Were it stored as the jukebox's title, there
    // would be nothing to go back to after the wait.
    EXPECT_EQ(w.jukebox().currentTitle(), "Click to edit playlist") << "the jukebox's own title is untouched";
    QTest::qWait(kVolumeShownMs + 200);
    EXPECT_EQ(TitleLine(w), before) << "back to the title";
    // What was shown is the volume as the title line draws text, over the bare face.
    const QImage face = ResourcePicture("BMP_JUKEBOX").convertToFormat(QImage::Format_RGB32);
    // The framebuffer still holds the title that came back, so the bare face is copied over it
    // first. Otherwise the volume text would be drawn on top of the old letters and the comparison
    // would fail. The right and bottom edges are exclusive.
    for (int y = kTitleRect.top; y < kTitleRect.bottom; ++y)
        for (int x = kTitleRect.left; x < kTitleRect.right; ++x) w.framebuffer().setPixel(x, y, face.pixel(x, y));
    w.drawTitle("Volume 70%", kTitleRect, kTitleRect);
    EXPECT_EQ(TitleLine(w), shown);
}

// Covers the cases that would spoil the list: an extension in capitals, a file of another kind,
// links to a font already listed, a link to nothing and a folder that does not exist.
TEST(SoundFontMenu, InstalledSoundFontsAreListedOnceByName) {
    QTemporaryDir dir;
    const QString sys = dir.path() + "/sf2", sys3 = dir.path() + "/sf3", user = dir.path() + "/user";
    WriteFile(sys + "/FluidR3_GM.sf2", "x");
    WriteFile(sys + "/TimGM6mb.SF2", "x");
    WriteFile(sys + "/readme.txt", "x");
    WriteFile(user + "/Mine.sf3", "x");
    QDir().mkpath(sys3);
    QFile::link(sys + "/FluidR3_GM.sf2", sys + "/default-GM.sf2");
    // This link sits in another folder and its name would sort first. It must still add no entry
    // of its own, because it leads to the same file as FluidR3_GM.
    QFile::link(sys + "/FluidR3_GM.sf2", sys3 + "/aaa-link.sf2");
    QFile::link(dir.path() + "/gone.sf3", sys3 + "/default-GM.sf3");  // points at nothing
    const auto list = InstalledSoundFonts({sys, sys3, user, dir.path() + "/none"});
    std::vector<std::pair<QString, QString>> got;
    got.reserve(list.size());
    for (const auto& f : list) got.emplace_back(f.name, f.path);
    // Sorted by name across the folders, not folder by folder: Mine from the user's folder stands
    // between two fonts of the first one. The entry for FluidR3_GM has the name and path of the
    // file itself, not of a link.
    const std::vector<std::pair<QString, QString>> expected = {
        {"FluidR3_GM", sys + "/FluidR3_GM.sf2"}, {"Mine", user + "/Mine.sf3"}, {"TimGM6mb", sys + "/TimGM6mb.SF2"}};
    EXPECT_EQ(got, expected);
}

// Runs f on the menu once it is open, then closes it.
void OnMenu(const std::function<void(QMenu&)>& f) {
    // Call this before opening the menu: the timer fires once the event loop runs. If no menu is
    // up by then, it sets itself again and so keeps looking. f is copied into the timer's lambda,
    // but whatever f captures by reference must live until the menu has closed.
    QTimer::singleShot(0, [f] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return OnMenu(f);
        f(*menu);
        menu->close();
    });
}

// Looks at this menu's own entries only, by exact text, and returns null if there is none. For an
// entry in a submenu, pass that submenu.
QAction* Find(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

TEST(SoundFontMenu, RightClickListsTheSoundFontsWithTheOneInUseTicked) {
    QTemporaryDir data;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // The user's own SoundFonts are looked for under this variable, in sounds/sf2. Pointing it at
    // a temporary folder gets Mine.sf2 listed without touching the real home folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const QString mine = data.path() + "/sounds/sf2/Mine.sf2";
    WriteFile(mine, "x");
    AppRig rig;
    JukeboxWindow& w = rig.open();
    FakeControls controls;
    // The tick goes by the path the sound controls report, so the fake has to name the very file
    // that was written above.
    controls.inUse = QFile::encodeName(mine).toStdString();
    w.setSoundControls(&controls);

    QStringList top, fonts;
    QStringList ticked;
    // The texts are copied out while the menu is open, so the checks below do not depend on its
    // actions still existing after it has closed.
    OnMenu([&](QMenu& menu) {
        for (QAction* a : menu.actions())
            if (!a->isSeparator()) top << a->text();
        if (QAction* sf = Find(menu, "SoundFont"); sf && sf->menu()) {
            for (QAction* a : sf->menu()->actions()) {
                if (a->isSeparator()) continue;
                fonts << a->text();
                if (a->isChecked()) ticked << a->text();
            }
        }
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(150, 300), w.mapToGlobal(QPoint(150, 300)));
    QApplication::sendEvent(&w, &e);
    RunUntil([] { return QApplication::activePopupWidget() == nullptr; });  // the menu opens and returns at once
    qputenv("XDG_DATA_HOME", oldData);

    // The loudness entry is absent because this window was given no TuneLevels.
    EXPECT_EQ(top, (QStringList{"SoundFont", "1x", "2x", "3x", "Sing along", "About"}));
    // The machine running the test may have SoundFonts of its own, so the list is checked for Mine
    // and for its last entry, not as a whole.
    EXPECT_TRUE(fonts.contains("Mine"));
    EXPECT_EQ(fonts.last(), "Other…");
    EXPECT_EQ(ticked, QStringList{"Mine"});
}

TEST(SoundFontMenu, ZoomEntriesShowAndSetTheZoom) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    // Opens the menu, picks one entry and returns the zoom that was ticked beforehand. The tick
    // has to be read before the trigger, which changes the zoom. Each call therefore reports the
    // result of the one before: the second returns "2x".
    auto openMenu = [&](const QString& pick) {
        QString ticked;
        OnMenu([&](QMenu& menu) {
            for (const char* z : {"1x", "2x", "3x"})
                if (QAction* a = Find(menu, z); a && a->isChecked()) ticked = z;
            if (QAction* a = Find(menu, pick)) a->trigger();
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20), w.mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(&w, &e);
        RunUntil([] { return QApplication::activePopupWidget() == nullptr; });  // the menu opens and returns at once
        return ticked;
    };
    EXPECT_EQ(openMenu("2x"), "1x");
    EXPECT_EQ(w.zoom(), 2);
    EXPECT_EQ(openMenu("1x"), "2x");
    EXPECT_EQ(w.zoom(), 1);
}

// A SoundFont that takes long to load: the choice returns at once, the window goes on
// painting and ticking, and the answer comes as a signal once the load is done.
TEST(SoundFontMenu, ALongLoadHoldsUpNothingAndAnswersWithASignal) {
    // Holds the load at a point the test controls. loading is set before the wait, so the test can
    // tell that the load has begun. It is atomic because the worker writes it while the test's
    // thread reads it.
    struct SlowControls : FakeControls {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> loading{false};
        bool useSoundFont(const std::string& path, std::string& why) override {
            loading = true;
            released.wait();
            return FakeControls::useSoundFont(path, why);
        }
    };
    AppRig rig;
    JukeboxWindow& w = rig.open();
    SlowControls controls;
    controls.inUse = "/fonts/Good.sf2";
    controls.loadable = {"/fonts/Big.sf2"};
    w.setSoundControls(&controls);
    QSignalSpy chosen(&w, &JukeboxWindow::soundFontChosen);
    // If the load ran on this thread, the call would never return, since release is only set
    // further down.
    w.chooseSoundFont("/fonts/Big.sf2");
    bool ticked = false;
    // A timer can only fire if the event loop is turning. Seeing it fire with the load begun but
    // not released shows that the window is not held up.
    QTimer::singleShot(20, [&] { ticked = true; });
    // EXPECT and not ASSERT, so that the test goes on to set_value() even if this fails and the
    // waiting worker is let go.
    EXPECT_TRUE(RunUntil([&] { return ticked && controls.loading.load(); })) << "the loop was held up by the load";
    EXPECT_EQ(chosen.count(), 0) << "answered before the load was done";
    controls.release.set_value();
    ASSERT_TRUE(RunUntil([&] { return chosen.count() == 1; }));
    EXPECT_TRUE(chosen.at(0).at(0).toBool());
    rig.ini->reload();
    EXPECT_EQ(rig.ini->getString("Tumbly", "SoundFont", "", 4096), "/fonts/Big.sf2");
}

TEST(SoundFontMenu, AChoiceIsKeptAndAFileThatIsNoSoundFontIsRefused) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    FakeControls controls;
    controls.inUse = "/fonts/Good.sf2";
    controls.loadable = {"/fonts/Other.sf2"};
    w.setSoundControls(&controls);

    // The answer comes as a signal once the SoundFont has been tried on a worker.
    QSignalSpy chosen(&w, &JukeboxWindow::soundFontChosen);
    QString told;
    // Has to be set up before the choice, because the refusal opens a message box that someone
    // must answer.
    AnswerNextBox(QMessageBox::Ok, &told);
    w.chooseSoundFont("/tmp/junk.sf2");
    ASSERT_TRUE(RunUntil([&] { return chosen.count() == 1; }));
    EXPECT_FALSE(chosen.at(0).at(0).toBool());
    BoxesAnswered();
    // The message is made of three parts: the file chosen, the reason the fake put in why, and the
    // name of the SoundFont still in use, here Good from /fonts/Good.sf2.
    EXPECT_TRUE(told.contains("junk.sf2")) << told.toStdString();
    EXPECT_TRUE(told.contains("not a SoundFont")) << told.toStdString();
    EXPECT_TRUE(told.contains("Good")) << "says which one stays: " << told.toStdString();
    rig.ini->reload();
    // Getting the default back shows that the refused path was never written to the settings.
    EXPECT_EQ(rig.ini->getString("Tumbly", "SoundFont", "(none)", 4096), "(none)");

    w.chooseSoundFont("/fonts/Other.sf2");
    ASSERT_TRUE(RunUntil([&] { return chosen.count() == 2; }));
    EXPECT_TRUE(chosen.at(1).at(0).toBool());
    EXPECT_EQ(controls.inUse, "/fonts/Other.sf2");
    rig.ini->reload();
    EXPECT_EQ(rig.ini->getString("Tumbly", "SoundFont", "", 4096), "/fonts/Other.sf2");
}

// The switch for each kind of tune, ticked as kept, changed for the jukebox and kept.
TEST(SingAlongMenu, EachKindOfTuneHasItsSwitchKeptInTheSettings) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    // Opens the face's menu and runs f on its Sing along submenu. If the submenu is missing, the
    // ASSERT leaves only the inner lambda, and OnMenu still closes the menu.
    auto open = [&](const std::function<void(QMenu&)>& f) {
        OnMenu([f](QMenu& menu) {
            QAction* sing = Find(menu, "Sing along");
            ASSERT_TRUE(sing && sing->menu());
            f(*sing->menu());
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(150, 300), w.mapToGlobal(QPoint(150, 300)));
        QApplication::sendEvent(&w, &e);
        RunUntil([] { return QApplication::activePopupWidget() == nullptr; });  // the menu opens without waiting
    };
    QStringList ticked;
    open([&](QMenu& sing) {
        for (QAction* a : sing.actions())
            if (a->isChecked()) ticked << a->text();
        // Triggered after the ticks have been read, so the list holds the state at the start. The
        // trigger then takes the switches from {true, false} to {true, true}; the first is for
        // karaoke files, the second for other MIDI files.
        Find(sing, "Other MIDI files")->trigger();
    });
    EXPECT_EQ(ticked, QStringList{"Karaoke files (.kar)"}) << "the defaults";
    EXPECT_EQ(w.jukebox().singAlong(), (SingAlong{true, true}));
    open([&](QMenu& sing) { Find(sing, "Karaoke files (.kar)")->trigger(); });
    EXPECT_EQ(w.jukebox().singAlong(), (SingAlong{false, true}));

    IniFile again(rig.ini->path());
    ASSERT_TRUE(again.reload());
    EXPECT_EQ(ReadSettings(again).singAlong, (SingAlong{false, true}));
    AppRig later;
    // The second rig is given the first one's settings file before its window opens, which makes
    // it a new start with the same settings.
    later.ini = std::make_unique<IniFile>(rig.ini->path());
    ASSERT_TRUE(later.ini->reload());
    EXPECT_EQ(later.open().jukebox().singAlong(), (SingAlong{false, true})) << "a new start keeps the choice";
}

// A lyric line is drawn as a title is, its sung part inverted; a line wider than the
// title rectangle slides so that where the singer is stays in view.
TEST(SingAlongMenu, TheSungPartIsInvertedAndKeptInView) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    const QImage face = ResourcePicture("BMP_JUKEBOX").convertToFormat(QImage::Format_RGB32);
    // Puts the bare face back, lets paint draw on it and returns the title rectangle row by row,
    // so the pixel at x, y is at y * width + x. Starting afresh keeps one drawing from showing
    // through in the next. The alpha byte is masked off, so only colours are compared.
    auto draw = [&](auto&& paint) {
        for (int y = kTitleRect.top; y < kTitleRect.bottom; ++y)
            for (int x = kTitleRect.left; x < kTitleRect.right; ++x)
                w.framebuffer().setPixel(x, y, face.pixel(x, y) | 0xFF000000u);
        paint();
        std::vector<std::uint32_t> px;
        for (int y = kTitleRect.top; y < kTitleRect.bottom; ++y)
            for (int x = kTitleRect.left; x < kTitleRect.right; ++x)
                px.push_back(w.framebuffer().pixel(x, y) & 0xFFFFFF);
        return px;
    };
    // The columns of the title rectangle, from its left, that are inverted against plain.
    auto inverted = [&](const std::vector<std::uint32_t>& plain, const std::vector<std::uint32_t>& sung) {
        std::vector<int> cols;
        const int width = kTitleRect.width();
        for (int x = 0; x < width; ++x) {
            bool all = true;
            for (int y = 0; y < kTitleRect.height(); ++y) {
                const std::size_t i =
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
                all = all && sung[i] == (plain[i] ^ 0xFFFFFFu);
                EXPECT_TRUE(sung[i] == plain[i] || sung[i] == (plain[i] ^ 0xFFFFFFu)) << x << "," << y;
            }
            if (all) cols.push_back(x);
        }
        return cols;
    };
    // The columns with at least one pure black pixel, which is where the letters are. The break
    // keeps a column from being listed twice.
    auto inkColumns = [&](const std::vector<std::uint32_t>& px) {
        std::vector<int> cols;
        for (int x = 0; x < kTitleRect.width(); ++x)
            for (int y = 0; y < kTitleRect.height(); ++y)
                if (px[static_cast<std::size_t>(y) * static_cast<std::size_t>(kTitleRect.width()) +
                       static_cast<std::size_t>(x)] == 0) {
                    cols.push_back(x);
                    break;
                }
        return cols;
    };

    const std::string shortLine = "Happy birthday";
    const auto asTitle = draw([&] { w.drawTitle(shortLine, kTitleRect, kTitleRect); });
    EXPECT_EQ(draw([&] { w.drawLyricLine(shortLine, 0, kTitleRect, kTitleRect); }), asTitle)
        << "nothing sung yet: the line as a title";
    const auto ink = inkColumns(asTitle);
    ASSERT_FALSE(ink.empty());
    const auto part = inverted(asTitle, draw([&] { w.drawLyricLine(shortLine, 3, kTitleRect, kTitleRect); }));
    const auto whole =
        inverted(asTitle, draw([&] { w.drawLyricLine(shortLine, shortLine.size(), kTitleRect, kTitleRect); }));
    ASSERT_FALSE(part.empty());
    EXPECT_LE(part.front(), ink.front()) << "from the line's start";
    EXPECT_LT(part.back(), whole.back()) << "\"Hap\" is less than the whole line";
    EXPECT_GE(whole.back(), ink.back()) << "the whole line is inverted";
    // The columns are in rising order without repeats, so a span as long as their count means no
    // gaps: 10, 11, 12 gives 12 - 10 + 1 = 3.
    EXPECT_EQ(static_cast<std::size_t>(whole.back() - whole.front() + 1), whole.size()) << "in one piece";

    const std::string longLine = "one two three four five six seven eight nine ten eleven twelve";
    const auto start = inkColumns(draw([&] { w.drawLyricLine(longLine, 0, kTitleRect, kTitleRect); }));
    EXPECT_LE(start.front(), 2) << "a long line starts at the left edge";
    // Six words and their spaces come before "seven", so 28 of the 62 characters count as sung.
    const std::size_t middle = longLine.find("seven");
    const auto plainMiddle = draw([&] { w.drawLyricLine(longLine, 0, kTitleRect, kTitleRect); });
    const auto sungMiddle = draw([&] { w.drawLyricLine(longLine, middle, kTitleRect, kTitleRect); });
    EXPECT_NE(sungMiddle, plainMiddle);
    // The sung end sits near the middle: the black block of the sung part ends there.
    int blockEnd = -1;
    // The long line has slid, so it cannot be compared column by column with the plain one. Only
    // the top and bottom rows are looked at, since the step is the height less one: there the
    // inverted background is black, whatever letters lie between. The last such column wins, and
    // -1 remains if there is none.
    for (int x = 0; x < kTitleRect.width(); ++x) {
        bool black = true;
        for (int y = 0; y < kTitleRect.height(); y += kTitleRect.height() - 1)
            black = black && sungMiddle[static_cast<std::size_t>(y) * static_cast<std::size_t>(kTitleRect.width()) +
                                        static_cast<std::size_t>(x)] == 0;
        if (black) blockEnd = x;
    }
    const int halfWidth = kTitleRect.width() / 2;
    EXPECT_NEAR(blockEnd, halfWidth, 2) << "the sung end in the middle of the rectangle";
}

// The loudness switch: on unless switched off, kept in marvane.ini, read at the next start.
TEST(LoudnessMenu, TheSwitchIsOnByDefaultAndKeptInTheSettings) {
    AppRig rig;
    TuneLevels levels(QFile::encodeName(rig.dir.path() + "/cache/loudness").toStdString(), {});
    JukeboxWindow& w = rig.open();
    w.setTuneLevels(&levels);
    // Flips the switch through the menu and returns how it stood before. wasChecked is filled
    // while RunUntil turns the event loop, so it is set by the time the menu has closed.
    auto toggle = [&] {
        bool wasChecked = false;
        OnMenu([&](QMenu& menu) {
            QAction* a = Find(menu, "Every tune at one loudness");
            ASSERT_TRUE(a && a->isCheckable());
            wasChecked = a->isChecked();
            a->trigger();
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(150, 300), w.mapToGlobal(QPoint(150, 300)));
        QApplication::sendEvent(&w, &e);
        RunUntil([] { return QApplication::activePopupWidget() == nullptr; });
        return wasChecked;
    };
    EXPECT_TRUE(levels.on());
    EXPECT_TRUE(toggle()) << "on by default";
    EXPECT_FALSE(levels.on());
    IniFile again(rig.ini->path());
    ASSERT_TRUE(again.reload());
    EXPECT_FALSE(ReadSettings(again).levelLoudness);

    // A fresh object that has not been told of the choice. It must be switched off by
    // setTuneLevels() from the settings the later window has read.
    TuneLevels nextStart(QFile::encodeName(rig.dir.path() + "/cache/loudness").toStdString(), {});
    AppRig later;
    later.ini = std::make_unique<IniFile>(rig.ini->path());
    ASSERT_TRUE(later.ini->reload());
    later.open().setTuneLevels(&nextStart);
    EXPECT_FALSE(nextStart.on()) << "a new start keeps the choice";
    // Back on the first window, where the switch is still off. This toggle turns it on again,
    // which shows that it works in both directions.
    EXPECT_FALSE(toggle());
    EXPECT_TRUE(levels.on());
}

}  // namespace
}  // namespace tumbly::testing
