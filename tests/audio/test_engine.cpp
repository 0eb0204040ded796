// The music device and the coin-sound player over the real engine, rendered offline:
// FluidSynth, libsndfile, libsamplerate and the mixer, with no audio device.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/media_device.h"
#include "audio/mixer.h"
#include "post_queue.h"
#include "tone_image.h"

namespace tumbly::audio {
namespace {

namespace fs = std::filesystem;
const fs::path kCorpus = TUMBLY_CORPUS_DIR;
constexpr int kBlock = 256;  // frames per render call: the notification's resolution

// One engine serves a whole suite, so the SoundFont loads once for it; the queue and the device
// are new for each test. The suites derived from this class run SetUpTestSuite again and get an
// engine of their own.
class AudioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine_ = new Engine(Engine::Mode::Offline);
        ASSERT_TRUE(engine_->waitForSoundFont()) << "the tests need fluid-soundfont-gm";
    }
    static void TearDownTestSuite() {
        delete engine_;
        engine_ = nullptr;
    }
    void SetUp() override {
        device_ = std::make_unique<EngineMediaDevice>(*engine_, queue_.poster(), queue_.onNotify());
    }
    void TearDown() override {
        // The device goes first, while the engine it refers to still exists. The render below
        // drains after every block, so what the device posted on its way out runs there, and the
        // clear drops whatever is still queued after the last drain.
        device_.reset();
        renderSeconds(0.2);  // let every fade finish before the next test
        queue_.pending.clear();
    }

    // Renders and returns the output; runs the posted functions after every block.
    static std::vector<std::int16_t> renderFrames(long frames, PostQueue* queue = nullptr) {
        // Two interleaved samples per frame, hence the doubled size and offsets. The last block is
        // cut to fit: 1000 frames render as 256, 256, 256 and 232. Without a queue, posted
        // functions stay pending.
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
        for (long done = 0; done < frames; done += kBlock) {
            const int n = static_cast<int>(std::min<long>(kBlock, frames - done));
            engine_->render(out.data() + 2 * done, n);
            if (queue) queue->drain();
        }
        return out;
    }
    std::vector<std::int16_t> renderSeconds(double s) { return renderFrames(std::lround(s * kSampleRate), &queue_); }
    // Plays with notify until the notification; the frames it took, or nothing when
    // it did not come within the limit.
    std::optional<long> playToNotification(int id, double limitSeconds) {
        EXPECT_TRUE(device_->play(id, true));
        // Read after play(), and nothing drains in between. If play() cuts an earlier play short,
        // that play's notice is still to come and ends the wait below, which
        // PlayAgainRestartsAndNotifiesTheCutPlay relies on.
        const int before = queue_.notified;
        long frames = 0;
        std::vector<std::int16_t> block(kBlock * 2);
        while (queue_.notified == before) {
            // Checked before rendering, so a play may run up to one block past the limit. The
            // frames are counted in whole blocks, and the tests' tolerance of 0.05 s has to cover
            // that rounding.
            if (frames > limitSeconds * kSampleRate) return std::nullopt;
            engine_->render(block.data(), kBlock);
            frames += kBlock;
            queue_.drain();
        }
        return frames;
    }

public:
    // The start is an index into samples, not frames, so callers double a frame count. Widening to
    // int first matters because the magnitude of -32768 does not fit in 16 bits. An empty range
    // gives 0.
    static int peak(const std::vector<std::int16_t>& s, std::size_t from = 0) {
        int p = 0;
        for (std::size_t i = from; i < s.size(); ++i) p = std::max(p, std::abs(int{s[i]}));
        return p;
    }

protected:
    static Engine* engine_;
    // Declared before the device so that it is destroyed after it: the functions handed to the
    // device hold a pointer to this queue.
    PostQueue queue_;
    std::unique_ptr<EngineMediaDevice> device_;
};
Engine* AudioTest::engine_ = nullptr;

// ---------------------------------------------------------------- the corpus

// Lengths in seconds from mido 1.2.10 (MidiFile.length). Where mido cannot read a
// file we play, the figure is the same sum over what a lenient reader recovers
// (format 2: the tracks' lengths added up). Files we refuse have no figure.
struct MidiCase {
    const char* file;
    // Nothing here means open() must refuse the file. 0.0 is different: the file must open, play
    // and notify almost at once.
    std::optional<double> seconds;
};
// GoogleTest finds this by argument type and prints the file name for a failing case, not the raw
// bytes of the struct.
void PrintTo(const MidiCase& c, std::ostream* os) {
    *os << c.file;
}
// Each row becomes one run of MidiCorpusTest. The row's position is part of the test's name, so a
// row put in the middle renames the tests after it.
const MidiCase kMidiCorpus[] = {
    {"csapp__wtc2p02.mid", 56.5},
    {"fluidsynth__èmpty.mid", std::nullopt},  // header only
    {"fluidsynth__ⓉⒺⓈⓉ.mid", 2.4},
    {"jazz__test-2-tracks-type-0.mid", 4.5},
    {"jazz__test-2-tracks-type-1.mid", 4.5},
    {"jazz__test-2-tracks-type-2.mid", 9.0},
    {"jazz__test-all-gm-percussion.mid", 137.25},
    {"jazz__test-all-gm-sounds.mid", 352.0},
    {"jazz__test-c-major-scale.mid", 4.0},
    {"jazz__test-corrupt-file-extra-byte.mid", 4.0},
    {"jazz__test-corrupt-file-missing-byte.mid", 4.0},
    {"jazz__test-empty-file.mid", std::nullopt},
    {"jazz__test-empty.mid", 0.0},
    {"jazz__test-illegal-message-all.mid", 4.0},
    {"jazz__test-illegal-message-f4.mid", 4.0},
    {"jazz__test-karaoke-kar.mid", 10.600005},
    {"jazz__test-multichannel-chords-0.mid", 4.0},
    {"jazz__test-non-midi-track.mid", 4.0},
    {"jazz__test-not-a-midi-file.mid", std::nullopt},
    {"jazz__test-note-on-velocity.mid", 4.5},
    {"jazz__test-rpn-00-00-pitch-bend-range.mid", 29.5},
    {"jazz__test-running-status-metaevent.mid", 4.0},
    {"jazz__test-running-status-sysex.mid", 4.0},
    {"jazz__test-silence-all-notes-off.mid", 5.0},
    {"jazz__test-silence-end-of-track.mid", 5.0},
    {"jazz__test-smpte-offset.mid", 4.0},
    {"jazz__test-sysex-7e-09-01-gm1-enable.mid", 0.5},
    {"jazz__test-sysex-gs-40-1x-15-drum-part-change.mid", 6.0},
    {"jazz__test-track-length.mid", 1.5},
    {"jazz__test-vlq-2-byte.mid", 4.0},
    {"jazz__test-vlq-3-byte.mid", 4.0},
    {"jazz__test-vlq-4-byte.mid", 4.0},
    {"midly__Clementi.mid", 113.625},
    {"midly__PiDamaged.mid", 183.038438},  // three tracks survive the cut
    {"midly__SysExTest.mid", 0.0},
    {"nfmidifile__BWV1007Prelude.mid", 56.842056},
    {"nfmidifile__Battle.mid", 92.8},
    {"nfmidifile__GoodMorning.mid", 6.011667},
    {"nfmidifile__Hellin.mid", 96.0},
    {"nfmidifile__MIDIBadFormat1.mid", 2.0},
    {"nfmidifile__MIDIBadHeaderChunk.mid", std::nullopt},
    {"nfmidifile__MIDIBadHeaderFormat.mid", std::nullopt},  // format 3
    {"nfmidifile__MIDIBadHeaderLength.mid", std::nullopt},
    {"nfmidifile__MIDIBadHeaderSMTPE.mid", std::nullopt},  // -16 fps
    {"nfmidifile__MIDIBadHeaderTracksNum.mid", 2.0},
    {"nfmidifile__MIDIBadTrackHdr.mid", std::nullopt},  // "mTrk"
    {"nfmidifile__MIDIBadTrackLength.mid", 2.0},
    {"nfmidifile__MIDIOkFormat0.mid", 2.0},
    {"nfmidifile__MIDIOkFormat1-lyrics.mid", 2.494792},
    {"nfmidifile__MIDIOkFormat1.mid", 2.0},
    {"nfmidifile__MIDIOkFormat2.mid", 3.958333},
    {"nfmidifile__MainTheme.mid", 145.447314},
    {"shky__001-acoustic-grand-piano-single-quarter-note-test.mid", 0.5},
    {"shky__0xF0-SystemExclusive.mid", 0.0},
    {"shky__0xF1-TimeCode.mid", 0.0},
    {"shky__0xF7-EndOfExclusive.mid", 0.0},
    {"shky__0xF8-TimingClock.mid", 0.0},
    {"shky__0xFF00-SequenceNumber.mid", 0.0},
    {"shky__0xFF05-LyricsText.mid", 0.0},
    {"shky__0xFF20-ChannelPrefix.mid", 0.0},
    {"shky__0xFF21-PortPrefix.mid", 0.0},
    {"shky__0xFF51-Tempo.mid", 0.0},
    {"shky__0xFF54-SMPTOffset.mid", 0.0},
    {"shky__0xFF7F-SequencerSpecific.mid", 0.0},
    {"shky__16-track-names.mid", 2.916667},
    {"shky__empty-00000-tracks.mid", std::nullopt},
    {"shky__empty-00001-track.mid", 64.0},
    {"shky__empty-00016-tracks.mid", 64.0},
    {"shky__empty-01024-tracks.mid", 64.0},
    {"shky__header-type-00-single.mid", std::nullopt},
    {"shky__header-type-01-multi-track.mid", std::nullopt},
    {"shky__header-type-02-multi-song.mid", std::nullopt},
    {"shky__tuba-note-increasing-length.mid", 64.0},
    {"shky__twelve-whole-note-lyrics.mid", 24.0},
    {"tonejs__bach_846.mid", 296.669528},
    {"tonejs__bach_format0.mid", 69.5},
    {"tonejs__beat.mid", 38.6},
    {"tonejs__pitchBendTest.mid", 3.0},
};

// Equality works both ways: a file without a row fails, and so does a row without a file or a row
// given twice. Both lists are sorted because a directory is read in no particular order.
TEST_F(AudioTest, TableCoversTheWholeMidiCorpus) {
    std::vector<std::string> listed, present;
    for (const MidiCase& c : kMidiCorpus) listed.emplace_back(c.file);
    for (const auto& e : fs::directory_iterator(kCorpus / "midi")) present.push_back(e.path().filename().string());
    std::sort(listed.begin(), listed.end());
    std::sort(present.begin(), present.end());
    EXPECT_EQ(listed, present);
}

// After the notification the release and reverb ring out, and then the engine falls
// silent: exactly zero, because it has stopped running the synth.
constexpr double kLongestTail = 4.0;
// The buffer must be longer than the tail, or there would be nothing left to check and the
// iterator would run past the end. A failed ASSERT here leaves only this helper; the calling test
// goes on.
void expectSilenceAfterTail(const std::vector<std::int16_t>& after, const std::string& what) {
    const std::size_t tail = static_cast<std::size_t>(kSampleRate * kLongestTail) * 2;
    ASSERT_GT(after.size(), tail);
    EXPECT_TRUE(
        std::all_of(after.begin() + static_cast<long>(tail), after.end(), [](std::int16_t s) { return s == 0; }))
        << what << " still sounds " << kLongestTail << " s after its end";
}

class MidiCorpusTest : public AudioTest, public ::testing::WithParamInterface<MidiCase> {};

TEST_P(MidiCorpusTest, PlaysToItsLengthOrFailsToOpen) {
    const MidiCase& c = GetParam();
    const int id = device_->open((kCorpus / "midi" / c.file).string());
    // For a file we refuse, the zero id is the whole test.
    if (!c.seconds) {
        EXPECT_EQ(id, 0);
        return;
    }
    ASSERT_NE(id, 0) << device_->lastError();
    // The 2 s beyond the expected length only bound the wait, so that a tune that does not end
    // fails rather than hangs. The length itself is held to 0.05 s below.
    const auto frames = playToNotification(id, *c.seconds + 2.0);
    ASSERT_TRUE(frames) << "no end within 2 s of its length";
    EXPECT_NEAR(static_cast<double>(*frames) / kSampleRate, *c.seconds, 0.05);
    expectSilenceAfterTail(renderSeconds(kLongestTail + 0.1), c.file);
    EXPECT_TRUE(device_->close(id));
    // Gives a second notice, from the close or from the end of the tail, the chance to arrive
    // before the count is checked. The queue is new for each test, so the count covers the whole
    // life of this tune.
    renderSeconds(0.05);
    EXPECT_EQ(queue_.notified, 1) << "one notification per play";
}
INSTANTIATE_TEST_SUITE_P(Corpus, MidiCorpusTest, ::testing::ValuesIn(kMidiCorpus), [](const auto& p) {
    // Test names must be identifiers; the corpus has non-ASCII names.
    std::string name;
    // The cast is needed because isalnum is undefined for negative values, which the bytes of
    // non-ASCII names can be. Different names may turn into the same identifier, so the index is
    // added: the first row becomes csapp__wtc2p02_mid_0.
    for (const char ch : std::string(p.param.file)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name + "_" + std::to_string(p.index);
});

// What libsndfile itself decodes from the file, read to its end: the truth for files
// whose headers lie about their size.
std::optional<double> decodedSeconds(const fs::path& path) {
    // libsndfile wants the format field zero when it opens a file for reading, hence the braces.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return std::nullopt;
    // Reads are counted in frames, so the buffer needs 4096 floats for each channel. The header's
    // frame count is not used; only what the reads return is added up. 2240 frames at 44100 Hz
    // come to about 0.051 s.
    std::vector<float> buf(4096 * static_cast<std::size_t>(info.channels));
    sf_count_t frames = 0, got;
    while ((got = sf_readf_float(f, buf.data(), 4096)) > 0) frames += got;
    sf_close(f);
    return static_cast<double>(frames) / info.samplerate;
}

TEST_F(AudioTest, EveryWavFilePlaysToItsLengthOrFailsToOpen) {
    int played = 0;
    for (const auto& entry : fs::directory_iterator(kCorpus / "wav")) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        // libsndfile cannot read a format chunk after the data; the device reorders.
        const auto expected = name == "rbwavefile__format_chunk_after_data_chunk.wav"
                                  ? std::optional<double>(2240.0 / 44100)
                                  : decodedSeconds(entry.path());
        const int id = device_->open(entry.path().string());
        // What libsndfile cannot open, the device must refuse too. The one exception is the
        // reordered file above, whose length is given by hand.
        if (!expected) {
            EXPECT_EQ(id, 0);
            continue;
        }
        ASSERT_NE(id, 0) << device_->lastError();
        const auto frames = playToNotification(id, *expected + 2.0);
        ASSERT_TRUE(frames) << "no end within 2 s of its length";
        EXPECT_NEAR(static_cast<double>(*frames) / kSampleRate, *expected, 0.05);
        EXPECT_TRUE(device_->close(id));
        ++played;
    }
    // Guards against an empty or mostly unreadable directory, with which the loop would pass
    // having played little or nothing.
    EXPECT_GT(played, 60);
}

TEST_F(AudioTest, WavLengthsAreTheAudioNotTheHeader) {
    // Headers claiming gigabytes (issue-819: about 4 GB) or running past the end of
    // the file: the audio that is really there plays, and memory stays small.
    const struct {
        const char* file;
        // Seconds of real audio, written as frames over sample rate: 2478 frames at 16000 Hz are
        // about 0.155 s, however much the header claims. 0.0 asks for the length that
        // decodedSeconds() finds.
        double seconds;
    } cases[] = {
        {"musicmeta__issue-819.wav", 2478.0 / 16000},
        {"rbwavefile__mono_pcm_8_44100.wav", 2240.0 / 44100},
        {"rbwavefile__mono_pcm_24_44100.wav", 2240.0 / 44100},
        {"rbwavefile__mono_float_32_44100.wav", 2240.0 / 44100},
        {"wavefilejs__RIFX-16bit-mono.wav", 6.0},
        {"wavefilejs__8bit-alaw-8kHz-noBext-mono-encoded.wav", 6.0},
        {"audiomentations__stereo_24bit.WAV", 0.0},  // upper-case extension; length below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = kCorpus / "wav" / c.file;
        // A file that cannot be decoded gives -1, which the next check stops on, so a bad corpus
        // file is not mistaken for a fault of the device.
        const double want = c.seconds > 0 ? c.seconds : decodedSeconds(path).value_or(-1);
        ASSERT_GT(want, 0.0);
        const int id = device_->open(path.string());
        ASSERT_NE(id, 0) << device_->lastError();
        const auto frames = playToNotification(id, want + 2.0);
        ASSERT_TRUE(frames);
        EXPECT_NEAR(static_cast<double>(*frames) / kSampleRate, want, 0.05);
        device_->close(id);
    }
}

// ---------------------------------------------------------------- device semantics

fs::path writeTemp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // The given name comes last so that its extension survives, and open() goes by the extension.
    // The stream is a temporary, closed at the end of its statement, so the file is complete when
    // the path is returned. The caller removes it.
    fs::path p = fs::temp_directory_path() / ("tumbly-audio-test-" + name);
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
}
std::vector<std::uint8_t> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// Least significant byte first, as RIFF sizes are stored: 5 becomes 05 00 00 00.
void putLe32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

TEST_F(AudioTest, RmiPlaysLikeItsSmf) {
    const auto smf = readFile(kCorpus / "midi" / "jazz__test-c-major-scale.mid");
    std::vector<std::uint8_t> body = {'R', 'M', 'I', 'D', 'I', 'N', 'F', 'O'};
    // The size counts the five letters only. The zero after them is padding to an even length, and
    // a reader that does not skip it looks for the next chunk one byte too early.
    putLe32(body, 5);
    body.insert(body.end(), {'h', 'e', 'l', 'l', 'o', 0});  // odd chunk, padded
    body.insert(body.end(), {'d', 'a', 't', 'a'});
    putLe32(body, static_cast<std::uint32_t>(smf.size()));
    body.insert(body.end(), smf.begin(), smf.end());
    std::vector<std::uint8_t> rmi = {'R', 'I', 'F', 'F'};
    // The RIFF size covers everything after itself, from RMID on: 26 bytes of form type, chunk
    // headers and text, plus the MIDI file.
    putLe32(rmi, static_cast<std::uint32_t>(body.size()));
    rmi.insert(rmi.end(), body.begin(), body.end());

    const fs::path path = writeTemp("scale.RMI", rmi);
    const int id = device_->open(path.string());
    ASSERT_NE(id, 0) << device_->lastError();
    const auto frames = playToNotification(id, 10);
    ASSERT_TRUE(frames);
    EXPECT_NEAR(static_cast<double>(*frames) / kSampleRate, 4.0, 0.05);
    device_->close(id);
    fs::remove(path);
}

TEST_F(AudioTest, OpenRefusesOtherTypesAndMissingFilesAndSaysWhy) {
    // The contents are a good MIDI file, so only the extension can be the reason for refusing it.
    // The next two are the reverse: an accepted extension over contents of another kind.
    const fs::path txt = writeTemp("scale.txt", readFile(kCorpus / "midi" / "jazz__test-c-major-scale.mid"));
    const fs::path aiffAsWav = writeTemp("aiff.wav", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'});
    const fs::path textAsMid = writeTemp("text.mid", {'h', 'e', 'l', 'l', 'o'});
    const struct {
        fs::path path;
        const char* why;
    } rows[] = {
        {txt, "It is not a MIDI or WAV file."},
        {aiffAsWav, "It is not a WAV file we can read."},
        {textAsMid, "It is not a MIDI file we can read."},
        {"/nonexistent/tune.mid", "The file was not found."},
        {"/nonexistent/tune.wav", "The file was not found."},
        {fs::temp_directory_path(), "It is not a MIDI or WAV file."},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(device_->open(row.path.string()), 0) << row.path;
        EXPECT_EQ(device_->lastError(), row.why) << row.path;
        // The jukebox then plays the id it had; the reason stays the open's.
        EXPECT_FALSE(device_->play(0, false));
        EXPECT_EQ(device_->lastError(), row.why) << row.path;
    }
    for (const fs::path& p : {txt, aiffAsWav, textAsMid}) fs::remove(p);
}

struct StopOrClose {
    const char* name;
    // A pointer to the member function lets one test body check stop and close against the same
    // rules.
    bool (EngineMediaDevice::*call)(int);
};
void PrintTo(const StopOrClose& s, std::ostream* os) {
    *os << s.name;
}
class EndingTest : public AudioTest, public ::testing::WithParamInterface<StopOrClose> {};

TEST_P(EndingTest, NotifiesOnceAfterTheCallAndSilencesWithinHalfASecond) {
    // One tune and one WAV file, both longer than the 2 s played before the call: about 297 s and
    // 6 s. The notice that follows therefore comes from the call and not from the natural end.
    for (const char* file : {"midi/tonejs__bach_846.mid", "wav/wavefilejs__RIFX-16bit-mono.wav"}) {
        SCOPED_TRACE(file);
        const int id = device_->open((kCorpus / file).string());
        ASSERT_NE(id, 0);
        ASSERT_TRUE(device_->play(id, true));
        const auto before = renderSeconds(2.0);
        ASSERT_GT(peak(before), 500) << "should be sounding";
        ASSERT_EQ(queue_.notified, 0);

        EXPECT_TRUE((device_.get()->*GetParam().call)(id));
        EXPECT_EQ(queue_.notified, 0) << "never inside the call";
        const auto after = renderSeconds(1.0);
        EXPECT_EQ(queue_.notified, 1);
        // Faded, not cut: the first milliseconds are no louder than the music was,
        // and from half a second on there is nothing.
        EXPECT_LE(peak(std::vector<std::int16_t>(after.begin(), after.begin() + 441 * 2)), peak(before));
        // The index is half a second of frames, doubled for the two channels; all from there to
        // the end must be exactly zero.
        EXPECT_EQ(peak(after, static_cast<std::size_t>(kSampleRate / 2) * 2), 0);

        EXPECT_FALSE(device_->stop(id + 1000));
        EXPECT_FALSE(device_->close(id + 1000));
        // After stop the id is still open and close must succeed; after close it is gone and may
        // fail. close comes first in the condition so that it runs in both cases, and the checks
        // below can count on a closed id.
        EXPECT_TRUE(device_->close(id) || GetParam().call == &EngineMediaDevice::close);
        EXPECT_FALSE(device_->stop(id)) << "closed";
        EXPECT_FALSE(device_->close(id)) << "closed";
        EXPECT_FALSE(device_->play(id, true)) << "closed";
        // Closing a tune that was already stopped must not bring a second notice. The count is
        // then set back, since the next file uses the same queue.
        renderSeconds(0.5);
        EXPECT_EQ(queue_.notified, 1);
        queue_.notified = 0;
    }
}
INSTANTIATE_TEST_SUITE_P(Device, EndingTest,
                         ::testing::Values(StopOrClose{"Stop", &EngineMediaDevice::stop},
                                           StopOrClose{"Close", &EngineMediaDevice::close}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(AudioTest, PlayWithoutNotifyAndStopWhileIdleSayNothing) {
    const int id = device_->open((kCorpus / "midi" / "jazz__test-track-length.mid").string());
    ASSERT_NE(id, 0);
    EXPECT_TRUE(device_->stop(id)) << "open but not playing";
    ASSERT_TRUE(device_->play(id, false));
    // The tune lasts 1.5 s, so this runs past its natural end, which must pass without a notice as
    // none was asked for. Stopping it after that still succeeds, because the id stays open until
    // close.
    renderSeconds(2.5);
    EXPECT_TRUE(device_->stop(id));
    EXPECT_TRUE(device_->close(id));
    renderSeconds(0.2);
    EXPECT_EQ(queue_.notified, 0);
    EXPECT_TRUE(queue_.pending.empty());
}

TEST_F(AudioTest, PlayAgainRestartsAndNotifiesTheCutPlay) {
    const int id = device_->open((kCorpus / "midi" / "jazz__test-c-major-scale.mid").string());
    ASSERT_NE(id, 0);
    ASSERT_TRUE(device_->play(id, true));
    // Three of the tune's four seconds, so the second play cuts the first one short.
    renderSeconds(3.0);
    const auto frames = playToNotification(id, 10);  // plays again from the start
    EXPECT_EQ(queue_.notified, 1);
    ASSERT_TRUE(frames);
    EXPECT_NEAR(static_cast<double>(*frames) / kSampleRate, 0.0, 0.05) << "the cut play's notice";
    // The first notice belonged to the cut play. This second wait is for the restarted one, and
    // goes block by block with a bound of 10 s.
    const int before = queue_.notified;
    long more = 0;
    while (queue_.notified == before && more < 10 * kSampleRate) {
        renderFrames(kBlock, &queue_);
        more += kBlock;
    }
    // The whole tune again, after the cut one has faded out.
    EXPECT_GE(static_cast<double>(more) / kSampleRate, 4.0 - 0.05);
    // Looser than the lower bound, to leave room for the fade of the cut play.
    EXPECT_LE(static_cast<double>(more) / kSampleRate, 4.0 + 0.1);
    device_->close(id);
}

// ---------------------------------------------------------------- coin sounds

std::vector<std::uint8_t> coinImage(double seconds) {
    return ToneImage(seconds);
}

TEST_F(AudioTest, CoinSoundFromMemoryPlaysToItsEnd) {
    EngineSoundPlayer player(*engine_);
    int ended = 0;
    // A handle of 0 means the sound could not be started, as the four bytes of nonsense at the end
    // show.
    const std::uint64_t handle = player.startSound(coinImage(0.3), [&] { ++ended; });
    ASSERT_NE(handle, 0u);
    EXPECT_FALSE(player.soundFinished(handle));
    long frames = 0;
    std::vector<std::int16_t> all;
    while (!player.soundFinished(handle) && frames < 2 * kSampleRate) {
        // No queue is passed: the player was given its callback directly and takes no poster. The
        // blocks are gathered so that the peak can be judged over the whole sound.
        const auto out = renderFrames(kBlock);
        all.insert(all.end(), out.begin(), out.end());
        frames += kBlock;
    }
    EXPECT_NEAR(static_cast<double>(frames) / kSampleRate, 0.3, 0.05);
    EXPECT_EQ(ended, 1);
    EXPECT_GT(peak(all), 10000);
    EXPECT_LT(peak(all), 32767) << "never clipped";
    EXPECT_EQ(player.startSound({'n', 'o', 'p', 'e'}), 0u);
}

// The name must open the line and should include the colon. stol skips the blanks after it, so a
// Threads line with a tab and a 1 gives 1. -1 means that the field, or the file, could not be
// read.
long StatusField(const char* name) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::strlen(name)));
    return -1;
}

// A closed tune's pinned samples are freed once the music stops, with no thread
// left behind to retry: the heap goes back to where it was before the tune.
TEST(PresetPins, ClosingATuneFreesItsSamples) {
    // An engine of its own, so that nothing from other tests is in the counts. It is declared
    // first and so destroyed last, after the device and the queue that work with it.
    Engine engine(Engine::Mode::Offline, {"/usr/share/sounds/sf2/default-GM.sf2"});
    PostQueue queue;
    EngineMediaDevice device(engine, queue.poster(), queue.onNotify());
    ASSERT_TRUE(engine.waitForSoundFont());
    // Made before the heap is measured and used for every block, so rendering adds no buffers of
    // the test's own to the figures.
    std::vector<std::int16_t> block(2 * kBlock);
    auto render = [&](double seconds) {
        for (long f = 0; f < seconds * kSampleRate; f += kBlock) {
            engine.render(block.data(), kBlock);
            queue.drain();
        }
    };
    // Only this thread is left once the SoundFont's loader has ended (no device here).
    for (int i = 0; i < 200 && StatusField("Threads:") > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(StatusField("Threads:"), 1);
    // Bytes in use on the heap with the SoundFont loaded. It is taken after the loader thread has
    // ended, whose own allocations could otherwise shift it.
    const std::size_t before = mallinfo2().uordblks;
    for (const char* tune : {"saints.mid", "rave_on.mid", "Birthday.mid"}) {
        SCOPED_TRACE(tune);
        const int id = device.open((fs::path(TUMBLY_MUSIC_DIR) / tune).string());
        ASSERT_NE(id, 0) << device.lastError();
        ASSERT_TRUE(device.play(id, false));
        render(1.0);
        EXPECT_GT(mallinfo2().uordblks, before + 1'000'000) << "the tune's samples are in memory";
        device.close(id);
        // Closing only begins the end of the music. With no audio device nothing moves on unless
        // the test renders, so this half second is what lets the fade finish and the samples go.
        render(0.5);
        // Every tune is held to the same first figure, so small leaks add up: 30 KB lost on each
        // would pass twice and fail on the third, at 90 KB against 64 KB.
        EXPECT_LE(mallinfo2().uordblks, before + 64 * 1024);
        EXPECT_EQ(StatusField("Threads:"), 1) << "FluidSynth started a thread to retry freeing the samples";
    }
}

// The jukebox plays a tune and stops it; then Add Tunes previews another, at once (the
// closed tune still fading) or later. The preview is heard throughout: every half
// second of it is loud, as it is when played alone.
TEST(PresetPins, PreviewAfterAClosedTuneIsHeardThroughout) {
    Engine engine(Engine::Mode::Offline, {"/usr/share/sounds/sf2/default-GM.sf2"});
    PostQueue queue;
    EngineMediaDevice device(engine, queue.poster(), queue.onNotify());
    ASSERT_TRUE(engine.waitForSoundFont());
    auto render = [&](double seconds) {
        // A gap of 0.0 gives an empty buffer and renders no block at all, so the preview is then
        // opened with the closed tune's fade not yet begun to play out.
        std::vector<std::int16_t> out(static_cast<std::size_t>(seconds * kSampleRate) * 2);
        for (std::size_t f = 0; f < out.size() / 2; f += kBlock) {
            engine.render(out.data() + 2 * f, static_cast<int>(std::min<std::size_t>(kBlock, out.size() / 2 - f)));
            queue.drain();
        }
        return out;
    };
    const fs::path music = TUMBLY_MUSIC_DIR;
    // The loudest sample of every half second.
    auto preview = [&] {
        const int id = device.open((music / "rave_on.mid").string());
        EXPECT_NE(id, 0) << device.lastError();
        EXPECT_TRUE(device.play(id, false));
        const auto heard = render(3.0);
        device.close(id);
        // Lets the preview's own fade run out, so that it does not add to what the next round
        // hears.
        render(0.5);
        std::vector<int> peaks;
        // Half a second in samples: the frames first, then two channels. The 3 s heard give six
        // peaks, and an incomplete half second at the end would be left out.
        const std::size_t half = kSampleRate / 2 * 2;
        for (std::size_t at = 0; at + half <= heard.size(); at += half) {
            int loudest = 0;
            for (std::size_t i = at; i < at + half; ++i) loudest = std::max(loudest, std::abs(int{heard[i]}));
            peaks.push_back(loudest);
        }
        return peaks;
    };
    // The yardstick, taken before any other tune has played. Each peak must pass 800, or half of
    // it would be too low a mark to tell music from near silence.
    const std::vector<int> alone = preview();
    for (const int p : alone) ASSERT_GT(p, 800) << "the preview alone has quiet half seconds";
    for (const double gap : {0.0, 0.02, 0.1, 1.0}) {
        SCOPED_TRACE("preview " + std::to_string(gap) + " s after the close");
        const int tune = device.open((music / "saints.mid").string());
        ASSERT_NE(tune, 0) << device.lastError();
        ASSERT_TRUE(device.play(tune, true));
        render(1.0);
        // Stop and close as two calls, so the close meets a tune that is already fading.
        device.stop(tune);
        device.close(tune);
        render(gap);
        const std::vector<int> after = preview();
        // Both runs render the same length, so the indexes match. Half the level heard alone
        // leaves room for small differences but not for missing notes; index 3 is the half second
        // that starts at 1.5 s.
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_GT(after[i], alone[i] / 2) << "quiet from " << i / 2.0 << " s";
    }
}

TEST(AudioDevice, PlayToEndTakesTheSoundsTimeOnTheDummyDriver) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // In this mode SDL asks for the audio itself and the test renders nothing. The driver is
    // chosen by the variable above, which must be set before the engine opens its output.
    Engine engine(Engine::Mode::Device);
    ASSERT_TRUE(engine.available());
    EngineSoundPlayer player(engine);
    const auto start = std::chrono::steady_clock::now();
    player.playToEnd(coinImage(0.4));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A little under the sound's 0.4 s, to allow for timing. There is no upper bound, since a busy
    // machine may take longer.
    EXPECT_GE(took, 0.35) << "returned before the sound had played";
}

TEST(AudioDevice, NoSoundFontFailsMidiOpensAndSaysSoOnce) {
    Engine engine(Engine::Mode::Offline, {"/nonexistent/a.sf2", "/nonexistent/b.sf3"});
    PostQueue queue;
    EngineMediaDevice device(engine, queue.poster(), queue.onNotify());
    ::testing::internal::CaptureStderr();
    // The capture starts after the engine is made, so the report has to come while these two opens
    // run, and the second must not repeat it.
    EXPECT_EQ(device.open((kCorpus / "midi" / "jazz__test-c-major-scale.mid").string()), 0);
    EXPECT_EQ(device.open((kCorpus / "midi" / "tonejs__beat.mid").string()), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("/nonexistent/a.sf2"), std::string::npos) << said;
    EXPECT_NE(said.find("/nonexistent/b.sf3"), std::string::npos) << said;
    EXPECT_NE(said.find("fluid-soundfont-gm"), std::string::npos) << said;
    // The first and the last place of the name are the same only if it occurs once. Both would
    // also be equal if it were absent, which the check before this one rules out.
    EXPECT_EQ(said.find("fluid-soundfont-gm"), said.rfind("fluid-soundfont-gm")) << "only once";
    // WAV needs no SoundFont.
    EXPECT_NE(device.open((kCorpus / "wav" / "rbwavefile__stereo_pcm_16_44100.wav").string()), 0);
}

TEST(AudioDevice, NoOutputFailsEveryOpen) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ::testing::internal::CaptureStderr();
    // Captured around the constructor alone, so the missing output must be reported there and not
    // at the first open.
    Engine engine(Engine::Mode::Device);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ::unsetenv("SDL_AUDIODRIVER");
    EXPECT_FALSE(engine.available());
    EXPECT_NE(said.find("no audio output"), std::string::npos) << said;
    PostQueue queue;
    EngineMediaDevice device(engine, queue.poster(), queue.onNotify());
    // With no output even a WAV file is refused, unlike in the test above, where only the
    // SoundFont is absent.
    EXPECT_EQ(device.open((kCorpus / "wav" / "rbwavefile__stereo_pcm_16_44100.wav").string()), 0);
    EXPECT_EQ(device.open((kCorpus / "midi" / "jazz__test-c-major-scale.mid").string()), 0);
    EngineSoundPlayer player(engine);
    // Nothing is asserted; waiting for a sound that cannot play would show as a test that hangs.
    player.playToEnd(coinImage(0.2));  // returns at once
}

}  // namespace
}  // namespace tumbly::audio
