// The Standard MIDI File reader on tiny hand-made files: timing, tolerance, refusal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/smf.h"

namespace tumbly::audio {
namespace {

using Bytes = std::vector<std::uint8_t>;
// At the default tempo of 120 bpm a quarter note is half a second, 22050 frames; the expected
// frames below build on that.
constexpr int kRate = 44100;

// MIDI files store their numbers with the high byte first.
Bytes be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}
// RIFF sizes are low byte first, the reverse of the MIDI chunks they wrap.
Bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}
void append(Bytes& to, const Bytes& b) {
    to.insert(to.end(), b.begin(), b.end());
}
// Builds id, length and body. The default for declared is a marker for the body's true size; any
// other value is written as it stands, which lets a test announce more bytes than follow.
Bytes chunk(const char* id, const Bytes& body, std::uint32_t declared = 0xFFFFFFFF) {
    Bytes out(id, id + 4);
    append(out, be32(declared == 0xFFFFFFFF ? static_cast<std::uint32_t>(body.size()) : declared));
    append(out, body);
    return out;
}
// The header body is three 16-bit numbers: format, track count and division. Called with no tracks
// it gives a bare header with a count of 0, to which some tests append chunks by hand; the reader
// therefore has to go by the chunks it finds.
Bytes smf(int format, std::uint16_t division, const std::vector<Bytes>& tracks) {
    Bytes out = chunk("MThd", {0, static_cast<std::uint8_t>(format), 0, static_cast<std::uint8_t>(tracks.size()),
                               static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)});
    for (const Bytes& t : tracks) append(out, chunk("MTrk", t));
    return out;
}
// Delta time 0, then the End-of-Track meta event.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};
// One quarter note of middle C on channel 0 (96 ticks per quarter).
const Bytes kQuarter = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0};

// A refused file is recorded as a failure but does not stop the test, so callers check the event
// count before indexing.
MidiSong parse(const Bytes& b) {
    MidiSong song;
    std::string error;
    EXPECT_TRUE(parseSmf(b, kRate, song, error)) << error;
    return song;
}

// The standard lets meta and SysEx events cancel running status, yet files rely on it lasting. The
// notes 62 and 64 have no status byte here and are readable only if 0x90 is remembered across
// both.
TEST(Smf, RunningStatusSurvivesMetaAndSysEx) {
    Bytes t = {0x00, 0x90, 60,   100,  0x00, 0xFF, 0x01, 0x02, 'h', 'i',  // text meta
               0x60, 62,   100,                                           // running status after meta
               0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,                        // SysEx
               0x60, 64,   100};                                          // running status after SysEx
    append(t, kEnd);
    const MidiSong song = parse(smf(0, 96, {t}));
    // Three notes and the SysEx; the text meta is not among the events.
    ASSERT_EQ(song.events.size(), 4u);
    EXPECT_EQ(song.events[1].data1, 62);
    EXPECT_EQ(song.events[2].status, 0xF0);
    EXPECT_EQ(song.sysex(song.events[2]).size(), 2u);  // F7 dropped
    EXPECT_EQ(song.events[3].data1, 64);
    EXPECT_EQ(song.events[3].frame, kRate);  // two quarters at 120 bpm
}

// The tempo change lies in a track without notes, so the tracks have to be merged by tick before
// any time is computed.
TEST(Smf, TempoOfOneTrackTimesTheOthers) {
    // Format 1: the tempo track halves the tempo after one quarter.
    Bytes tempo = {0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};  // 1,000,000 us per quarter
    append(tempo, kEnd);
    // The delta 0x81 0x40 is 1 * 128 + 64 = 192 ticks, two quarters.
    Bytes notes = {0x00, 0x90, 60, 100, 0x81, 0x40, 0x80, 60, 0};  // note off after 192 ticks
    append(notes, kEnd);
    const MidiSong song = parse(smf(1, 96, {tempo, notes}));
    ASSERT_EQ(song.events.size(), 2u);
    // The first 96 ticks take 22050 frames and the next 96, at the slower tempo, 44100: frame
    // 66150.
    EXPECT_EQ(song.events[1].frame, kRate / 2 + kRate);  // 0.5 s, then 1 s
    EXPECT_EQ(song.endFrame, song.events[1].frame);
}

// In format 2 the tracks are separate pieces: each starts where the one before ended, and its
// tempo does not carry over.
TEST(Smf, FormatTwoPlaysTracksOneAfterAnother) {
    Bytes first = {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};  // slow, for this track only
    append(first, kQuarter);
    append(first, kEnd);
    Bytes second = kQuarter;
    append(second, kEnd);
    const MidiSong song = parse(smf(2, 96, {first, second}));
    ASSERT_EQ(song.events.size(), 4u);
    EXPECT_EQ(song.events[2].frame, kRate);       // after the first track's 1 s
    EXPECT_EQ(song.endFrame, kRate + kRate / 2);  // the second runs at 120 bpm
}

TEST(Smf, EndIsTheLastEventEvenWithoutNotes) {
    // 0x83 0x60 is 3 * 128 + 96 = 480 ticks, five quarters or 2.5 seconds.
    const Bytes t = {0x83, 0x60, 0xFF, 0x2F, 0x00};  // End-of-Track after 480 ticks
    EXPECT_EQ(parse(smf(0, 96, {t})).endFrame, 5 * kRate / 2);
}

// A file cut off in transfer still plays: the complete events stay, the half-read note is dropped,
// and the end is that of the last whole event.
TEST(Smf, TruncatedTrackKeepsWhatWasRead) {
    Bytes t = kQuarter;
    append(t, {0x00, 0x90, 62});  // cut inside the next note
    Bytes file = smf(0, 96, {});
    append(file, chunk("MTrk", t, 1000));  // declared longer than the file
    const MidiSong song = parse(file);
    EXPECT_EQ(song.events.size(), 2u);
    EXPECT_EQ(song.endFrame, kRate / 2);
}

TEST(Smf, SkipsUnknownChunksAndSystemBytes) {
    // F8 stands alone and F2 has two data bytes. Skipping the wrong number would make the reader
    // take the next delta time for something else.
    Bytes t = {0x00, 0xF8, 0x00, 0xF2, 0x01, 0x02};  // real-time and song position
    append(t, kQuarter);
    append(t, kEnd);
    Bytes file = smf(0, 96, {});
    // Three bytes and no padding: MIDI chunks, unlike RIFF ones, follow each other directly even
    // at odd sizes.
    append(file, chunk("Junk", {1, 2, 3}));
    append(file, chunk("MTrk", t));
    const MidiSong song = parse(file);
    EXPECT_EQ(song.events.size(), 2u);
    EXPECT_EQ(song.endFrame, kRate / 2);
}

TEST(Smf, SmpteDivision) {
    // 25 frames of 40 ticks: one tick is a millisecond, whatever the tempo.
    Bytes t = {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x87, 0x68, 0xFF, 0x2F, 0x00};
    // The division's high byte 0xE7 is -25 and its low byte 0x28 is 40, so a second has 1000
    // ticks. The delta 0x87 0x68 is 7 * 128 + 104 = 1000 ticks, one second in spite of the tempo
    // event.
    EXPECT_EQ(parse(smf(0, 0xE728, {t})).endFrame, kRate);
}

TEST(Smf, RefusesWhatIsNotPlayable) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes notMidi(20, 'x');
    Bytes format3 = smf(3, 96, {kEnd});
    Bytes badSmpte = smf(0, 0xF060, {kEnd});
    // Ticks are divided by the division to get time, so zero has no meaning.
    Bytes zeroDivision = smf(0, 0, {kEnd});
    Bytes noTracks = smf(1, 96, {});
    Bytes onlyOtherChunks = smf(0, 96, {});
    // Chunk ids are case-sensitive: mTrk is an unknown chunk and leaves the file without a track.
    append(onlyOtherChunks, chunk("mTrk", kEnd));
    // Announces six header bytes and ends after two.
    Bytes shortHeader = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0};
    for (const Case& c : {Case{"text", notMidi}, Case{"format 3", format3}, Case{"SMPTE -16 fps", badSmpte},
                          Case{"division 0", zeroDivision}, Case{"no tracks", noTracks},
                          Case{"no MTrk", onlyOtherChunks}, Case{"short header", shortHeader}, Case{"empty", {}}}) {
        MidiSong song;
        std::string error;
        EXPECT_FALSE(parseSmf(c.bytes, kRate, song, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(Smf, RmidUnwrapsItsDataChunkPastPaddedChunks) {
    Bytes inner = smf(0, 96, {kEnd});
    Bytes body = {'R', 'M', 'I', 'D', 'L', 'I', 'S', 'T'};
    append(body, le32(3));
    // The size says 3 but four bytes are written. A reader that ignores the pad byte would look
    // for the data chunk one byte early and miss it.
    append(body, {'a', 'b', 'c', 0});  // odd size, pad byte
    append(body, {'d', 'a', 't', 'a'});
    append(body, le32(static_cast<std::uint32_t>(inner.size())));
    append(body, inner);
    Bytes riff = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after itself, the RMID form type included.
    append(riff, le32(static_cast<std::uint32_t>(body.size())));
    append(riff, body);
    const auto out = unwrapRmid(riff);
    EXPECT_EQ(Bytes(out.begin(), out.end()), inner);

    Bytes noData = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'};
    // An RMID without a data chunk gives nothing, not the wrapper itself.
    EXPECT_TRUE(unwrapRmid(noData).empty());
    EXPECT_EQ(unwrapRmid(inner).size(), inner.size());  // a plain SMF passes through
}

// The requests come in the order the tune makes them. The SysEx alone already adds one: channel 3
// turns into a rhythm part while its program is still 0, hence {128, 0} before kit 25. Its
// checksum byte 0x16 is 128 minus the sum 0x40 + 0x14 + 0x15 + 0x01 = 106.
TEST(Smf, NotesThePresetsTheTuneSelects) {
    const Bytes t = {0x00, 0xB0, 0x00, 8, 0x00, 0xC0, 25,  // bank 8, guitar
                     0x00, 0xC9, 16,                       // drum kit 16
                     // GS: part 4 (channel 3) becomes a rhythm part, then kit 25
                     0x00, 0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x14, 0x15, 0x01, 0x16, 0xF7, 0x00, 0xC3, 25, 0x00,
                     0xFF, 0x2F, 0x00};
    const MidiSong song = parse(smf(0, 96, {t}));
    const std::vector<PresetRequest> expected = {{8, 25, false}, {128, 16, true}, {128, 0, true}, {128, 25, true}};
    EXPECT_EQ(song.presets, expected);
}

}  // namespace
}  // namespace tumbly::audio
