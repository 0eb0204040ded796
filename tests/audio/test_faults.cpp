// The music device under faults, rendered offline: a SoundFont that is missing or
// broken, a tune deleted or cut short while it plays, WAV headers that claim gigabytes,
// MIDI files with thousands of tracks or a delta time of days. Each either fails to
// open with a reason or plays to an end in bounded time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "audio/media_device.h"
#include "audio/mixer.h"
#include "audio/smf.h"
#include "audio/wav_stream.h"
#include "post_queue.h"

namespace tumbly::audio {
namespace {

namespace fs = std::filesystem;
const fs::path kCorpus = TUMBLY_CORPUS_DIR;
constexpr int kBlock = 256;

// An offline engine, a device on it, and a clock counted in rendered frames.
struct Player {
    Engine& engine;
    PostQueue queue;
    EngineMediaDevice device{engine, queue.poster(), queue.onNotify()};
    std::vector<std::int16_t> block = std::vector<std::int16_t>(kBlock * 2);
    int peak = 0;

    explicit Player(Engine& e) : engine(e) {}
    ~Player() { render(0.2); }
    void render(double seconds) {
        for (long f = 0; f < seconds * kSampleRate; f += kBlock) renderBlock();
    }
    void renderBlock() {
        engine.render(block.data(), kBlock);
        for (std::int16_t s : block) peak = std::max(peak, std::abs(int{s}));
        queue.drain();
    }
    // Seconds until the notification, or nothing when it did not come within limit.
    // `during` runs once after `at` seconds.
    std::optional<double> untilNotified(double limit, double at = -1, const std::function<void()>& during = {}) {
        const int before = queue.notified;
        long frames = 0;
        bool done = false;
        while (queue.notified == before) {
            if (frames > limit * kSampleRate) return std::nullopt;
            if (!done && at >= 0 && frames >= at * kSampleRate) {
                done = true;
                during();
            }
            renderBlock();
            frames += kBlock;
        }
        return static_cast<double>(frames) / kSampleRate;
    }
};

Engine& SharedEngine() {
    static Engine* engine = [] {
        auto* e = new Engine(Engine::Mode::Offline);
        EXPECT_TRUE(e->waitForSoundFont()) << "the tests need fluid-soundfont-gm";
        return e;
    }();
    return *engine;
}

fs::path Scratch(const std::string& name) {
    return fs::temp_directory_path() / ("tumbly-faults-" + std::to_string(::getpid()) + "-" + name);
}

void WriteBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Le32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void Be32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 3; i >= 0; --i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

// 16-bit mono PCM, a loud tone, with the sizes and rate in the header as given.
std::vector<std::uint8_t> Wav(double seconds, std::uint32_t riffSize, std::uint32_t dataSize,
                              std::uint32_t rate = kSampleRate) {
    const auto n = static_cast<std::uint32_t>(seconds * rate);
    std::vector<std::uint8_t> w = {'R', 'I', 'F', 'F'};
    Le32(w, riffSize ? riffSize : 36 + 2 * n);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Le32(w, 16);
    w.insert(w.end(), {1, 0, 1, 0});
    Le32(w, rate);
    Le32(w, rate * 2);
    w.insert(w.end(), {2, 0, 16, 0, 'd', 'a', 't', 'a'});
    Le32(w, dataSize ? dataSize : 2 * n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto s = static_cast<std::int16_t>(20000 * std::sin(2 * M_PI * 440 * i / rate));
        w.push_back(static_cast<std::uint8_t>(s & 0xFF));
        w.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    return w;
}

// A format-1 SMF at 96 ticks a quarter (120 bpm: 1/192 s a tick).
std::vector<std::uint8_t> Smf(const std::vector<std::vector<std::uint8_t>>& tracks) {
    std::vector<std::uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(tracks.size(), 0xFFFF));
    f.push_back(static_cast<std::uint8_t>(count >> 8));
    f.push_back(static_cast<std::uint8_t>(count));
    f.insert(f.end(), {0, 96});
    for (const auto& t : tracks) {
        f.insert(f.end(), {'M', 'T', 'r', 'k'});
        Be32(f, static_cast<std::uint32_t>(t.size()));
        f.insert(f.end(), t.begin(), t.end());
    }
    return f;
}

std::vector<std::uint8_t> Vlq(std::uint32_t v) {
    std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(v & 0x7F)};
    while (v >>= 7) out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
    return out;
}

// A note after `delta` ticks, held for `length` ticks, then the end of the track.
std::vector<std::uint8_t> NoteTrack(std::uint32_t delta, std::uint32_t length, int channel = 0, int key = 60) {
    std::vector<std::uint8_t> t = Vlq(delta);
    t.insert(t.end(), {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key), 100});
    const auto off = Vlq(length);
    t.insert(t.end(), off.begin(), off.end());
    t.insert(t.end(), {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(key), 0, 0, 0xFF, 0x2F, 0});
    return t;
}

long ResidentKiB() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// ---------------------------------------------------------------- SoundFont

TEST(AudioFaults, WithoutAUsableSoundFontMidiFailsAndWavStillPlays) {
    const fs::path notAFont = Scratch("font.sf2");
    WriteBytes(notAFont, {'R', 'I', 'F', 'F', 4, 0, 0, 0, 's', 'f', 'b', 'k'});
    const fs::path wav = Scratch("tone.wav");
    WriteBytes(wav, Wav(0.5, 0, 0));
    const struct {
        const char* what;
        std::vector<std::string> fonts;
    } rows[] = {
        {"missing", {"/nonexistent/a.sf2"}},
        {"not a SoundFont", {notAFont.string()}},
        {"a folder", {fs::temp_directory_path().string()}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ::testing::internal::CaptureStderr();
        Engine engine(Engine::Mode::Offline, row.fonts);
        Player p(engine);
        EXPECT_EQ(p.device.open((kCorpus / "midi" / "jazz__test-c-major-scale.mid").string()), 0);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("MIDI tunes cannot play"), std::string::npos) << said;
        EXPECT_NE(p.device.lastError().find("SoundFont"), std::string::npos) << p.device.lastError();
        const int id = p.device.open(wav.string());
        ASSERT_NE(id, 0) << p.device.lastError();
        ASSERT_TRUE(p.device.play(id, true));
        const auto took = p.untilNotified(3.0);
        ASSERT_TRUE(took);
        EXPECT_NEAR(*took, 0.5, 0.05);
        EXPECT_GT(p.peak, 5000) << "the WAV sounded";
        EXPECT_TRUE(p.device.close(id));
    }
    fs::remove(notAFont);
    fs::remove(wav);
}

// ---------------------------------------------------------------- files that change

TEST(AudioFaults, TuneDeletedOrTruncatedWhilePlayingEndsAndNotifies) {
    const std::vector<std::uint8_t> wavBytes = Wav(3.0, 0, 0);
    std::vector<std::uint8_t> midBytes;
    {
        std::ifstream in(kCorpus / "midi" / "jazz__test-c-major-scale.mid", std::ios::binary);
        midBytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_FALSE(midBytes.empty());
    const struct {
        const char* ext;
        bool truncate;
        double full;      // the tune's length
        double earliest;  // the end comes no sooner...
        double latest;    // ...and no later than this
    } rows[] = {
        // MIDI is read whole when opened: nothing that happens to the file later matters.
        {".mid", false, 4.0, 3.95, 4.05},
        {".mid", true, 4.0, 3.95, 4.05},
        // A WAV streams from its open file: deleted, it plays on from the open file...
        {".wav", false, 3.0, 2.95, 3.05},
        // ...cut short, it ends soon after what was already decoded.
        {".wav", true, 3.0, 0.5, 2.0},
    };
    Engine& engine = SharedEngine();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.ext) + (row.truncate ? " truncated" : " deleted"));
        const fs::path path = Scratch(std::string("changing") + row.ext);
        WriteBytes(path, row.ext == std::string(".wav") ? wavBytes : midBytes);
        Player p(engine);
        const int id = p.device.open(path.string());
        ASSERT_NE(id, 0) << p.device.lastError();
        ASSERT_TRUE(p.device.play(id, true));
        const auto took = p.untilNotified(row.full + 2.0, 0.5, [&] {
            if (row.truncate)
                fs::resize_file(path, 100);
            else
                fs::remove(path);
        });
        ASSERT_TRUE(took) << "no end";
        EXPECT_GE(*took, row.earliest);
        EXPECT_LE(*took, row.latest);
        // Played again, a deleted WAV cannot reopen: the play fails and says why.
        if (!row.truncate && row.ext == std::string(".wav")) {
            EXPECT_FALSE(p.device.play(id, true));
            EXPECT_FALSE(p.device.lastError().empty());
        }
        EXPECT_TRUE(p.device.close(id));
        p.render(0.2);
        EXPECT_TRUE(p.queue.pending.empty());
        fs::remove(path);
    }
}

// ---------------------------------------------------------------- lying headers

TEST(AudioFaults, WavHeadersClaimingGigabytesPlayTheRealAudio) {
    const struct {
        std::uint32_t riff, data;
    } rows[] = {{0xFFFFFFF8u, 0xFFFFFFF0u}, {0, 0xFFFFFFF0u}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0, 0x80000001u}};
    Engine& engine = SharedEngine();
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << "riff " << row.riff << " data " << row.data);
        const fs::path path = Scratch("huge.wav");
        WriteBytes(path, Wav(1.0, row.riff, row.data));
        const long before = ResidentKiB();
        Player p(engine);
        const int id = p.device.open(path.string());
        if (id == 0) {  // refusing it is fine too, as long as it says why
            EXPECT_FALSE(p.device.lastError().empty());
            continue;
        }
        EXPECT_LT(ResidentKiB() - before, 64 * 1024) << "memory follows the header";
        ASSERT_TRUE(p.device.play(id, true));
        const auto took = p.untilNotified(4.0);
        ASSERT_TRUE(took) << "plays on past the real end";
        EXPECT_NEAR(*took, 1.0, 0.05);
        EXPECT_LT(ResidentKiB() - before, 64 * 1024);
        p.device.close(id);
        fs::remove(path);
    }
}

TEST(AudioFaults, MidiWithThousandsOfTracksOrHugeDeltasEndsOrFailsInBoundedTime) {
    Engine& engine = SharedEngine();
    // As many tracks as we take, a short note each, staggered over the first half
    // second; and one more.
    std::vector<std::vector<std::uint8_t>> many;
    for (std::size_t i = 0; i < kMostMidiTracks; ++i)
        many.push_back(NoteTrack(static_cast<std::uint32_t>(i % 96), 48, i % 16 == 9 ? 0 : i % 16, 40 + i % 48));
    std::vector<std::vector<std::uint8_t>> tooMany = many;
    tooMany.push_back(NoteTrack(0, 48));
    // A delta of 0x0FFFFFFF ticks: at 120 bpm about sixteen days of silence.
    const std::vector<std::vector<std::uint8_t>> hugeDelta = {NoteTrack(0, 96), NoteTrack(0x0FFFFFFF, 96)};
    // Many large deltas that add up past the twelve hours.
    std::vector<std::uint8_t> sumOfDeltas;
    for (int i = 0; i < 200; ++i) {
        const auto d = Vlq(0x0FFFFF);  // about 91 minutes each
        sumOfDeltas.insert(sumOfDeltas.end(), d.begin(), d.end());
        sumOfDeltas.insert(sumOfDeltas.end(), {0xB0, 7, 100});
    }
    sumOfDeltas.insert(sumOfDeltas.end(), {0, 0xFF, 0x2F, 0});
    // A tempo of 1 microsecond a quarter makes the same huge delta short.
    std::vector<std::uint8_t> fast = {0, 0xFF, 0x51, 3, 0, 0, 1};
    const auto d = Vlq(0x0FFFFFFF);
    fast.insert(fast.end(), d.begin(), d.end());
    fast.insert(fast.end(), {0xFF, 0x2F, 0});

    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        std::optional<double> seconds;  // nothing: the open fails
        const char* why = "";           // and says this
    } rows[] = {
        {"as many tracks as we take", Smf(many), (95.0 + 48.0) / 192},
        {"one track more", Smf(tooMany), std::nullopt, "more than 4096 tracks"},
        {"a delta of 0x0FFFFFFF ticks", Smf(hugeDelta), std::nullopt, "twelve hours"},
        {"deltas adding up to days", Smf({sumOfDeltas}), std::nullopt, "twelve hours"},
        {"a huge delta at the fastest tempo", Smf({NoteTrack(0, 96), fast}), 0x0FFFFFFF / 96.0 / 1e6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path path = Scratch("odd.mid");
        WriteBytes(path, row.file);
        Player p(engine);
        const int id = p.device.open(path.string());
        if (!row.seconds) {
            EXPECT_EQ(id, 0);
            EXPECT_NE(p.device.lastError().find(row.why), std::string::npos) << p.device.lastError();
            continue;
        }
        ASSERT_NE(id, 0) << p.device.lastError();
        ASSERT_TRUE(p.device.play(id, true));
        const auto took = p.untilNotified(*row.seconds + 2.0);
        ASSERT_TRUE(took) << "no end";
        EXPECT_NEAR(*took, *row.seconds, 0.05);
        p.device.close(id);
        fs::remove(path);
    }
}

// A file of one track: `count` note events a tick apart under running status (three
// bytes each), then a SysEx of `padding` bytes.
std::vector<std::uint8_t> DenseSmf(std::size_t count, std::size_t padding) {
    std::vector<std::uint8_t> t = {0x00, 0x90, 60, 100};
    for (std::size_t i = 1; i < count; ++i) t.insert(t.end(), {0x01, 60, static_cast<std::uint8_t>(i % 2 ? 0 : 100)});
    if (padding > 0) {
        t.insert(t.end(), {0x00, 0xF0});
        const auto len = Vlq(static_cast<std::uint32_t>(padding));
        t.insert(t.end(), len.begin(), len.end());
        t.resize(t.size() + padding, 0x10);
    }
    t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
    return Smf({t});
}

// Tunes beyond what we play are refused before they take time or memory, and say why;
// the largest we take plays.
TEST(AudioFaults, MidiBeyondOurLimitsIsRefusedAndSaysWhy) {
    Engine& engine = SharedEngine();
    const std::size_t mostEvents = kMostMidiEvents - 1;  // the SysEx padding is one more
    // The delta, F0 and a four-byte length come with the padding.
    const std::size_t fill = kLargestMidiFile - DenseSmf(mostEvents, 0).size() - 6;
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        const char* why;  // empty: it opens
    } rows[] = {
        {"the largest we take", DenseSmf(mostEvents, fill), ""},
        {"a byte over the size", DenseSmf(mostEvents, fill + 1), "over 8 MiB"},
        {"an event too many", DenseSmf(kMostMidiEvents + 1, 0), "more than 2 million events"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path path = Scratch("limits.mid");
        WriteBytes(path, row.file);
        Player p(engine);
        const int id = p.device.open(path.string());
        fs::remove(path);
        if (*row.why) {
            EXPECT_EQ(id, 0);
            EXPECT_NE(p.device.lastError().find(row.why), std::string::npos) << p.device.lastError();
            continue;
        }
        EXPECT_EQ(row.file.size(), kLargestMidiFile);
        ASSERT_NE(id, 0) << p.device.lastError();
        ASSERT_TRUE(p.device.play(id, false));
        p.render(0.5);
        EXPECT_GT(p.peak, 1000);
        p.device.close(id);
    }
}

// A FIFO, a folder or a device named like a tune is refused at once instead of
// holding the caller in open() until something writes to it.
TEST(AudioFaults, OnlyRegularFilesOpenAndNothingWaits) {
    Engine& engine = SharedEngine();
    Player p(engine);
    const fs::path fifoWav = Scratch("fifo.wav"), fifoMid = Scratch("fifo.mid"), folder = Scratch("folder.wav");
    ASSERT_EQ(::mkfifo(fifoWav.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fifoMid.c_str(), 0600), 0);
    fs::create_directory(folder);
    const fs::path null = fs::temp_directory_path() / ("tumbly-null-" + std::to_string(::getpid()) + ".mid");
    fs::create_symlink("/dev/null", null);
    const struct {
        fs::path path;
        const char* why;
    } rows[] = {{fifoWav, "not a regular file"},
                {fifoMid, "not a regular file"},
                {folder, "folder"},
                {null, "not a regular file"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.string());
        auto opening = std::async(std::launch::async, [&] { return p.device.open(row.path.string()); });
        if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "open() waits on it";
            ::close(::open(row.path.c_str(), O_RDWR | O_NONBLOCK));  // let it go
        }
        EXPECT_EQ(opening.get(), 0);
        EXPECT_NE(p.device.lastError().find(row.why), std::string::npos) << p.device.lastError();
    }
    for (const auto& row : rows) fs::remove(row.path);
}

// Rates up to 384 kHz play; above, the open says why instead of keeping a core busy
// resampling.
TEST(AudioFaults, WavRatesAbove384KHzAreRefusedAndSayWhy) {
    Engine& engine = SharedEngine();
    const struct {
        std::uint32_t rate;
        bool opens;
    } rows[] = {
        {8000, true}, {kHighestWavRate, true}, {kHighestWavRate + 1, false}, {10'000'000, false}, {11'289'600, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        const fs::path path = Scratch("rate.wav");
        WriteBytes(path, Wav(0.1, 0, 0, row.rate));
        Player p(engine);
        const int id = p.device.open(path.string());
        fs::remove(path);
        if (!row.opens) {
            EXPECT_EQ(id, 0);
            EXPECT_NE(p.device.lastError().find("above the 384 kHz"), std::string::npos) << p.device.lastError();
            continue;
        }
        ASSERT_NE(id, 0) << p.device.lastError();
        ASSERT_TRUE(p.device.play(id, true));
        EXPECT_TRUE(p.untilNotified(1.0));
        EXPECT_GT(p.peak, 1000);
        p.device.close(id);
    }
}

// ---------------------------------------------------------------- other MIDI names

TEST(AudioFaults, MidiAndKaraokeNamesOpenAsMidiAndOtherNamesDoNot) {
    Player p(SharedEngine());
    const fs::path source = kCorpus / "midi" / "jazz__test-c-major-scale.mid";
    for (const char* name : {"tune.midi", "Song.KAR", "tune.mp3"}) {
        const fs::path copy = Scratch(name);
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        const int id = p.device.open(copy.string());
        if (std::string(name) == "tune.mp3") {
            EXPECT_EQ(id, 0) << name;
        } else {
            ASSERT_NE(id, 0) << name << ": " << p.device.lastError();
            ASSERT_TRUE(p.device.play(id, true));
            p.render(0.5);
            EXPECT_GT(p.peak, 1000) << name;
            EXPECT_TRUE(p.device.close(id));
        }
        fs::remove(copy);
    }
}

}  // namespace
}  // namespace tumbly::audio
