// The words of a tune from its text and lyric events, as lines of timed syllables.
#pragma once

#include <vector>

#include "audio/smf.h"
#include "core/lyrics.h"

namespace tumbly::audio {

// Lyric events (FF 05) when the tune has any; otherwise text events (FF 01) when they
// are laid out as karaoke words are (an "@" header, or "/" and "\" line marks), since
// other tunes use text events for notes and credits. Only the track with the most such
// events is read, as other tracks carry titles and credits. In karaoke text "@" starts a
// header, not words; "\" (a new verse) and "/" (a new line) before a syllable, and a
// carriage return or line feed anywhere, start a new line. Text that is not UTF-8 is
// read as Windows-1252, as karaoke files of old are. No words: empty lyrics.
Lyrics LyricsOf(const std::vector<MidiText>& texts, int sampleRate);

}  // namespace tumbly::audio
