// The jukebox and the rest of the desktop: keys on the face, names for screen readers,
// tunes from outside (arguments, drops), other players' names and playlists.
#include <QAccessible>
#include <QTest>

#include "tests/app/app_fixture.h"

namespace tumbly::testing {
namespace {

using Control = JukeboxWindow::FaceControl;

// Ticks until the changer has started the tune (or gives up).
void TickUntilPlaying(JukeboxWindow& w) {
    for (int i = 0; i < 60 && w.jukebox().state() != Jukebox::State::Playing; ++i) w.jukebox().DriveTick();
}

struct KeyRow {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
};

TEST(FaceKeys, SpaceAndReturnDropACoinOnlyWhenAClickWould) {
    for (const KeyRow& row : {KeyRow{"Space", Qt::Key_Space, {}}, KeyRow{"Return", Qt::Key_Return, {}},
                              KeyRow{"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}}) {
        SCOPED_TRACE(row.what);
        AppRig rig;
        JukeboxWindow& w = rig.open();
        QTest::keyClick(&w, row.key, row.mods);
        EXPECT_EQ(rig.sound.played.size(), 1u) << "the coin sound";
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
    w.setEditorOpener([&](JukeboxWindow&) { ++editorOpened; });
    QTest::keyClick(&w, Qt::Key_E);
    EXPECT_EQ(editorOpened, 1) << "E opens the editor while nothing plays";

    QTest::keyClick(&w, Qt::Key_Space);
    TickUntilPlaying(w);
    ASSERT_EQ(w.jukebox().state(), Jukebox::State::Playing);
    const std::string first = w.jukebox().cCurrentTune;
    QTest::keyClick(&w, Qt::Key_E);
    EXPECT_EQ(editorOpened, 1) << "not while a tune plays";

    for (Qt::Key skip : {Qt::Key_N, Qt::Key_Right}) {
        QTest::keyClick(&w, skip);
        EXPECT_EQ(w.jukebox().bSkipping, 1);
        w.jukebox().MciNotify();  // the device's notification of the stopped tune
        TickUntilPlaying(w);
        EXPECT_NE(w.jukebox().cCurrentTune, first);
    }
    QTest::keyClick(&w, Qt::Key_S);
    EXPECT_EQ(w.jukebox().bStop, 1);
    EXPECT_EQ(w.jukebox().state(), Jukebox::State::Idle);
    EXPECT_TRUE(rig.device.opened.empty());
}

TEST(FaceKeys, CtrlQAsksTheExitQuestionAndOtherKeysDoNothing) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    QString asked;
    AnswerNextBox(QMessageBox::No, &asked);
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(asked, "Are you sure you want to exit?");
    EXPECT_TRUE(w.isVisible());

    for (const KeyRow& row : {KeyRow{"Q", Qt::Key_Q, {}}, KeyRow{"Ctrl+S", Qt::Key_S, Qt::ControlModifier},
                              KeyRow{"Ctrl+Space", Qt::Key_Space, Qt::ControlModifier},
                              KeyRow{"Left", Qt::Key_Left, {}}, KeyRow{"X", Qt::Key_X, {}}}) {
        QTest::keyClick(&w, row.key, row.mods);
        EXPECT_TRUE(rig.sound.played.empty()) << row.what;
        EXPECT_EQ(w.jukebox().bStop + w.jukebox().bSkipping, 0) << row.what;
    }
    AnswerNextBox(QMessageBox::Yes);
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(w.isVisible());
}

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
    bool tookCoin = true;
    QTimer::singleShot(0, [&] {
        tookCoin = w.pressControl(Control::CoinSlot);
        AnswerNextBox(QMessageBox::No);
    });
    w.pressControl(Control::Exit);
    EXPECT_FALSE(tookCoin);
    EXPECT_TRUE(rig.sound.played.empty());
    EXPECT_TRUE(w.pressControl(Control::CoinSlot));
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
    const std::vector<Want> want = {
        {"Coin slot", QAccessible::Button, QRect(203, 152, 29, 59)},
        {"Stop", QAccessible::Button, QRect(62, 198, 30, 28)},
        {"Skip", QAccessible::Button, QRect(92, 198, 28, 28)},
        {"Exit", QAccessible::Button, QRect(231, 152, 35, 30)},
        {"Click to edit playlist", QAccessible::StaticText, QRect(70, 170, 115, 19)},
    };
    std::map<QString, QAccessibleInterface*> found;
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        found[child->text(QAccessible::Name)] = child;
    }
    for (const Want& wanted : want) {
        SCOPED_TRACE(wanted.name.toStdString());
        ASSERT_TRUE(found.count(wanted.name));
        QAccessibleInterface* child = found[wanted.name];
        EXPECT_EQ(child->role(), wanted.role);
        EXPECT_EQ(child->rect(), QRect(w.mapToGlobal(wanted.rect.topLeft()), wanted.rect.size()));
        ASSERT_NE(child->actionInterface(), nullptr);
        EXPECT_EQ(child->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    }
    found["Coin slot"]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    EXPECT_EQ(rig.sound.played.size(), 1u);
    TickUntilPlaying(w);
    emit w.ticked();
    EXPECT_EQ(found["Click to edit playlist"]->text(QAccessible::Name),
              QString::fromStdString(w.jukebox().CurrentTitle()))
        << "the title line is named by the tune it shows";
}

TEST(FaceAccess, TheSeeThroughControlsLeaveClicksAndThePictureAlone) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    EXPECT_EQ(w.childAt(70, 210), nullptr) << "Stop takes no mouse events of its own";
    EXPECT_EQ(w.childAt(120, 180), nullptr) << "nor does the title line";
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(70, 210));
    EXPECT_EQ(w.jukebox().bStop, 1);
}

}  // namespace
}  // namespace tumbly::testing
