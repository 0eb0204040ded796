// Which lyric line is up, and how far it has been sung.
#include "lyrics.h"

#include <algorithm>

namespace tumbly {
namespace {

bool EndsWithNoCase(std::string_view s, std::string_view end) {
    if (s.size() < end.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(end.begin(), end.end(), s.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [&](char a, char b) { return lower(a) == lower(b); });
}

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

bool IsKaraokePath(std::string_view path) {
    return EndsWithNoCase(path, ".kar");
}

bool SingAlong::appliesTo(std::string_view path) const {
    if (IsKaraokePath(path)) return karaoke;
    for (std::string_view ext : {".mid", ".midi", ".rmi"})
        if (EndsWithNoCase(path, ext)) return otherMidi;
    return false;
}

}  // namespace tumbly
