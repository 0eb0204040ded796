// Tumbly the Jukebox: start-up, the single copy, and the wiring of core, audio and Qt.
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLockFile>
#include <QMessageBox>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>

#include "app/desktop/face_access.h"
#include "app/desktop/mpris.h"
#include "app/desktop/outside_files.h"
#include "app/dialogs/playlist_editor.h"
#include "app/shell/audio_device.h"
#include "app/shell/face_menu.h"
#include "app/shell/jukebox_window.h"
#include "app/shell/qt_images.h"
#include "app/shell/tune_levels.h"
#include "core/settings.h"

namespace {

int gSignalFds[2] = {-1, -1};

void OnTerminate(int) {
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(gSignalFds[0], &b, 1);
}

// SIGTERM, SIGINT and SIGHUP close the window like the window manager does, so a
// log-out still writes the settings.
void CloseOnSignals(QWidget& window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalFds) != 0) return;
    auto* notifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char b;
        [[maybe_unused]] ssize_t n = ::read(gSignalFds[1], &b, 1);
        window.close();
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

// Runs a job once, a moment after the window's first paint, or when run() is called
// first. The paint event is not yet the frame on screen: the X server and the window
// manager still have to show it, and on a small machine a job started at once (the
// audio module links some forty libraries) holds that up by several milliseconds.
class RunOnce : public QObject {
public:
    RunOnce(QWidget& window, std::function<void()> job) : QObject(&window), job_(std::move(job)) {
        window.installEventFilter(this);
    }
    void run() {
        if (!job_) return;
        auto job = std::move(job_);
        job_ = nullptr;
        job();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && job_ && !scheduled_) {
            scheduled_ = true;
            QTimer::singleShot(kAfterFirstPaintMs, this, [this] { run(); });
        }
        return QObject::eventFilter(watched, e);
    }

private:
    static constexpr int kAfterFirstPaintMs = 250;
    std::function<void()> job_;
    bool scheduled_ = false;
};

bool HandleCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "Usage: tumbly [OPTION]... [FILE|FOLDER|PLAYLIST]...\n"
                "Tumbly the Jukebox: drop a coin in the slot and the jukebox plays its playlist.\n"
                "Tunes given (.mid, .midi, .kar, .rmi, .wav; folders are searched; the tunes of\n"
                ".m3u, .m3u8, .pls and .xspf playlists) join the playlist and, when nothing\n"
                "plays, the first of them starts. A running jukebox takes them from a second copy.\n\n"
                "Options (passed to the running jukebox, which is started when none runs):\n"
                "  --coin             drop a coin\n"
                "  --stop             stop\n"
                "  --skip             skip to the next tune\n"
                "  -h, --help         show this help\n"
                "  --version          show the version\n\n"
                "Keys on the jukebox:\n"
                "  Space, Return      drop a coin\n"
                "  S                  stop\n"
                "  N, Right           skip to the next tune\n"
                "  E                  edit the playlist (while nothing plays)\n"
                "  +, -               louder, softer (also the mouse wheel)\n"
                "  Ctrl+1, 2, 3       zoom the jukebox to one, two or three times its size\n"
                "  Ctrl+Q             exit\n\n"
                "Files:\n"
                "  ~/.config/tumbly/marvane.ini        settings\n"
                "  ~/.local/share/tumbly/current.ply   the playlist\n"
                "  ~/.local/share/tumbly/music/        tunes copied by Add Tunes\n"
                "  ~/.cache/tumbly/labels/             record labels for the media controls\n"
                "  (under $XDG_CONFIG_HOME, $XDG_DATA_HOME and $XDG_CACHE_HOME when they are set)\n\n"
                "Environment:\n"
                "  TUMBLY_SOUNDFONT   SoundFont for MIDI tunes, before the one chosen in the menu\n"
                "                     (default: Debian's default-GM)\n"
                "  SDL_AUDIODRIVER    audio output driver (e.g. pulseaudio, alsa, dummy, disk)\n");
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tumbly %s\n", TUMBLY_VERSION);
            return true;
        }
    }
    return false;
}

// A second copy given files or launcher actions hands them to the running one and goes
// quietly.
bool HandOverToRunningCopy(const tumbly::Paths& paths, const tumbly::HandOver& handOver) {
    return (!handOver.paths.empty() || !handOver.actions.empty()) &&
           tumbly::HandOverToRunningCopy(paths.runtimeDir, handOver);
}

// The hand-over socket at once, so a second copy started right after finds it; the
// media player interface, the files and the launcher actions given once the window has shown (joining the
// bus takes a few milliseconds the first frame need not wait for, and a coin needs a
// face to fall into).
void StartDesktopServices(tumbly::JukeboxWindow& window, const tumbly::Paths& paths, tumbly::HandOver started) {
    if (!paths.runtimeDir.isEmpty()) tumbly::HandOverServer::Listen(window, paths.runtimeDir);
    new RunOnce(window, [&window, started = std::move(started)] {
        tumbly::Mpris::Start(window, [&window](const QList<QByteArray>& uris) {
            std::vector<std::string> given;
            for (const QByteArray& u : uris) given.push_back(u.toStdString());
            tumbly::TakeTunes(window, given);
        });
        if (!started.paths.empty()) tumbly::TakeTunes(window, started.paths);
        tumbly::PressForLauncher(window, started.actions);
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (HandleCommandLine(argc, argv)) return 0;
    // Our helper threads share one heap instead of each keeping its own: a megabyte
    // less, and none of them allocates while the music plays.
    ::mallopt(M_ARENA_MAX, 2);
    // The module lies beside the binary in the build tree and a portable copy, under
    // lib/ once installed.
    std::error_code noPath;
    const std::string binDir = std::filesystem::read_symlink("/proc/self/exe", noPath).parent_path().string();
    tumbly::AudioDevice audio({binDir, binDir + "/" TUMBLY_AUDIO_MODULE_DIR});
    // Nothing here draws with OpenGL; without this Qt's X11 platform loads GLX and its
    // libraries (about a megabyte) at start-up anyway.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
    // Our paints are a few small rectangles ten times a second. Through shared memory
    // each one also wakes Qt's X event thread to hear that the server is done with it;
    // sent on the connection they need no answer.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    // How the desktop's mixer shows our stream (the sound servers' own variables, as
    // audio/output_device.cpp sets them), set while no other thread reads the
    // environment: the module's own setenv comes later, when a thread reading it at that
    // moment (fonts, the loudness meter) could find it half rewritten and crash.
    if (!qEnvironmentVariableIsSet("PULSE_PROP"))
        qputenv("PULSE_PROP", "application.icon_name='tumbly' media.role='music'");
    if (!qEnvironmentVariableIsSet("PIPEWIRE_PROPS"))
        qputenv("PIPEWIRE_PROPS", "{ application.icon-name = tumbly media.role = Music }");
    QApplication app(argc, argv);
    // After Qt took its options.
    tumbly::HandOver given{tumbly::FileArguments(argc, argv), tumbly::LauncherActions(argc, argv)};
    tumbly::StartPicturePrefetch();
    QApplication::setApplicationName("tumbly");
    QGuiApplication::setDesktopFileName("io.github.tumbly.Jukebox");  // docks show our icon
    QApplication::setQuitOnLastWindowClosed(true);

    const tumbly::Paths paths = tumbly::FindPaths();
    // A lock left by a crashed copy names a dead process and is taken over. Without a
    // private runtime folder there is no lock another user could not fake: run alone.
    if (paths.runtimeDir.isEmpty())
        std::fprintf(stderr, "tumbly: %s; running without the single-copy check and the hand-over of files\n",
                     qPrintable(paths.runtimeProblem));
    QLockFile lock(paths.runtimeDir.isEmpty() ? QString() : paths.runtimeDir + "/tumbly.lock");
    lock.setStaleLockTime(0);
    if (!paths.runtimeDir.isEmpty() && !lock.tryLock(0) && lock.error() == QLockFile::LockFailedError) {
        if (HandOverToRunningCopy(paths, given)) return 0;
        QMessageBox box(QMessageBox::Critical, tumbly::kCaption, "Tumbly the Jukebox is already running",
                        QMessageBox::Ok);
        box.show();
        return app.exec() * 0;  // the program's one loop; it ends with the box
    }

    // Only this copy runs now: a temporary of ours is a save or copy that was killed.
    tumbly::PrepareUserFolders(paths);
    tumbly::IniFile settings(QFile::encodeName(paths.settingsFile).toStdString());
    settings.reload();

    audio.setStartSettings(std::clamp(settings.getInt(tumbly::kSettingsSection, tumbly::kVolumeKey, 100), 0, 100),
                           settings.getString(tumbly::kSettingsSection, tumbly::kSoundFontKey, "", 4096));

    tumbly::StdRandom random;
    tumbly::JukeboxWindow main(paths, settings, audio.device(), audio.sound(), random);
    // The news of the latest tune and preview, posted to this thread, goes straight to
    // the jukebox.
    audio.setTuneEnded([&main] { main.tuneEnded(); });
    audio.setTuneFailed([&main] { main.tuneFailed(); });
    audio.setPreviewFailed([&main] { main.previewFailed(); });
    main.setSoundControls(&audio);
    tumbly::TuneLevels levels(
        QFile::encodeName(paths.cacheDir + "loudness").toStdString(),
        {[&audio](const std::string& path, const std::atomic<bool>& cancel, tumbly::audio::TuneLoudness& out,
                  std::string& font, std::string& why) { return audio.measureLoudness(path, cancel, out, font, why); },
         [&audio] { return audio.soundFontInUse(); }, [&audio] { audio.restMeter(); }});
    // The tune about to play is measured first when it is new; the rest of the playlist
    // is measured ahead, so that a tune usually has its figure when it starts.
    audio.setPlayGains({[&levels, &main](const std::string& path) {
                            levels.opening(path);
                            levels.measureAhead(main.playlist().rotation());
                        },
                        [&levels](const std::string& path) { return levels.gainDbFor(path); }});
    main.setTuneLevels(&levels);
    tumbly::AddAccessibleControls(main, main.coinSlotWidget());
    main.setEditorOpener(tumbly::OpenPlaylistEditor);
    CloseOnSignals(main);
    // Loading the audio libraries and writing the settings file both take a while; the
    // window is not kept waiting for either. A coin dropped before then loads the audio
    // at once.
    std::future<void> fontsRead;
    auto* afterFirstPaint = new RunOnce(main, [&settings, &paths, &audio, &fontsRead, &levels, &main] {
        audio.start();
        levels.measureAhead(main.playlist().rotation());
        levels.start();
        settings.setString(tumbly::kSettingsSection, "Path", QFile::encodeName(paths.appDir).toStdString());
        // The window drew its title without Qt's fonts. The dialogs and titles in other
        // scripts need them, and their first use reads the whole font configuration:
        // done here, off the GUI thread, rather than on the first click.
        fontsRead = std::async(std::launch::async, [] { QFontMetrics(tumbly::JukeboxWindow::TitleFont()).height(); });
    });
    StartDesktopServices(main, paths, std::move(given));
    main.show();
    const int rc = app.exec();
    levels.stop();           // its thread measures through the output
    audio.close();           // before Qt goes: the output's notifications use its event loop
    afterFirstPaint->run();  // closed before it was ever painted
    return rc;
}
