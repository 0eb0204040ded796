// A tune's lyrics as lines of timed syllables, which line is up at a moment of the tune
// and how much of it has been sung, and the "Sing along" switch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tumbly {

struct LyricSyllable {
    std::int64_t startMicros = 0;  // from the tune's start
    std::string text;              // UTF-8
    friend bool operator==(const LyricSyllable&, const LyricSyllable&) = default;
};

// A line holds at least one syllable, in time order, and some visible text.
struct LyricLine {
    std::vector<LyricSyllable> syllables;
    std::string text() const;
    std::int64_t startMicros() const { return syllables.front().startMicros; }
    std::int64_t lastMicros() const { return syllables.back().startMicros; }
    friend bool operator==(const LyricLine&, const LyricLine&) = default;
};

struct Lyrics {
    std::vector<LyricLine> lines;  // in time order
    bool empty() const { return lines.empty(); }
    friend bool operator==(const Lyrics&, const Lyrics&) = default;
};

// A line is shown this long before its first syllable when nothing is sung just
// before it, so the singer can read ahead.
inline constexpr std::int64_t kLyricLeadMicros = 2'000'000;
// A sung line stays this long after its last syllable starts, unless the next line
// starts sooner; after that (intro, breaks, the ending) the title line shows the tune's name.
inline constexpr std::int64_t kLyricHoldMicros = 1'500'000;

// What the title line shows of the lyrics at a moment: line -1 is none (the tune's
// name shows instead); sungBytes of the line's text have been sung.
struct SungLine {
    int line = -1;
    std::size_t sungBytes = 0;
    friend bool operator==(const SungLine&, const SungLine&) = default;
};
SungLine LyricsAt(const Lyrics& lyrics, std::int64_t micros);

// The whole text, one line of the tune to a line.
std::string WholeText(const Lyrics& lyrics);

// "Sing along": lyrics replace the tune's name on the title line. Karaoke files are
// made for it; for other MIDI files it is the user's choice, so their title line stays
// as it was until asked.
struct SingAlong {
    bool karaoke = true;     // .kar files
    bool otherMidi = false;  // .mid, .midi, .rmi
    bool appliesTo(std::string_view path) const;
    friend bool operator==(const SingAlong&, const SingAlong&) = default;
};

}  // namespace tumbly
