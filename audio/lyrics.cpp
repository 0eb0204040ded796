// Karaoke files keep their words as text events, one syllable each, with their own
// marks for lines and headers; other tunes use lyric events with line ends.
#include "audio/lyrics.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

namespace tumbly::audio {
namespace {

// Lines the face can show a good part of; a tune without line marks is broken at word
// boundaries past the first length, anywhere past the second.
constexpr std::size_t kWordBreakAt = 40;
// Both limits count bytes, as length_() adds up string sizes, so a line of two-byte letters
// reaches them in half as many letters.
constexpr std::size_t kLongestLine = 80;

bool IsUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many bytes must follow: 0xC3 gives 1, 0xE2 gives 2, 0xF0 gives
        // 3. The value 4 marks a byte that cannot start a character, such as a stray 0x80, or 0xC0
        // and 0xF5.
        const std::size_t more = c < 0x80                          ? 0
                                 : c >= 0xC2 && (c & 0xE0) == 0xC0 ? 1
                                 : (c & 0xF0) == 0xE0              ? 2
                                 : c <= 0xF4 && (c & 0xF8) == 0xF0 ? 3
                                                                   : 4;
        // A sequence cut short by the end fails: 0xC3 alone has i = 0, more = 1 and size 1, and 0
        // + 1 >= 1. For ASCII the bound is raised by one so that the last byte of the text passes.
        if (more == 4 || i + more >= s.size() + (more == 0 ? 1 : 0)) return false;
        for (std::size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += 1 + more;
    }
    return true;
}

// Writes one to three bytes, enough for code points up to 0xFFFF, which takes in all that
// FromCp1252 passes. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Windows-1252's letters and marks in 0x80 to 0x9F; 0 where it has none.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Cannot fail: each byte gives one character, with "?" for the gaps in the table. From 0xA0 up the
// byte is its own code point, so 0xE9 goes out as C3 A9.
std::string FromCp1252(std::string_view s) {
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            AppendUtf8(out, kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : U'?');
        else
            AppendUtf8(out, c);
    }
    return out;
}

bool IsSpace(char c) {
    return c == ' ';
}

// Gathers syllables in line_ and moves each finished line to lyrics_. A stored line has at least
// one syllable, no space at its start and none at its end, so several breaks in a row count as
// one.
class LineBuilder {
public:
    void breakLine() {
        finish();
        line_ = {};
    }
    void add(std::int64_t micros, std::string text) {
        // Text of spaces alone is erased whole here, as the search gives npos, and the check below
        // then drops it.
        if (line_.syllables.empty()) text.erase(0, text.find_first_not_of(' '));
        if (text.empty() || text.find_first_not_of(' ') == std::string::npos) {
            // Spaces between words count with the words around them.
            if (!line_.syllables.empty()) line_.syllables.back().text += text;
            return;
        }
        const std::size_t length = length_();
        const bool atWord = IsSpace(text.front()) || (length > 0 && IsSpace(line_.syllables.back().text.back()));
        // With 41 bytes in the line, " love" starts a new one but "ing" after "sing" stays, until
        // the line would pass 80. A single syllable longer than 80 is kept whole on its own line,
        // as the break on an empty line does nothing.
        if ((length >= kWordBreakAt && atWord) || length + text.size() > kLongestLine) {
            breakLine();
            text.erase(0, text.find_first_not_of(' '));
        }
        line_.syllables.push_back({micros, std::move(text)});
    }
    Lyrics take() {
        finish();
        return std::move(lyrics_);
    }

private:
    std::size_t length_() const {
        std::size_t n = 0;
        for (const LyricSyllable& s : line_.syllables) n += s.text.size();
        return n;
    }
    void finish() {
        if (line_.syllables.empty()) return;
        std::string& last = line_.syllables.back().text;
        // add() stores no syllable of spaces alone, so this trims the end of the last one and
        // cannot empty it.
        last.erase(last.find_last_not_of(' ') + 1);
        lyrics_.lines.push_back(std::move(line_));
        line_ = {};
    }
    Lyrics lyrics_;
    LyricLine line_;
};

}  // namespace

// Settles the event type, then the track, then the encoding, and only then builds lines. Each text
// read must hold at least one byte, since front() is taken of it, and sampleRate must not be zero.
Lyrics LyricsOf(const std::vector<MidiText>& texts, int sampleRate) {
    const bool lyricEvents = std::any_of(texts.begin(), texts.end(), [](const MidiText& t) { return t.type == 0x05; });
    const std::uint8_t type = lyricEvents ? 0x05 : 0x01;
    auto header = [&](const MidiText& t) { return type == 0x01 && t.bytes.front() == '@'; };
    if (!lyricEvents && std::none_of(texts.begin(), texts.end(), [](const MidiText& t) {
            return t.type == 0x01 && (t.bytes.front() == '@' || t.bytes.front() == '/' || t.bytes.front() == '\\');
        }))
        return {};

    std::map<std::uint32_t, std::size_t> perTrack;
    for (const MidiText& t : texts)
        if (t.type == type && !header(t)) ++perTrack[t.track];
    // A tune with nothing but headers ends here; max_element below needs at least one entry to
    // point at.
    if (perTrack.empty()) return {};
    // On a tie the lowest track number wins, as the map is in track order and max_element keeps
    // the first of equals.
    const std::uint32_t track = std::max_element(perTrack.begin(), perTrack.end(), [](const auto& a, const auto& b) {
                                    return a.second < b.second;
                                })->first;

    std::vector<const MidiText*> words;
    // One encoding serves all the words: a single syllable that is not UTF-8 has every one read as
    // Windows-1252, so the reading cannot change in mid tune.
    bool utf8 = true;
    for (const MidiText& t : texts) {
        if (t.type != type || t.track != track || header(t)) continue;
        words.push_back(&t);
        utf8 = utf8 && IsUtf8(t.bytes);
    }

    LineBuilder lines;
    for (const MidiText* t : words) {
        const std::int64_t micros = static_cast<std::int64_t>(t->frame) * 1'000'000 / sampleRate;
        std::string text = utf8 ? t->bytes : FromCp1252(t->bytes);
        if (text.front() == '/' || text.front() == '\\') {
            lines.breakLine();
            text.erase(0, 1);
        }
        std::string part;
        for (const char c : text) {
            if (c == '\r' || c == '\n') {
                // For "foo\r\nbar" the line feed adds an empty part and breaks an empty line, both
                // without effect, so one break results. The clear() makes the moved-from string
                // fit for use again.
                lines.add(micros, std::move(part));
                part.clear();
                lines.breakLine();
            } else if (c == '\t') {
                part += ' ';
            } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
                // Compared as unsigned, since bytes of multi-byte letters can be negative as plain
                // char and would be dropped.
                part += c;
            }
        }
        lines.add(micros, std::move(part));
    }
    return lines.take();
}

}  // namespace tumbly::audio
