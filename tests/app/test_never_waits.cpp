// The GUI thread never waits: a whole session runs inside one event loop, and a coin
// whose sound never ends does not hold up the window.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QListWidget>
#include <QThread>

#include "app/dialogs/add_tunes_dialog.h"
#include "app/dialogs/remove_dialog.h"
#include "tests/app/app_fixture.h"

namespace tumbly::testing {
namespace {

using Control = JukeboxWindow::FaceControl;

// Counts the paints of a widget and the deepest event loop they ran in.
class PaintWatch : public QObject {
public:
    int paints = 0;
    int deepest = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            deepest = std::max(deepest, QThread::currentThread()->loopLevel());
        }
        return QObject::eventFilter(watched, e);
    }
};

template <class W>
W* Modal() {
    return qobject_cast<W*>(QApplication::activeModalWidget());
}

QMessageBox* ShownBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

// Coin, tune, Skip, Stop, the editor, Add Tunes with a copy, Remove, a failure box and
// Exit's question, each step taken from the program's one event loop when the one before
// has shown its result. Every tick (a paint, and a probe every 10 ms) must find that loop
// alone: a box, dialog or wait that ran its own would be found one level deeper.
TEST(NeverWaits, AWholeSessionRunsInTheOneEventLoop) {
    AppRig rig;
    const QString tunes = rig.dir.path() + "/tunes/";
    QDir().mkpath(tunes);
    {
        QFile f(tunes + "copied.mid");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("MThd copied");
    }
    JukeboxWindow& w = rig.open();
    w.setEditorOpener(OpenPlaylistEditor);
    PaintWatch paints;
    w.installEventFilter(&paints);

    const auto deliverEnds = [&] {
        while (rig.device.pendingNotifications > 0) {
            --rig.device.pendingNotifications;
            w.tuneEnded();
        }
    };
    const auto playing = [&] { return w.jukebox().state() == Jukebox::State::Playing; };
    const auto idle = [&] { return w.jukebox().state() == Jukebox::State::Idle; };
    std::string firstTune;
    // Each step: when its condition holds, its action runs; a step's name says where the
    // session stopped should it never get there.
    struct Step {
        const char* name;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    static constexpr QPoint kEditorAdd(260, 120), kEditorRemove(260, 146), kEditorOK(260, 226);
    std::vector<Step> steps = {
        {"coin", [] { return true; }, [&] { EXPECT_TRUE(w.pressControl(Control::CoinSlot)); }},
        {"tune plays, Skip", playing,
         [&] {
             firstTune = w.jukebox().music().currentTunePath();
             w.pressControl(Control::Skip);
             deliverEnds();
         }},
        {"next tune plays, Stop", [&] { return playing() && w.jukebox().music().currentTunePath() != firstTune; },
         [&] {
             w.pressControl(Control::Stop);
             deliverEnds();
         }},
        {"editor opens", [&] { return idle() && !w.jukebox().changer().runningPhase(); },
         [&] { EXPECT_TRUE(w.pressControl(Control::Title)); }},
        {"Add Tunes opens", [] { return Modal<PlaylistEditor>() != nullptr; },
         [&] {
             AddTunesBrowseState() = AddTunesState{};
             AddTunesBrowseState().currentPath = QFile::encodeName(tunes);
             QTest::mouseClick(Modal<PlaylistEditor>(), Qt::LeftButton, {}, kEditorAdd);
         }},
        {"a tune is copied", [] { return Modal<AddTunesDialog>() != nullptr; },
         [&] {
             AddTunesDialog* add = Modal<AddTunesDialog>();
             add->copyBox()->setChecked(true);
             add->fileList()->setCurrentIndex(add->fileList()->model()->index(0, 0));
             add->addButton()->click();
         }},
        {"Add Tunes closes", [] { return Modal<AddTunesDialog>() && !Modal<AddTunesDialog>()->adding(); },
         [] { Modal<AddTunesDialog>()->closeButton()->click(); }},
        {"Remove opens", [] { return Modal<PlaylistEditor>() != nullptr; },
         [] { QTest::mouseClick(Modal<PlaylistEditor>(), Qt::LeftButton, {}, kEditorRemove); }},
        {"a tune is removed", [] { return Modal<RemoveDialog>() != nullptr; },
         [] {
             RemoveDialog* remove = Modal<RemoveDialog>();
             remove->removeList()->item(0)->setSelected(true);
             remove->removeButton()->click();
             remove->closeButton()->click();
         }},
        {"editor OK", [] { return Modal<PlaylistEditor>() != nullptr; },
         [&] {
             // Every tune of the rotation fails to open: the next coin ends in a box.
             for (const std::string& tune : w.jukebox().playlist().rotation()) rig.device.unopenable.insert(tune);
             QTest::mouseClick(Modal<PlaylistEditor>(), Qt::LeftButton, {}, kEditorOK);
         }},
        {"coin that fails", [] { return QApplication::activeModalWidget() == nullptr; },
         [&] { EXPECT_TRUE(w.pressControl(Control::CoinSlot)); }},
        {"failure box answered",
         [] { return ShownBox() && ShownBox()->text().startsWith("Unable to start playing tune"); },
         [] { ShownBox()->button(QMessageBox::Ok)->click(); }},
        {"Exit asks", [&] { return !ShownBox() && idle(); }, [&] { w.pressControl(Control::Exit); }},
        {"Exit's question answered Yes",
         [] { return ShownBox() && ShownBox()->text() == "Are you sure you want to exit?"; },
         [] { ShownBox()->button(QMessageBox::Yes)->click(); }},
    };

    QEventLoop session;  // the program's own loop: level 1
    std::size_t next = 0;
    int deepest = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        deepest = std::max(deepest, QThread::currentThread()->loopLevel());
        if (next < steps.size() && steps[next].ready()) steps[next++].act();
        if (!w.isVisible()) session.quit();
    });
    probe.start(10);
    QTimer giveUp;
    QObject::connect(&giveUp, &QTimer::timeout, &session, &QEventLoop::quit);
    giveUp.start(30000);
    session.exec();

    ASSERT_EQ(next, steps.size()) << "the session stopped before: " << steps[std::min(next, steps.size() - 1)].name;
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(deepest, 1) << "a box, dialog or wait ran an event loop of its own";
    EXPECT_GT(paints.paints, 20);
    EXPECT_EQ(paints.deepest, 1);
    EXPECT_TRUE(QFile::exists(rig.paths.musicDir + "copied.mid")) << "Add Tunes copied the tune";
}

// An output that never tells the coin sound's end: the window keeps painting meanwhile,
// and once the coin sound's time is up the jukebox answers again (here, Ctrl+Q).
TEST(NeverWaits, ACoinWhoseSoundNeverEndsHoldsUpNothing) {
    AppRig rig;
    rig.sound.hold = true;
    JukeboxWindow& w = rig.open();
    PlaylistStore& store = w.jukebox().playlist();
    store.replaceWith({});  // the coin ends in the "No tunes in playlist" box
    PaintWatch paints;
    w.installEventFilter(&paints);

    QTest::keyClick(&w, Qt::Key_Space);
    ASSERT_TRUE(RunUntil([&] { return rig.sound.played.size() == 1; })) << "the coin sound started";
    ASSERT_TRUE(w.jukebox().coinBusy());
    const int before = paints.paints;
    w.update();
    RunUntil([&] { return paints.paints > before; });
    EXPECT_GT(paints.paints, before) << "the window paints while the sound plays";
    EXPECT_TRUE(w.jukebox().coinBusy()) << "and takes no click meanwhile, as before";

    EXPECT_TRUE(CoinDone(w)) << "the coin ends after its sound's length and a margin";
    ASSERT_TRUE(RunUntil([] { return ShownBox() != nullptr; }));
    EXPECT_EQ(ShownBox()->text(), "No tunes in playlist");
    ShownBox()->close();
    QString asked;
    AnswerNextBox(QMessageBox::Yes, &asked);
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    BoxesAnswered();
    EXPECT_EQ(asked, "Are you sure you want to exit?");
    EXPECT_FALSE(w.isVisible());
}

}  // namespace
}  // namespace tumbly::testing
