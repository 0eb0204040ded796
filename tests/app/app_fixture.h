// A real jukebox window over temporary folders, with a fake music device and coin player.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "app/shell/jukebox_window.h"
#include "core/fakes.h"

namespace tumbly::testing {

struct AppRig {
    QTemporaryDir dir;
    Paths paths;
    std::unique_ptr<IniFile> ini;
    FakeDevice device;
    FakeSound sound;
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
