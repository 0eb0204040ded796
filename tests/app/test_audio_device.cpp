// The audio module as the program loads it: found beside the binary, its notifications
// brought onto the GUI thread; and a clear word when it cannot be found.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/shell/audio_device.h"
#include "tests/audio/sound_server.h"

namespace tumbly {
namespace {

const std::string kCoin = TUMBLY_SOURCE_DIR "/resources/SFX_COIN6.wav";

TEST(AudioDeviceModule, LoadsFromTheFirstFolderThatHasItAndNotifiesOnTheGuiThread) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    int notified = 0;
    bool onGuiThread = false;
    AudioDevice audio({"/nonexistent", TUMBLY_BUILD_DIR});
    audio.setTuneEnded([&] {
        ++notified;
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    audio.start();
    const int id = audio.device().open(kCoin);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(audio.device().play(id, true));
    QElapsedTimer clock;
    clock.start();
    while (notified == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(onGuiThread);
    EXPECT_GT(clock.elapsed(), 250) << "the coin sound lasts 0.37 s";
    EXPECT_TRUE(audio.device().close(id));
}

// The volume and the SoundFont reach the module: the chosen SoundFont at start, a
// change later, and a refusal that keeps the one in use.
TEST(AudioDeviceModule, StartsWithTheChosenSoundFontAndSwitchesOnRequest) {
    const std::string tim = "/usr/share/sounds/sf2/TimGM6mb.sf2", fluid = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("TUMBLY_SOUNDFONT");
    AudioDevice audio({TUMBLY_BUILD_DIR});
    audio.setStartSettings(40, tim);
    audio.setVolume(45);
    audio.start();
    EXPECT_EQ(audio.soundFontInUse(), tim);
    std::string why;
    EXPECT_FALSE(audio.useSoundFont(kCoin, why)) << "a WAV is no SoundFont";
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(audio.soundFontInUse(), tim);
    EXPECT_TRUE(audio.useSoundFont(fluid, why)) << why;
    EXPECT_EQ(audio.soundFontInUse(), fluid);
}

// What the menu asks never waits for the module or its SoundFont: nothing is known until
// both are there, then the one in use.
TEST(AudioDeviceModule, TheMenusQuestionNeverWaitsForTheModule) {
    const std::string tim = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("TUMBLY_SOUNDFONT");
    AudioDevice audio({TUMBLY_BUILD_DIR});
    audio.setStartSettings(100, tim);
    EXPECT_EQ(audio.soundFontInUseNow(), "") << "known before the module was asked to load";
    audio.start();
    QElapsedTimer clock;
    clock.start();
    while (audio.soundFontInUseNow().empty() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(audio.soundFontInUseNow(), tim);
}

TEST(AudioDeviceModule, WithoutTheModuleOpensFailAndStderrSaysWhereItLooked) {
    ::testing::internal::CaptureStderr();
    AudioDevice audio({"/nonexistent/a", "/nonexistent/b"});
    EXPECT_EQ(audio.device().open(kCoin), 0);
    QFile wav(QString::fromStdString(kCoin));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    bool ended = false;
    audio.sound().startSound({bytes.begin(), bytes.end()}, [&] { ended = true; });  // silent
    EXPECT_TRUE(ended);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no sound"), std::string::npos) << said;
    EXPECT_NE(said.find("/nonexistent/a /nonexistent/b"), std::string::npos) << said;
}

// A tune stopped and another started before the first one's end arrives: that end is
// old news and is dropped; the second one's reaches the jukebox.
TEST(AudioDeviceModule, TheEndOfAnOlderPlayIsDropped) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    int notified = 0;
    AudioDevice audio({TUMBLY_BUILD_DIR});
    audio.setTuneEnded([&] { ++notified; });
    audio.start();
    const int first = audio.device().open(kCoin);
    ASSERT_NE(first, 0);
    ASSERT_TRUE(audio.device().play(first, true));
    ASSERT_TRUE(audio.device().close(first));  // its end is posted, not yet heard
    const int second = audio.device().open(kCoin);
    ASSERT_NE(second, 0);
    ASSERT_TRUE(audio.device().play(second, true));
    QElapsedTimer clock;
    clock.start();
    while (notified == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(notified, 1);
    EXPECT_GT(clock.elapsed(), 250) << "the one heard is the second play's natural end";
    EXPECT_TRUE(audio.device().close(second));
}

// Levelling as the program wires it: each tune opened is told, and each play takes the
// gain asked for just before it starts, through the module into what is heard.
TEST(AudioDeviceModule, EachPlayIsHeardAtTheGainAskedForAsItStarts) {
    const std::string capture = QDir::tempPath().toStdString() + "/tumbly-gain-" + std::to_string(::getpid()) + ".raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    std::vector<std::string> opened;
    std::vector<double> gains = {0.0, -10.0};
    {
        int notified = 0;
        AudioDevice audio({TUMBLY_BUILD_DIR});
        audio.setTuneEnded([&] { ++notified; });
        audio.setPlayGains({[&](const std::string& path) { opened.push_back(path); },
                            [&](const std::string&) {
                                const double g = gains.front();
                                if (gains.size() > 1) gains.erase(gains.begin());
                                return g;
                            }});
        audio.start();
        const int id = audio.device().open(kCoin);
        ASSERT_NE(id, 0);
        for (int play = 1; play <= 2; ++play) {
            ASSERT_TRUE(audio.device().play(id, true));
            QElapsedTimer clock;
            clock.start();
            while (notified < play && clock.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ASSERT_EQ(notified, play);
            while (clock.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);  // a gap
        }
        audio.device().close(id);
    }
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    EXPECT_EQ(opened, std::vector<std::string>{kCoin});
    std::ifstream in(capture, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), {});
    std::remove(capture.c_str());
    std::vector<std::int16_t> s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    // The two plays, each the stretch of the capture between silences.
    std::vector<double> energy;
    std::size_t i = 0;
    while (energy.size() < 2 && i < s.size()) {
        while (i < s.size() && std::abs(s[i]) < 20) ++i;
        double sum = 0;
        std::size_t quiet = 0, from = i;
        for (; i < s.size() && quiet < 4410; ++i) {
            sum += double(s[i]) * s[i];
            quiet = std::abs(s[i]) < 20 ? quiet + 1 : 0;
        }
        if (i > from) energy.push_back(sum);
    }
    ASSERT_EQ(energy.size(), 2u);
    EXPECT_NEAR(10 * std::log10(energy[0] / energy[1]), 10.0, 0.5);
}

// The output is found missing only after the plays returned (the sound server hangs):
// the latest tune hears it as its failure, once; an older tune's failure and a preview
// stopped first are old news, dropped.
TEST(AudioDeviceModule, NoOutputFoundAfterThePlayReachesTheLatestTuneOnly) {
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pulseaudio";
    int ended = 0, tuneFailed = 0, previewFailed = 0;
    {
        audio::SoundServer server;
        ASSERT_TRUE(server.start());
        ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        AudioDevice audio({TUMBLY_BUILD_DIR});
        audio.setTuneEnded([&] { ++ended; });
        audio.setTuneFailed([&] { ++tuneFailed; });
        audio.setPreviewFailed([&] { ++previewFailed; });
        audio.start();
        const int older = audio.device().open(kCoin), latest = audio.device().open(kCoin),
                  preview = audio.device().open(kCoin);
        ASSERT_TRUE(older && latest && preview);
        // The output opened at the start closes after a second of silence mixed (the
        // null sink asks for its second period only two seconds after the first).
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        server.signal(SIGSTOP);
        ASSERT_TRUE(audio.device().play(older, true));
        ASSERT_TRUE(audio.device().play(preview, false));
        ASSERT_TRUE(audio.device().stop(preview));
        ASSERT_TRUE(audio.device().play(latest, true));
        clock.restart();
        while (tuneFailed == 0 && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        clock.restart();
        while (clock.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(tuneFailed, 1);
        EXPECT_EQ(ended, 0) << "a play that never sounded was told as ended";
        EXPECT_EQ(previewFailed, 0) << "the stopped preview's failure came through";
        EXPECT_EQ(audio.device().lastError(), "There is no sound output.");
        server.signal(SIGCONT);
        audio.close();
    }
    ::unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace tumbly
