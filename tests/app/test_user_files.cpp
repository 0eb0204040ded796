// The user's files: where they live, what start-up takes over and tidies, copies killed
// mid-way, and closing while the unowned "No tunes in playlist" box waits.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QTest>
#include <csignal>

#include "app/dialogs/copy_file.h"
#include "core/fileio.h"
#include "tests/app/app_fixture.h"

namespace tumbly::testing {
namespace {

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct EnvironmentFor {
    QByteArray name, old;
    bool had;
    EnvironmentFor(const char* n, const QString& value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {
        qputenv(n, QFile::encodeName(value));
    }
    ~EnvironmentFor() {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

TEST(UserFiles, WhatTheUserMakesLivesInTheDataFolderWhereverTheProgramIs) {
    // The test binary's folder is writable, as the build tree and a portable copy are:
    // still nothing of the user's goes there.
    QTemporaryDir home;
    EnvironmentFor data("XDG_DATA_HOME", home.path() + "/data"), config("XDG_CONFIG_HOME", home.path() + "/config");
    const Paths p = FindPaths();
    ASSERT_EQ(::access(Bytes(p.appDir).c_str(), W_OK), 0) << "the program folder of this test is writable";
    EXPECT_EQ(p.dataDir, home.path() + "/data/tumbly/");
    EXPECT_EQ(p.musicDir, home.path() + "/data/tumbly/music/");
    EXPECT_EQ(p.currentPlaylist, home.path() + "/data/tumbly/current.ply");
    EXPECT_EQ(p.settingsFile, home.path() + "/config/tumbly/marvane.ini");
    EXPECT_EQ(p.appDir, QCoreApplication::applicationDirPath() + "/");
}

TEST(UserFiles, StartUpTakesOverAnOldPlaylistOnceAndRemovesOnlyOurTemporaries) {
    AppRig rig;
    const Paths& p = rig.paths;
    const QString config = QFileInfo(p.settingsFile).path() + "/";
    // An earlier version's current.ply in the program folder, and files a user named.
    Write(p.appDir + "current.ply", "old list");
    const QStringList users = {
        p.appDir + "current.ply.backup",  p.appDir + "music/Mine.mid",   p.dataDir + "current.ply.backup",
        p.dataDir + "current.ply.a1B2c3", config + "marvane.ini.backup", config + "marvane.ini.old123",
        p.musicDir + "Copied.mid",        p.musicDir + ".hidden.mid",    p.musicDir + ".tumbly-copy-4242-0"};
    for (const QString& f : users) Write(f, "user's");
    // What killed saves and copies left.
    const QStringList ours = {p.dataDir + ".current.ply.tumbly-a1B2c3.tmp", config + ".marvane.ini.tumbly-Zz09xy.tmp",
                              p.musicDir + ".Copied.mid.tumbly-abcdef.tmp"};
    for (const QString& f : ours) Write(f, "ours");

    PrepareUserFolders(p);
    EXPECT_EQ(ReadAll(p.currentPlaylist), "old list");
    EXPECT_FALSE(QFile::exists(p.appDir + "current.ply")) << "moved, not copied";
    for (const QString& f : users) EXPECT_EQ(ReadAll(f), "user's") << f.toStdString();
    for (const QString& f : ours) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();

    // Once: a current.ply in the data folder is never replaced by one in the program folder.
    Write(p.appDir + "current.ply", "another old list");
    PrepareUserFolders(p);
    EXPECT_EQ(ReadAll(p.currentPlaylist), "old list");
    EXPECT_EQ(ReadAll(p.appDir + "current.ply"), "another old list");
}

TEST(UserFiles, ACopyKilledMidWayLeavesATemporaryOfOursThatTheNextStartRemoves) {
    AppRig rig;
    rig.open();
    const QString source = rig.dir.path() + "/big.mid", dest = rig.paths.musicDir + "big.mid";
    Write(source, QByteArray(1 << 20, 'x'));
    QDir().mkpath(rig.paths.musicDir);
    // A file size limit with its signal left to kill stops the copy in the middle.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit small {
            65536, 65536
        };
        ::setrlimit(RLIMIT_FSIZE, &small);
        CopyDataFile(Bytes(source), Bytes(dest));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    const QStringList left = Entries(rig.paths.musicDir);
    ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
    EXPECT_TRUE(left[0].startsWith(".big.mid.tumbly-") && left[0].endsWith(".tmp")) << left[0].toStdString();

    PrepareUserFolders(rig.paths);
    EXPECT_EQ(Entries(rig.paths.musicDir), QStringList());

    // A FIFO is not copied, and the copy does not wait for a writer.
    ASSERT_EQ(::mkfifo(Bytes(rig.dir.path() + "/fifo.mid").c_str(), 0644), 0);
    EXPECT_EQ(CopyDataFile(Bytes(rig.dir.path() + "/fifo.mid"), Bytes(dest)), CopyResult::Failed);
    EXPECT_EQ(Entries(rig.paths.musicDir), QStringList());
}

// Closing the jukebox (Exit then Yes, the window manager, SIGTERM) while the unowned
// "No tunes in playlist" box waits ends that box and its loop, so the program can end.
TEST(UserFiles, ClosingWhileNoTunesIsShownClosesTheBoxToo) {
    AppRig rig;
    JukeboxWindow& w = rig.open();
    PlaylistStore& store = w.jukebox().playlist();
    store.replaceWith({});
    bool seen = false, stuck = false;
    std::function<void()> closeWhenShown = [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                seen = box->text() == "No tunes in playlist";
                w.close();
                return;
            }
        }
        QTimer::singleShot(10, closeWhenShown);
    };
    QTimer::singleShot(0, closeWhenShown);
    // Were the box left behind, this answers it so that the test ends and says so.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                stuck = true;
                box->button(QMessageBox::Ok)->click();
            }
    });
    guard.start(3000);
    w.coinClick();
    RunUntil([&] { return !w.isVisible() || stuck; });
    EXPECT_TRUE(seen);
    EXPECT_FALSE(stuck) << "the box outlived the jukebox";
    EXPECT_FALSE(w.isVisible());
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible()) << top->metaObject()->className();
}

}  // namespace
}  // namespace tumbly::testing
