#!/usr/bin/python3
"""Write a small karaoke file (.kar) of our own: "Happy Birthday" (traditional) with
its words as karaoke text events, for the tests and for trying Sing along by hand.

The layout is the one karaoke files use: "@" headers in the first track, the words in
a second, one syllable to a text event, "\\" before a verse and "/" before a line.

Usage: /usr/bin/python3 tools/make_karaoke.py OUTPUT.kar
"""

import sys

import mido

TPB = 480
# (syllable, beats): the melody's notes in the key of C, one syllable each.
VERSES = [
    [("\\Hap", "G4", 0.75), ("py ", "G4", 0.25), ("birth", "A4", 1), ("day ", "G4", 1), ("to ", "C5", 1),
     ("you", "B4", 2)],
    [("/Hap", "G4", 0.75), ("py ", "G4", 0.25), ("birth", "A4", 1), ("day ", "G4", 1), ("to ", "D5", 1),
     ("you", "C5", 2)],
]
PITCH = {"G4": 67, "A4": 69, "B4": 71, "C5": 72, "D5": 74}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    song = mido.MidiFile(type=1, ticks_per_beat=TPB)
    head = mido.MidiTrack()
    head.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(100)))
    head.append(mido.MetaMessage("text", text="@KMIDI KARAOKE FILE"))
    words = mido.MidiTrack()
    for text in ("@LENGL", "@THappy Birthday", "@TTraditional"):
        words.append(mido.MetaMessage("text", text=text))
    tune = mido.MidiTrack()
    tune.append(mido.Message("program_change", program=0))
    # Ticks since the last event of each track: a beat before the singing starts.
    since_words = since_tune = TPB
    for verse in VERSES:
        for syllable, note, beats in verse:
            length = int(beats * TPB)
            words.append(mido.MetaMessage("text", text=syllable, time=since_words))
            tune.append(mido.Message("note_on", note=PITCH[note], velocity=90, time=since_tune))
            tune.append(mido.Message("note_off", note=PITCH[note], velocity=0, time=length))
            since_words, since_tune = length, 0
        # A breath between the lines.
        since_words += TPB
        since_tune += TPB
    song.tracks += [head, words, tune]
    song.save(sys.argv[1])


if __name__ == "__main__":
    main()
