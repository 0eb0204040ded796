// A real jukebox window over temporary folders, with a fake music device and coin player.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/jukebox_window.h"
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

}  // namespace tumbly::testing
