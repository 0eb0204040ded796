// Which lyric line is up, and how far it has been sung.
#include "lyrics.h"

#include <algorithm>

#include "tune_files.h"

namespace tumbly {
namespace {

// When line i starts to show: a little ahead of its first syllable, but not while the
// line before is still being held after its last one.
std::int64_t ShownFrom(const Lyrics& lyrics, std::size_t i) {
    const LyricLine& line = lyrics.lines[i];
    const std::int64_t ahead = line.startMicros() - kLyricLeadMicros;
    if (i == 0) return ahead;
    const std::int64_t held = lyrics.lines[i - 1].lastMicros() + kLyricHoldMicros;
    return std::max(ahead, std::min(held, line.startMicros()));
}

}  // namespace

std::string LyricLine::text() const {
    std::string out;
    for (const LyricSyllable& s : syllables) out += s.text;
    return out;
}

SungLine LyricsAt(const Lyrics& lyrics, std::int64_t micros) {
    if (micros < 0) return {};
    // The last line already shown by now.
    std::size_t n = lyrics.lines.size();
    while (n > 0 && ShownFrom(lyrics, n - 1) > micros) --n;
    if (n == 0) return {};
    const std::size_t i = n - 1;
    const LyricLine& line = lyrics.lines[i];
    if (micros >= line.lastMicros() + kLyricHoldMicros) return {};  // a break between lines, or the end
    SungLine sung{static_cast<int>(i), 0};
    for (const LyricSyllable& s : line.syllables) {
        if (s.startMicros > micros) break;
        sung.sungBytes += s.text.size();
    }
    return sung;
}

std::string WholeText(const Lyrics& lyrics) {
    std::string out;
    for (const LyricLine& line : lyrics.lines) {
        if (!out.empty()) out += '\n';
        out += line.text();
    }
    return out;
}

bool SingAlong::appliesTo(std::string_view path) const {
    switch (TuneKindOf(path)) {
        case TuneKind::Karaoke:
            return karaoke;
        case TuneKind::Midi:
            return otherMidi;
        case TuneKind::Wave:
        case TuneKind::None:
            return false;
    }
    return false;
}

}  // namespace tumbly
