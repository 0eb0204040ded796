// A tune's words from small karaoke and lyric files written here: which events count,
// how they break into lines, and which line is sung how far at a given time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/lyrics.h"
#include "audio/media_device.h"
#include "audio/mixer.h"
#include "core/lyrics.h"
#include "post_queue.h"

namespace tumbly::audio {
namespace {

namespace fs = std::filesystem;

// Timed events of one track; with 500 ticks per quarter at 120 bpm a tick is 1 ms.
struct Event {
    std::uint32_t tick;
    std::string bytes;  // the event after its delta time
};
Event Text(std::uint32_t tick, std::uint8_t type, const std::string& text) {
    return {tick, std::string{'\xFF', static_cast<char>(type), static_cast<char>(text.size())} + text};
}
Event Words(std::uint32_t tick, const std::string& text) {
    return Text(tick, 0x01, text);
}
Event Lyric(std::uint32_t tick, const std::string& text) {
    return Text(tick, 0x05, text);
}
Event Note(std::uint32_t tick, bool on) {
    return {tick, std::string{static_cast<char>(on ? 0x90 : 0x80), 60, on ? '\x60' : '\x00'}};
}

std::string Be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string Vlq(std::uint32_t v) {
    std::string out(1, static_cast<char>(v & 0x7F));
    while (v >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    return out;
}
std::string Smf(const std::vector<std::vector<Event>>& tracks) {
    std::string out = "MThd" + Be32(6) + std::string{0, 1, 0, static_cast<char>(tracks.size()), 0x01, '\xF4'};
    for (const auto& events : tracks) {
        std::string body;
        std::uint32_t at = 0;
        for (const Event& e : events) {
            body += Vlq(e.tick - at) + e.bytes;
            at = e.tick;
        }
        body += std::string{0, '\xFF', 0x2F, 0};
        out += "MTrk" + Be32(static_cast<std::uint32_t>(body.size())) + body;
    }
    return out;
}

// A karaoke file as they are written: headers in the first track, the words with their
// line marks in the second, a credit and the music in a third.
std::string KaraokeFile() {
    return Smf({
        {{0, "\xFF\x51\x03\x07\xA1\x20"}, Words(0, "@KMIDI KARAOKE FILE")},
        {Words(0, "@LENGL"), Words(0, "@THappy Birthday"), Words(0, "@TTraditional"), Words(3000, "\\Hap"),
         Words(3500, "py "), Words(4000, "birth"), Words(4500, "day "), Words(5000, "to "), Words(5500, "you"),
         Words(6000, "/Hap"), Words(6500, "py "), Words(7000, "birth"), Words(7500, "day"), Words(9500, "\\"),
         Words(12000, "/dear "), Words(12500, "Tum"), Words(13000, "bly")},
        {Words(0, "Sequenced for the tests"), Note(3000, true), Note(14000, false)},
    });
}

Lyrics Read(const std::string& file) {
    MidiSong song;
    std::string error;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    EXPECT_TRUE(parseSmf(bytes, kSampleRate, song, error)) << error;
    return LyricsOf(song.texts, kSampleRate);
}

std::vector<std::string> LineTexts(const Lyrics& lyrics) {
    std::vector<std::string> out;
    for (const LyricLine& line : lyrics.lines) out.push_back(line.text());
    return out;
}

TEST(Lyrics, KaraokeLinesAreSungSyllableBySyllable) {
    const Lyrics lyrics = Read(KaraokeFile());
    ASSERT_EQ(LineTexts(lyrics), (std::vector<std::string>{"Happy birthday to you", "Happy birthday", "dear Tumbly"}))
        << "headers, credits and the empty verse mark are not words";
    struct Case {
        int ms;
        int line;
        std::string sung;
    };
    const Case cases[] = {
        {0, -1, ""},       // the intro: the tune's name
        {999, -1, ""},     //
        {1000, 0, ""},     // the first line shows ahead of its first syllable
        {2999, 0, ""},     //
        {3000, 0, "Hap"},  //
        {4200, 0, "Happy birth"},
        {5999, 0, "Happy birthday to you"},
        {6000, 1, "Hap"},  // the next line follows at once
        {7600, 1, "Happy birthday"},
        {8999, 1, "Happy birthday"},  // held a moment after its last syllable
        {9000, -1, ""},               // then the name through the break
        {10000, 2, ""},               // until the next line is near
        {13000, 2, "dear Tumbly"},
        {14499, 2, "dear Tumbly"},
        {14500, -1, ""},  // the ending
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        const SungLine sung = LyricsAt(lyrics, std::int64_t{c.ms} * 1000);
        EXPECT_EQ(sung.line, c.line);
        if (c.line >= 0) {
            EXPECT_EQ(lyrics.lines[static_cast<std::size_t>(c.line)].text().substr(0, sung.sungBytes), c.sung);
        }
    }
    EXPECT_EQ(WholeText(lyrics), "Happy birthday to you\nHappy birthday\ndear Tumbly");
}

TEST(Lyrics, WhichEventsAreWords) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> lines;
    };
    std::vector<Event> longLine;
    for (std::uint32_t i = 0; i < 30; ++i) longLine.push_back(Lyric(1000 + 100 * i, "la "));
    const Case cases[] = {
        {"lyric events win over text, their line ends break lines, old 8-bit text becomes UTF-8",
         Smf({{Words(0, "/not the words"), Lyric(1000, "Ol\xE9 "), Lyric(1500, "ol\xE9\r"),
               Lyric(2000,
                     "\x93"
                     "Bravo\x94\n")},
              {Lyric(0, "x")}}),
         {"Olé olé", "“Bravo”"}},
        {"UTF-8 stays as it is",
         Smf({{Lyric(1000, "Caf\xC3\xA9 "), Lyric(1200, "\xC3\xA0 "), Lyric(1400, "deux")}}),
         {"Café à deux"}},
        {"text events without karaoke marks are credits, not words",
         Smf({{Words(0, "Copyright nobody"), Words(0, "Sequenced with care"), Words(5000, "Chorus"), Note(0, true),
               Note(9000, false)}}),
         {}},
        {"a tune without any text", Smf({{Note(0, true), Note(1000, false)}}), {}},
        {"the track with the most words is read",
         Smf({{Words(0, "@KMIDI KARAOKE FILE"), Words(500, "/credit")},
              {Words(1000, "\\one "), Words(1500, "two "), Words(2000, "three")}}),
         {"one two three"}},
        {"a tune without line ends is broken between words",
         Smf({longLine}),
         {"la la la la la la la la la la la la la la", "la la la la la la la la la la la la la la", "la la"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LineTexts(Read(c.file)), c.lines);
    }
}

// The device reports the words and the length from the one reading of the open.
TEST(Lyrics, TheMusicDeviceReportsTheWordsItRead) {
    Engine engine(Engine::Mode::Offline);
    ASSERT_TRUE(engine.waitForSoundFont()) << "the tests need fluid-soundfont-gm";
    PostQueue queue;
    EngineMediaDevice device(engine, queue.poster(), queue.onNotify());
    const fs::path dir = fs::temp_directory_path() / ("tumbly-lyrics-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path kar = dir / "Birthday.KAR";
    std::ofstream(kar, std::ios::binary) << KaraokeFile();

    const int id = device.open(kar.string());
    ASSERT_NE(id, 0) << device.lastError();
    EXPECT_EQ(device.lyrics(id), Read(KaraokeFile()));
    EXPECT_EQ(device.lengthMicros(id), 14'000'000);
    EXPECT_EQ(device.fileLengthMicros(kar.string()), device.lengthMicros(id)) << "one reader, one length";
    device.close(id);
    EXPECT_TRUE(device.lyrics(id).empty()) << "closed";

    const int plain = device.open((fs::path(TUMBLY_MUSIC_DIR) / "Birthday.mid").string());
    ASSERT_NE(plain, 0) << device.lastError();
    EXPECT_TRUE(device.lyrics(plain).empty());
    device.close(plain);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tumbly::audio
