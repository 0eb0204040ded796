// The face's right-click menu and the volume.
#include "app/shell/face_menu.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMenu>
#include <QMessageBox>
#include <QShortcut>
#include <QStandardPaths>
#include <QWheelEvent>
#include <QtConcurrent>
#include <algorithm>
#include <map>

#include "app/shell/jukebox_window.h"
#include "app/shell/tune_levels.h"

namespace tumbly {

// The order counts: when two folders reach the same file on equal terms, InstalledSoundFonts keeps
// the entry it met first, so the system's folders go before the user's.
QStringList SoundFontFolders() {
    QStringList folders{"/usr/share/sounds/sf2", "/usr/share/sounds/sf3"};
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!user.isEmpty()) folders << user + "/sounds/sf2" << user + "/sounds/sf3";
    return folders;
}

std::vector<InstalledSoundFont> InstalledSoundFonts(const QStringList& folders) {
    // By the file they reach; a real file's own name wins over a link's.
    std::map<QString, InstalledSoundFont> byTarget;
    // Whether the entry now held for a target is a link, and so may still be replaced by the real
    // file.
    std::map<QString, bool> fromLink;
    for (const QString& folder : folders) {
        const QFileInfoList entries =
            QDir(folder).entryInfoList({"*.sf2", "*.sf3", "*.SF2", "*.SF3"}, QDir::Files, QDir::Name);
        for (const QFileInfo& entry : entries) {
            // The canonical path has its links resolved, so one file reached under several names
            // gives one key.
            const QString target = entry.canonicalFilePath();
            if (target.isEmpty()) continue;  // a link to nothing
            auto it = byTarget.find(target);
            // If a.sf2 is a link to b.sf2, the link is listed first and taken; b.sf2 then replaces
            // it, being the real file. A second link, or the same real file met again, is skipped.
            if (it != byTarget.end() && !(fromLink[target] && !entry.isSymLink())) continue;
            byTarget[target] = {entry.completeBaseName(), entry.absoluteFilePath()};
            fromLink[target] = entry.isSymLink();
        }
    }
    std::vector<InstalledSoundFont> list;
    list.reserve(byTarget.size());
    for (auto& [target, font] : byTarget) list.push_back(font);
    // The map is in order of target path, which the user never sees, so the list is sorted again
    // by the name shown.
    std::sort(list.begin(), list.end(), [](const InstalledSoundFont& a, const InstalledSoundFont& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    return list;
}

// ---- The volume

void JukeboxWindow::setUpVolumeControls() {
    // Set directly and not through setVolume, which would start the display timer and emit
    // volumeChanged. setSoundControls passes the value on once there are controls.
    volume_ = std::clamp(settings_.getInt(kSettingsSection, kVolumeKey, 100), 0, 100);
    // Each start() in setVolume restarts the countdown, so a run of quick steps ends in a single
    // timeout, kVolumeShownMs after the last of them.
    volumeShown_.setSingleShot(true);
    volumeShown_.setInterval(kVolumeShownMs);
    connect(&volumeShown_, &QTimer::timeout, this, [this] {
        jukebox_->face().invalidate(kTitleRect);  // back to the tune's name
        // Written once the wheel has stopped, not for every step of it.
        saveVolume();
    });
    // + with or without Shift (it shares its key with = on many layouts), and the keypad's.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] { setVolume(volume_ + kVolumeStep); });
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] { setVolume(volume_ - kVolumeStep); });
}

// Keys and wheel both come through here with an unchecked sum, and the clamp holds it in range. A
// step up at 100 restarts the display but neither calls the controls nor emits volumeChanged.
void JukeboxWindow::setVolume(int percent) {
    percent = std::clamp(percent, 0, 100);
    // Shown even when it did not move, so that the user sees the end of the range.
    volumeShown_.start();
    jukebox_->face().invalidate(kTitleRect);
    if (percent == volume_) return;
    volume_ = percent;
    if (soundControls_) soundControls_->setVolume(volume_);
    emit volumeChanged(volume_);
}

void JukeboxWindow::saveVolume() {
    // Against the file as it is now, read as at start-up: it may have been removed or
    // rewritten since our last save.
    settings_.reload();
    // Clamped and defaulted as in setUpVolumeControls, so the file is compared by what it would
    // mean at start-up: a stored 150 counts as 100, and a missing key with the volume at 100
    // writes nothing.
    if (std::clamp(settings_.getInt(kSettingsSection, kVolumeKey, 100), 0, 100) == volume_) return;
    settings_.setInt(kSettingsSection, kVolumeKey, volume_);
}

void JukeboxWindow::setSoundControls(SoundControls* controls) {
    soundControls_ = controls;
    // The volume may have been read or changed before the controls existed, so they get the
    // current one at once.
    if (soundControls_) soundControls_->setVolume(volume_);
}

void JukeboxWindow::setTuneLevels(TuneLevels* levels) {
    levels_ = levels;
    if (levels_) levels_->setOn(ReadSettings(settings_).levelLoudness);
}

void JukeboxWindow::wheelEvent(QWheelEvent* e) {
    // Whole notches; a touchpad's small steps add up until they make one.
    wheelPending_ += e->angleDelta().y();
    // The division drops the fraction towards zero in both directions, and the rest stays pending.
    // With 120 to a notch, 300 gives two notches and leaves 60, while -100 gives none and waits
    // for more.
    const int notches = wheelPending_ / QWheelEvent::DefaultDeltasPerStep;
    wheelPending_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0) setVolume(volume_ + notches * kVolumeStep);
    e->accept();
}

// ---- The menu

void JukeboxWindow::contextMenuEvent(QContextMenuEvent* e) {
    showFaceMenu(e->pos());
    e->accept();
}

void JukeboxWindow::showFaceMenu(QPoint pos) {
    // The dialogs' font, grown with the zoom like them.
    auto* menuOwner = new QMenu(this);
    QMenu& menu = *menuOwner;
    // popup returns while the menu is still open, so the menu lives on the heap and deletes itself
    // when closed. A local one would be gone as soon as this function ended.
    menu.setAttribute(Qt::WA_DeleteOnClose);
    menu.setFont(dialogFont());
    QMenu* fonts = menu.addMenu("SoundFont");
    fonts->setFont(dialogFont());
    // Asks soundFontInUseNow, because soundFontInUse may wait for the audio module and would hold
    // up the menu. While the module is loading the answer is empty and no font is ticked.
    const QString inUse =
        soundControls_ ? QFileInfo(QFile::decodeName(soundControls_->soundFontInUseNow().c_str())).canonicalFilePath()
                       : QString();
    auto* group = new QActionGroup(fonts);
    for (const InstalledSoundFont& font : InstalledSoundFonts(SoundFontFolders())) {
        QAction* a = fonts->addAction(font.name);
        a->setCheckable(true);
        // Both sides are canonical paths, so the tick is found even when the font was opened
        // through a link.
        a->setChecked(!inUse.isEmpty() && QFileInfo(font.path).canonicalFilePath() == inUse);
        a->setActionGroup(group);
        // The path is captured by value, since the list it comes from is a temporary that ends
        // with the loop.
        connect(a, &QAction::triggered, this, [this, path = font.path] { chooseSoundFont(path); });
    }
    if (!fonts->isEmpty()) fonts->addSeparator();
    connect(fonts->addAction("Other…"), &QAction::triggered, this, [this] {
        // The picker belongs to the window and not to the menu, which deletes itself on closing
        // while the picker is still open.
        auto* picker = new QFileDialog(this, "SoundFont", QString(), "SoundFonts (*.sf2 *.sf3)");
        picker->setAttribute(Qt::WA_DeleteOnClose);
        picker->setFileMode(QFileDialog::ExistingFile);
        connect(picker, &QFileDialog::fileSelected, this, [this](const QString& path) {
            if (!path.isEmpty()) chooseSoundFont(path);
        });
        picker->open();
    });
    fonts->setEnabled(soundControls_ != nullptr);

    menu.addSeparator();
    auto* zooms = new QActionGroup(menuOwner);
    const int fits = largestZoomThatFits();
    for (int zoom = 1; zoom <= kMaxZoom; ++zoom) {
        // The current zoom is listed even when it no longer fits, so that one entry carries the
        // tick: with room for 2x and the window at 3x, the menu offers 1x, 2x and 3x.
        if (zoom > fits && zoom != zoom_) continue;  // a window taller than the screen
        QAction* a = menu.addAction(QString("%1x").arg(zoom));
        a->setCheckable(true);
        a->setActionGroup(zooms);
        a->setChecked(zoom == zoom_);
        connect(a, &QAction::triggered, this, [this, zoom] { setZoom(zoom); });
    }
    menu.addSeparator();
    // Karaoke files show their words unless told not to; other tunes only when asked.
    QMenu* sing = menu.addMenu("Sing along");
    sing->setFont(dialogFont());
    // which points to the SingAlong flag the entry switches, so one lambda serves both kinds. The
    // tick is set before toggled is connected; the other way round, opening the menu could write
    // settings.
    auto addSingAlong = [&](const QString& kind, bool SingAlong::*which) {
        QAction* a = sing->addAction(kind);
        a->setCheckable(true);
        a->setChecked(jukebox_->singAlong().*which);
        connect(a, &QAction::toggled, this, [this, which](bool on) {
            // Read afresh when toggled, so that only this flag changes and the other keeps its
            // present value.
            SingAlong now = jukebox_->singAlong();
            now.*which = on;
            jukebox_->setSingAlong(now);
            WriteSingAlong(settings_, now);
        });
    };
    addSingAlong("Karaoke files (.kar)", &SingAlong::karaoke);
    addSingAlong("Other MIDI files", &SingAlong::otherMidi);
    if (levels_) {
        // From the next tune on: a tune that sounds keeps its level.
        QAction* a = menu.addAction("Every tune at one loudness");
        a->setCheckable(true);
        a->setChecked(levels_->on());
        connect(a, &QAction::toggled, this, [this](bool on) {
            levels_->setOn(on);
            settings_.setInt(kSettingsSection, kLevelLoudnessKey, on ? 1 : 0);
        });
    }
    menu.addSeparator();
    connect(menu.addAction("About"), &QAction::triggered, this, [this] {
        auto* box = new QMessageBox(QMessageBox::Information, kCaption,
                                    QString("Tumbly the Jukebox %1\n\nDrop a coin in the slot and the jukebox plays "
                                            "its playlist.")
                                        .arg(TUMBLY_VERSION),
                                    QMessageBox::Ok, this);
        box->setIconPixmap(windowIcon().pixmap(64));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    // pos is relative to the window, but popup takes screen coordinates.
    menu.popup(mapToGlobal(pos));
}

namespace {

// Carries the outcome from the worker thread to the GUI thread; inUse is filled in only when the
// try failed.
struct FontTried {
    bool ok = false;
    std::string why;
    std::string inUse;  // after the try
};

}  // namespace

// Runs one load at a time. A choice made meanwhile overwrites the one waiting: picking A, then B
// and C while A loads, goes on to C and never tries B.
void JukeboxWindow::chooseSoundFont(const QString& path) {
    if (!soundControls_) return;
    if (fontLoading_) {
        nextFont_ = path;
        return;
    }
    fontLoading_ = true;
    // Reading a SoundFont takes seconds; the jukebox goes on meanwhile.
    setCursor(Qt::BusyCursor);
    // The path in the file system's own encoding, as the controls and the settings take it; the
    // QString is kept for messages.
    const std::string file = QFile::encodeName(path).toStdString();
    auto* watcher = new QFutureWatcher<FontTried>(this);
    connect(watcher, &QFutureWatcher<FontTried>::finished, this, [this, watcher, path, file] {
        const FontTried tried = watcher->result();
        watcher->deleteLater();
        fontLoading_ = false;
        unsetCursor();
        if (tried.ok) {
            // Saved only after the font has loaded, so a file that fails leaves the earlier
            // setting in place.
            settings_.setString(kSettingsSection, kSoundFontKey, file);
            if (levels_) levels_->soundFontChanged(file);
        } else {
            const QString inUse = QFileInfo(QFile::decodeName(tried.inUse.c_str())).completeBaseName();
            QString text = QString("%1 cannot be used as the SoundFont. %2")
                               .arg(QFileInfo(path).fileName(), QString::fromUtf8(tried.why.c_str()));
            if (!inUse.isEmpty()) text += QString("\n\nThe jukebox keeps playing with %1.").arg(inUse);
            messageBox(text.toStdString(), MessageIcon::Exclamation, true, {});
        }
        emit soundFontChosen(tried.ok);
        // The waiting path is emptied before the call, and fontLoading_ is already false, so the
        // call starts a new load instead of queueing the path again.
        if (!nextFont_.isEmpty()) chooseSoundFont(std::exchange(nextFont_, QString()));
    });
    // The finished handler is connected before the future is set, so even a very quick load is
    // reported. The worker gets copies of the pointer and the path and touches no member of the
    // window; the controls must therefore outlive the load.
    watcher->setFuture(QtConcurrent::run([controls = soundControls_, file] {
        FontTried tried;
        tried.ok = controls->useSoundFont(file, tried.why);
        // Asked on the worker thread too, because this query may wait for the audio module.
        if (!tried.ok) tried.inUse = controls->soundFontInUse();
        return tried;
    }));
}

}  // namespace tumbly
