// A real jukebox window over temporary folders, with a fake music device and coin player.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "app/desktop/face_access.h"
#include "app/dialogs/playlist_editor.h"
#include "app/shell/jukebox_window.h"
#include "core/fakes.h"

namespace tumbly::testing {

// The coin sounds' output: records each sound and ends it at once (the window hears of
// it through its event loop). hold keeps every sound going for ever, as a lost output
// that never calls back would.
class FakeSoundStarter : public SoundStarter {
public:
    std::vector<std::size_t> played;  // sizes of the WAV images started
    bool hold = false;
    void startSound(const std::vector<std::uint8_t>& wav, std::function<void()> ended) override {
        played.push_back(wav.size());
        if (!hold) ended();
    }
};

struct AppRig {
    QTemporaryDir dir;
    Paths paths;
    std::unique_ptr<IniFile> ini;
    FakeDevice device;
    FakeSoundStarter sound;
    StdRandom random;
    std::unique_ptr<JukeboxWindow> window;

    AppRig() {
        paths.appDir = dir.path() + "/prog/";
        QDir().mkpath(paths.appDir + "music");
        paths.dataDir = dir.path() + "/data/tumbly/";
        paths.musicDir = paths.dataDir + "music/";
        QDir().mkpath(paths.musicDir);
        paths.settingsFile = dir.path() + "/config/tumbly/marvane.ini";
        paths.currentPlaylist = paths.dataDir + "current.ply";
        paths.runtimeDir = dir.path();
        ini = std::make_unique<IniFile>(QFile::encodeName(paths.settingsFile).toStdString());
    }
    JukeboxWindow& open() {
        window = std::make_unique<JukeboxWindow>(paths, *ini, device, sound, random);
        AddAccessibleControls(*window, window->coinSlotWidget());  // as the program wires it
        window->show();
        QApplication::processEvents();
        return *window;
    }
};

// Answers the next modal box (message box or question) with the given button, from
// inside its own event loop.
inline void AnswerNextBox(QMessageBox::StandardButton button, QString* seenText = nullptr) {
    QTimer::singleShot(0, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                if (seenText) *seenText = box->text();
                box->button(button)->click();
                return;
            }
        }
        AnswerNextBox(button, seenText);  // not shown yet: try again on the next turn
    });
}

// Runs the event loop (as the program's own would) until done() or five seconds pass.
inline bool RunUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A playlist picker that chooses at once what choose returns (empty: cancelled).
inline PlaylistEditor::Picker PickAtOnce(const std::function<QString(QWidget*, const QString&)>& choose) {
    return [choose](QWidget* parent, const QString& folder, const PlaylistEditor::Chosen& chosen) {
        const QString path = choose(parent, folder);
        if (!path.isEmpty()) chosen(path);
    };
}

// What a real picker chose once it has been answered.
inline QString ChosenBy(void (*picker)(QWidget*, const QString&, PlaylistEditor::Chosen), QWidget* parent,
                        const QString& folder) {
    QString chosen;
    bool answered = false;
    picker(parent, folder, [&](const QString& path) {
        chosen = path;
        answered = true;
    });
    RunUntil([&] { return answered; });
    return chosen;
}

// Runs the event loop until no message box waits for its answer.
inline bool BoxesAnswered() {
    return RunUntil([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return false;
        return true;
    });
}

// The coin has fallen and its sound has ended.
inline bool CoinDone(JukeboxWindow& w) {
    return RunUntil([&] { return !w.jukebox().coinBusy(); });
}

// A press at the first point, the pointer moved with the button held through the
// others, and the release at the last.
inline void PressDragRelease(QWidget* target, const std::vector<QPoint>& points) {
    QTest::mousePress(target, Qt::LeftButton, {}, points.front());
    for (const QPoint& p : points) {
        QMouseEvent move(QEvent::MouseMove, p, target->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
    }
    QTest::mouseRelease(target, Qt::LeftButton, {}, points.back());
    QApplication::processEvents();
}

}  // namespace tumbly::testing
