// Each tune measured once: figures kept in the cache by path, size and time, a changed
// file measured again, MIDI figures only for the SoundFont they were made with, and a
// play at its own level while the switch is off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <map>
#include <mutex>

#include "app/shell/tune_levels.h"
#include "tests/app/app_fixture.h"

namespace tumbly::testing {
namespace {

// Each tune's figure as a meter would give it, and how often each was measured, from
// which thread.
struct FakeMeter {
    // Guards the three fields below: the meter's callbacks run off the GUI thread while the test
    // reads the counts and changes the font.
    std::mutex mutex;
    std::map<std::string, int> measured;
    std::string font = "/fonts/a.sf2";
    // Sticky: one measurement on the GUI thread leaves it true for good.
    bool onGuiThread = false;
    // The callbacks capture this, so a FakeMeter has to outlive the TuneLevels given its meter.
    // The tests declare it first, so it is destroyed last.
    TuneLevels::Meter meter() {
        return {[this](const std::string& path, const std::atomic<bool>&, audio::TuneLoudness& out, std::string& used,
                       std::string&) {
                    std::lock_guard lock(mutex);
                    ++measured[path];
                    onGuiThread = onGuiThread || QThread::currentThread() == QCoreApplication::instance()->thread();
                    // The gain is the target less the measured loudness, so target + 10 has to
                    // come out as -10 dB.
                    out = {audio::kTargetLufs + 10, 0.5};  // 10 dB too loud
                    // Only a .mid reports a font; an empty name marks a figure that depends on
                    // none.
                    used = path.ends_with(".mid") ? font : std::string();
                    return true;
                },
                [this] {
                    std::lock_guard lock(mutex);
                    return font;
                },
                [] {}};
    }
    int count(const std::string& path) {
        std::lock_guard lock(mutex);
        // A path never measured gets a zero entry here, so the count is 0 and not an error.
        return measured[path];
    }
};

// A failed ASSERT leaves only this helper, not the calling test. Opening for writing alone
// truncates, so a second call replaces the contents; the bytes are on disk once f closes at the
// end.
void Write(const std::string& path, const QByteArray& bytes) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(TuneLevels, AFigureIsKeptByPathSizeAndTimeAndAChangedFileIsMeasuredAgain) {
    QTemporaryDir dir;
    // Nothing here makes cache/tumbly, so the second half passes only if TuneLevels creates the
    // folders itself.
    const std::string cache = QFile::encodeName(dir.path() + "/cache/tumbly/loudness").toStdString();
    const std::string tune = QFile::encodeName(dir.path() + "/a tune é.wav").toStdString();
    Write(tune, QByteArray(1000, 'x'));
    FakeMeter fake;
    {
        // The scope ends this object before the next one starts on the same cache file, so the
        // figure has to be written by then.
        TuneLevels levels(cache, fake.meter());
        EXPECT_EQ(levels.gainDbFor(tune), 0.0) << "not measured yet: played as it is";
        levels.start();
        levels.measureAhead({tune});
        ASSERT_TRUE(RunUntil([&] { return levels.known(tune).has_value(); }));
        EXPECT_FALSE(fake.onGuiThread);
        EXPECT_DOUBLE_EQ(levels.gainDbFor(tune), -10.0);
        levels.setOn(false);
        EXPECT_EQ(levels.gainDbFor(tune), 0.0) << "switched off";
    }
    EXPECT_EQ(fake.count(tune), 1);

    TuneLevels again(cache, fake.meter());
    again.start();
    ASSERT_TRUE(RunUntil([&] { return again.known(tune).has_value(); })) << "read from the cache";
    EXPECT_EQ(fake.count(tune), 1) << "not measured twice";

    // One byte more changes the key even if both writes got the same time stamp.
    Write(tune, QByteArray(1001, 'x'));  // another size
    EXPECT_FALSE(again.known(tune));
    EXPECT_EQ(again.gainDbFor(tune), 0.0);
    again.opening(tune);
    ASSERT_TRUE(RunUntil([&] { return again.known(tune).has_value(); }));
    EXPECT_EQ(fake.count(tune), 2);

    struct stat st {};
    ASSERT_EQ(::stat(tune.c_str(), &st), 0);
    // Access time and nanoseconds stay as they were; only the modification time moves, by 10 s, so
    // the size of 1001 cannot be what gives the change away.
    const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 10, st.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, tune.c_str(), times, 0), 0);  // the same size, a new time
    EXPECT_FALSE(again.known(tune));
    again.opening(tune);
    ASSERT_TRUE(RunUntil([&] { return again.known(tune).has_value(); }));
    EXPECT_EQ(fake.count(tune), 3);
}

TEST(TuneLevels, AMidiFigureServesOnlyTheSoundFontItWasMadeWith) {
    QTemporaryDir dir;
    const std::string tune = QFile::encodeName(dir.path() + "/song.mid").toStdString();
    Write(tune, "MThd");
    FakeMeter fake;
    TuneLevels levels(QFile::encodeName(dir.path() + "/loudness").toStdString(), fake.meter());
    levels.start();
    levels.measureAhead({tune});
    ASSERT_TRUE(RunUntil([&] { return levels.known(tune).has_value(); }));
    {
        // The font changes before soundFontChanged is called: a new measurement may start at once,
        // and would otherwise still report a.sf2.
        std::lock_guard lock(fake.mutex);
        fake.font = "/fonts/b.sf2";
    }
    levels.soundFontChanged("/fonts/b.sf2");
    EXPECT_FALSE(levels.known(tune)) << "made with another SoundFont";
    ASSERT_TRUE(RunUntil([&] { return levels.known(tune).has_value(); })) << "the tunes ahead are measured again";
    EXPECT_EQ(fake.count(tune), 2);
}

// A tune about to play does not wait behind a long measurement of one ahead of it; that
// one is measured after it.
TEST(TuneLevels, ATuneAboutToPlayIsMeasuredBeforeTheOneUnderWayAhead) {
    QTemporaryDir dir;
    const std::string ahead = QFile::encodeName(dir.path() + "/long.wav").toStdString();
    const std::string next = QFile::encodeName(dir.path() + "/next.wav").toStdString();
    Write(ahead, "a");
    Write(next, "n");
    // Set on the measuring thread and read by the test, hence atomic; declared before levels
    // because the meter refers to them until levels is gone.
    std::atomic<int> cancelled{0};
    std::atomic<bool> underWay{false};
    TuneLevels::Meter meter{[&](const std::string& path, const std::atomic<bool>& cancel, audio::TuneLoudness& out,
                                std::string&, std::string&) {
                                // Only the first measurement of ahead blocks. Once cancelled is 1,
                                // a retry falls through and gets a figure, so the last wait can
                                // end.
                                if (path == ahead && cancelled.load() == 0) {
                                    underWay = true;
                                    while (!cancel.load()) QThread::msleep(1);  // as long as it takes
                                    ++cancelled;
                                    return false;
                                }
                                out = {-30.0, 0.1};
                                return true;
                            },
                            [] { return std::string(); }, [] {}};
    TuneLevels levels(QFile::encodeName(dir.path() + "/loudness").toStdString(), meter);
    levels.start();
    levels.measureAhead({ahead});
    // Without this wait, next could be measured before ahead had begun, and nothing would be
    // cancelled.
    ASSERT_TRUE(RunUntil([&] { return underWay.load(); }));
    levels.opening(next);
    ASSERT_TRUE(RunUntil([&] { return levels.known(next).has_value(); }));
    EXPECT_EQ(cancelled.load(), 1);
    EXPECT_TRUE(RunUntil([&] { return levels.known(ahead).has_value(); })) << "measured after it";
}

TEST(TuneLevels, TheCacheFileHoldsAnyNameAndRefusesWhatItDidNotWrite) {
    std::map<std::string, LoudnessEntry> entries;
    // Spaces, a percent sign, a line break and non-ASCII letters: characters that could be taken
    // for the format's own separators or escapes.
    for (const std::string name : {"/plain.mid", "/with space/and%percent.wav", "/new\nline.wav", "/é ⓉⒺⓈⓉ.kar"})
        entries[name] = {
            1234, 1'700'000'000'123'456'789, name.ends_with(".wav") ? "" : "/sf/Fluid R3.sf2", {-21.25, 0.5}};
    // Silence has a loudness of minus infinity, which must survive being written as text, along
    // with a size of 0.
    entries["/silent.wav"] = {0, 1, "", {-HUGE_VAL, 0.0}};
    const auto back = DecodeLoudnessCache(EncodeLoudnessCache(entries));
    ASSERT_EQ(back.size(), entries.size());
    for (const auto& [path, e] : entries) {
        SCOPED_TRACE(path);
        // Stops here if the path is lost, since at() would throw.
        ASSERT_TRUE(back.count(path));
        const LoudnessEntry& b = back.at(path);
        EXPECT_EQ(b.size, e.size);
        // Compared as whole numbers: near 1.7e18 a double can only step by 256, so a time passed
        // through one would come back changed.
        EXPECT_EQ(b.mtimeNs, e.mtimeNs);
        EXPECT_EQ(b.soundFont, e.soundFont);
        EXPECT_EQ(b.loudness.integratedLufs, e.loudness.integratedLufs);
        EXPECT_DOUBLE_EQ(b.loudness.peak, e.loudness.peak);
    }
    // Each line breaks one rule: a loudness that is no number, a path that is not absolute, a
    // negative size, and fields missing after the loudness. A single accepted line makes the map
    // non-empty.
    EXPECT_TRUE(DecodeLoudnessCache("12 34 loud 0.5 - /a.wav\n1 2 -20 0.5 - relative.wav\n-1 2 -20 0.5 - /b.wav\n"
                                    "1 2 -20\n")
                    .empty());
}

}  // namespace
}  // namespace tumbly::testing
