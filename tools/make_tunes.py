#!/usr/bin/python3
"""Write the fifteen default tunes (music/*.mid) as General MIDI files.

Each tune is arranged here from a compact text notation and written as a
format 1 Standard MIDI File: a conductor track (tempo map, time signature)
and one track per instrument, each on its own channel, drums on channel 10.

Melody notation, tokens separated by blanks (bar lines "|" are ignored):
  C4q      note name, optional accidental (# or b), octave, duration
  Eb5e.    durations w h q e s t (whole .. 32nd), "." dots, "3" makes a triplet
  D        octave and duration may be left out: the previous ones are kept
  C4+E4+G4h  a chord (the duration is written on the last note)
  rq       a rest
  _q       holds the previous note or chord a quarter longer (a tie)
  v96      sets the velocity of the following notes
  >G4q     accent (louder)

Chord progressions: "Am7 D9:2 G:2" (optional length in beats after the colon;
a bar by default), used by the pad, comping, bass and arpeggio helpers.
Drum patterns: one string per drum note and bar, "x" hit, "X" accent, "o"
soft, "g" ghost, anything else silence; the string's length sets the grid.

Every melody is traditional (public domain) or written for this program.

Usage: /usr/bin/python3 tools/make_tunes.py [output_directory]
"""

import math
import os
import random
import re
import sys

import mido

TPB = 480  # ticks per quarter note

DUR = {"w": 4.0, "h": 2.0, "q": 1.0, "e": 0.5, "s": 0.25, "t": 0.125}
PC = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
NOTE_RE = re.compile(r"^(>?)([A-G])(#|b)?(-?\d)?([whqest])?(\.*)(3?)$")
REST_RE = re.compile(r"^r([whqest])?(\.*)(3?)$")
HOLD_RE = re.compile(r"^_([whqest])?(\.*)(3?)$")

QUALITIES = {
    "": [0, 4, 7], "m": [0, 3, 7], "5": [0, 7], "7": [0, 4, 7, 10],
    "m7": [0, 3, 7, 10], "maj7": [0, 4, 7, 11], "6": [0, 4, 7, 9],
    "m6": [0, 3, 7, 9], "9": [0, 4, 7, 10, 14], "m9": [0, 3, 7, 10, 14],
    "maj9": [0, 4, 7, 11, 14], "add9": [0, 4, 7, 14], "madd9": [0, 3, 7, 14],
    "sus4": [0, 5, 7], "sus2": [0, 2, 7], "7sus4": [0, 5, 7, 10],
    "dim": [0, 3, 6], "dim7": [0, 3, 6, 9], "m7b5": [0, 3, 6, 10],
    "aug": [0, 4, 8], "m11": [0, 3, 7, 10, 14, 17], "7#9": [0, 4, 7, 10, 15],
    "13": [0, 4, 7, 10, 14, 21], "maj7#11": [0, 4, 7, 11, 18],
    "69": [0, 4, 7, 9, 14], "7b9": [0, 4, 7, 10, 13],
}
CHORD_RE = re.compile(r"^([A-G])(#|b)?([^/]*)(?:/([A-G])(#|b)?)?$")

# General MIDI percussion keys (channel 10).
KICK, RIM, SNARE, CLAP, SNARE2 = 36, 37, 38, 39, 40
LOW_TOM, HAT, MID_TOM, PEDAL_HAT, HIGH_TOM, OPEN_HAT = 45, 42, 47, 44, 50, 46
FLOOR_TOM, LOW_FLOOR_TOM, HI_MID_TOM = 43, 41, 48
CRASH, RIDE, CHINA, RIDE_BELL, TAMB, SPLASH, COWBELL, CRASH2 = 49, 51, 52, 53, 54, 55, 56, 57
VIBRASLAP, HI_BONGO, LO_BONGO, MUTE_CONGA, OPEN_CONGA, LOW_CONGA = 58, 60, 61, 62, 63, 64
HI_TIMBALE, LO_TIMBALE, HI_AGOGO, LO_AGOGO, CABASA, MARACAS = 65, 66, 67, 68, 69, 70
CLAVES, HI_WOOD, LO_WOOD, MUTE_TRI, OPEN_TRI, SHAKER = 75, 76, 77, 80, 81, 82
ACOUSTIC_KICK = 35


def _dur(letter, dots, trip, default):
    d = DUR[letter] if letter else default
    if dots:
        d *= 2 - 0.5 ** len(dots)
    if trip:
        d *= 2.0 / 3.0
    return d


def parse_melody(text, octave=4, dur=1.0, vel=90):
    """Parse the notation into [(beat, length, [pitches], velocity)], length."""
    events = []
    t = 0.0
    for tok in text.split():
        if tok == "|":
            continue
        if tok[0] == "v" and tok[1:].isdigit():
            vel = int(tok[1:])
            continue
        m = REST_RE.match(tok)
        if m:
            dur = _dur(m.group(1), m.group(2), m.group(3), dur)
            t += dur
            continue
        m = HOLD_RE.match(tok)
        if m:
            d = _dur(m.group(1), m.group(2), m.group(3), dur)
            b, length, p, v = events[-1]
            events[-1] = (b, length + d, p, v)
            t += d
            continue
        pitches = []
        accent = False
        for part in tok.split("+"):
            m = NOTE_RE.match(part)
            if not m:
                raise ValueError("bad token %r" % tok)
            accent = accent or bool(m.group(1))
            if m.group(4) is not None:
                octave = int(m.group(4))
            acc = {"#": 1, "b": -1}.get(m.group(3), 0)
            pitches.append(12 * (octave + 1) + PC[m.group(2)] + acc)
            if m.group(5) or m.group(6) or m.group(7):
                dur = _dur(m.group(5), m.group(6), m.group(7), dur)
        events.append((t, dur, pitches, min(127, vel + (18 if accent else 0))))
        t += dur
    return events, t


def parse_chord(sym):
    m = CHORD_RE.match(sym)
    if not m:
        raise ValueError("bad chord %r" % sym)
    root = (PC[m.group(1)] + {"#": 1, "b": -1}.get(m.group(2), 0)) % 12
    ivs = QUALITIES[m.group(3)]
    bass = root
    if m.group(4):
        bass = (PC[m.group(4)] + {"#": 1, "b": -1}.get(m.group(5), 0)) % 12
    return root, ivs, bass


def parse_prog(text, bar):
    prog = []
    for tok in text.split():
        if tok == "|":
            continue
        if ":" in tok:
            sym, beats = tok.split(":")
            prog.append((sym, float(beats)))
        else:
            prog.append((tok, float(bar)))
    return prog


def voicing(sym, center, size=None):
    """Close voicing of a chord whose average pitch lies near center."""
    root, ivs, _ = parse_chord(sym)
    order = []
    for i in ivs:
        pc = (root + i) % 12
        if pc not in order:
            order.append(pc)
    if size is not None and len(order) > size:
        # Drop the fifth first, then the root: the colour tones matter more.
        for drop in ((root + 7) % 12, root):
            if len(order) > size and drop in order:
                order.remove(drop)
        order = order[:size]
    best = None
    for inv in range(len(order)):
        seq = order[inv:] + order[:inv]
        for base in range(int(center) - 18, int(center) + 6):
            if base % 12 != seq[0]:
                continue
            notes = [base]
            for pc in seq[1:]:
                p = notes[-1] + 1
                while p % 12 != pc:
                    p += 1
                notes.append(p)
            score = abs(sum(notes) / len(notes) - center)
            if best is None or score < best[0]:
                best = (score, notes)
    return best[1]


def degree_pitch(deg, sym, base_octave_pitch, next_sym=None):
    """Bass degree ("1", "5", "b7", "-5", "^3", "a" approach) to a pitch."""
    root, ivs, bass = parse_chord(sym)
    shift = 0
    while deg and deg[0] in "-^":
        shift += -12 if deg[0] == "-" else 12
        deg = deg[1:]
    rootp = base_octave_pitch + (root - base_octave_pitch) % 12
    if deg == "B":  # the slash bass
        return base_octave_pitch + (bass - base_octave_pitch) % 12 + shift
    if deg in ("a", "A"):
        nroot = parse_chord(next_sym or sym)[2]
        target = base_octave_pitch + (nroot - base_octave_pitch) % 12
        return target + (-1 if deg == "a" else 1) + shift
    third = next((i for i in ivs if i in (3, 4)), 4)
    fifth = next((i for i in ivs if i in (6, 7, 8)), 7)
    seventh = next((i for i in ivs if i in (9, 10, 11)), 10)
    table = {"1": 0, "b2": 1, "2": 2, "b3": 3, "3": third, "4": 5, "b5": 6,
             "5": fifth, "#5": 8, "6": 9, "b7": 10, "7": seventh, "8": 12,
             "9": 14, "10": 12 + third}
    return rootp + table[deg] + shift


def scale_shift(pitch, steps, scale):
    """Move a pitch by diatonic steps within a scale (list of pitch classes)."""
    pcs = sorted(scale)
    p = pitch
    while p % 12 not in pcs:
        p -= 1
    direction = 1 if steps > 0 else -1
    for _ in range(abs(steps)):
        p += direction
        while p % 12 not in pcs:
            p += direction
    return p


def major(root_pc):
    return [(root_pc + i) % 12 for i in (0, 2, 4, 5, 7, 9, 11)]


class Track:
    def __init__(self, song, name, channel, program, volume, pan, reverb, chorus):
        self.song = song
        self.name = name
        self.channel = channel
        self.program = program
        self.volume = volume
        self.pan = pan
        self.reverb = reverb
        self.chorus = chorus
        self.notes = []  # (beat, length, pitch, velocity)
        self.swing = 0.0  # delay of every off-beat eighth, in beats
        self.controls = []  # (beat, controller, value)

    # -- single notes ----------------------------------------------------------
    def note(self, beat, length, pitch, vel):
        if self.swing and abs((beat % 1.0) - 0.5) < 1e-6:
            beat += self.swing
            length = max(0.05, length - self.swing)
        jitter = self.song.rng.randint(-4, 4)
        vel = max(1, min(127, int(round(vel)) + jitter))
        if 0 <= pitch <= 127 and length > 0:
            self.notes.append((beat, length, pitch, vel))

    def cc(self, beat, controller, value):
        self.controls.append((beat, controller, int(max(0, min(127, value)))))

    def ramp(self, beat, beats, controller, start, end, steps=16):
        for k in range(steps + 1):
            self.cc(beat + beats * k / steps, controller, start + (end - start) * k / steps)

    # -- melodies --------------------------------------------------------------
    def play(self, beat, text, vel=90, transpose=0, gate=0.92, fn=None, swing=0.0,
             under=None):
        """Play notation text from beat on; returns the beat after its end.

        fn maps each written pitch first (a change of mode, a diatonic shift);
        under=(progression, scale) plays a second voice beneath the written
        one instead, on the nearest chord tone below each note (or a diatonic
        third below where the note is foreign to the chord);
        swing delays notes on the off-beat eighth by that many beats.
        """
        events, length = parse_melody(text, vel=vel)
        if under:
            chords = []
            at = 0.0
            for sym, beats in parse_prog(under[0], self.song.bar):
                chords.append((at, at + beats, sym))
                at += beats

            def below(p, t):
                for a, e, sym in chords:
                    if a <= t + 1e-6 < e:
                        root, ivs, _ = parse_chord(sym)
                        pcs = {(root + i) % 12 for i in ivs}
                        if p % 12 not in pcs:
                            break
                        q = p - 3
                        while q % 12 not in pcs:
                            q -= 1
                        return q
                return scale_shift(p, -2, under[1])
        for t, d, pitches, v in events:
            g = min(d * gate, d - 0.03) if gate < 1 else d * gate
            off = swing if abs((t % 1.0) - 0.5) < 1e-6 else 0.0
            if swing and abs(((t + d) % 1.0) - 0.5) < 1e-6:
                g += swing  # keep the legato into a delayed note
            if off:
                g -= off
            for p in pitches:
                if fn:
                    p = fn(p)
                if under:
                    p = below(p, t)
                self.note(beat + t + off, g, p + transpose, v)
        return beat + length

    def gliss(self, beat, start, count, scale, step=0.0625, vel=70, direction=1):
        """A fast run through a scale (a harp or zither sweep)."""
        p = start
        for k in range(count):
            self.note(beat + k * step, step * 3, p, vel * (0.7 + 0.3 * k / count))
            p = scale_shift(p, direction, scale)
        return beat + count * step

    # -- accompaniment -----------------------------------------------------------
    def pad(self, beat, prog, center=60, vel=60, size=None, gate=0.98):
        for sym, beats in parse_prog(prog, self.song.bar):
            for p in voicing(sym, center, size):
                self.note(beat, beats * gate, p, vel)
            beat += beats
        return beat

    def comp(self, beat, prog, rhythm, center=62, vel=70, size=None, gate=0.8,
             swing=0.0):
        """Chords struck in a rhythm: one string per bar (x X o g . -)."""
        step = self.song.bar / len(rhythm)
        for sym, beats in parse_prog(prog, self.song.bar):
            chord = voicing(sym, center, size)
            n = int(round(beats / step))
            for k in range(n):
                ch = rhythm[k % len(rhythm)]
                if ch not in "xXog":
                    continue
                hold = 1
                while k + hold < n and rhythm[(k + hold) % len(rhythm)] == "-":
                    hold += 1
                v = vel * {"x": 1.0, "X": 1.2, "o": 0.75, "g": 0.5}[ch]
                off = swing * step if k % 2 == 1 else 0.0
                for p in chord:
                    self.note(beat + k * step + off, hold * step * gate, p, v)
            beat += beats
        return beat

    def bass(self, beat, prog, pattern, low=36, vel=90, gate=0.85):
        """A degree pattern repeated over each chord ("1q 5e 8e b7q r q")."""
        chords = parse_prog(prog, self.song.bar)
        cells = []
        dur = 1.0
        for tok in pattern.split():
            m = re.match(r"^(>?)([-^]*[0-9b#]+|[-^]*[aAB]|r)([whqest]?)(\.*)(3?)$", tok)
            if not m:
                raise ValueError("bad bass token %r" % tok)
            dur = _dur(m.group(3) or None, m.group(4), m.group(5), dur)
            cells.append((m.group(2), dur, bool(m.group(1))))
        for i, (sym, beats) in enumerate(chords):
            nxt = chords[i + 1][0] if i + 1 < len(chords) else sym
            t = 0.0
            k = 0
            while t < beats - 1e-6:
                deg, d, acc = cells[k % len(cells)]
                d = min(d, beats - t)
                if deg != "r":
                    p = degree_pitch(deg, sym, low, nxt)
                    self.note(beat + t, d * gate, p, vel * (1.15 if acc else 1.0))
                t += d
                k += 1
            beat += beats
        return beat

    def arp(self, beat, prog, order, step=0.5, center=64, vel=70, gate=0.9, size=None):
        """Broken chords: order indexes the voicing (0 lowest; 4+ wraps up)."""
        idx = [int(x) if x != "r" else None for x in order.split()]
        for sym, beats in parse_prog(prog, self.song.bar):
            chord = voicing(sym, center, size)
            n = int(round(beats / step))
            for k in range(n):
                i = idx[k % len(idx)]
                if i is None:
                    continue
                p = chord[i % len(chord)] + 12 * (i // len(chord))
                self.note(beat + k * step, step * gate, p, vel)
            beat += beats
        return beat

    # -- drums -------------------------------------------------------------------
    def drums(self, beat, bars, pats, vel=1.0, swing=0.0, every=None):
        """Repeat a one-bar pattern set for bars bars; every=(n, fill) puts a
        fill pattern set in every n-th bar."""
        for b in range(bars):
            use = pats
            if every and (b + 1) % every[0] == 0:
                use = every[1]
            self._drum_bar(beat + b * self.song.bar, use, vel, swing)
        return beat + bars * self.song.bar

    def _drum_bar(self, beat, pats, vel, swing):
        for key, pat in pats.items():
            step = self.song.bar / len(pat)
            for k, ch in enumerate(pat):
                v = {"x": 96, "X": 118, "o": 70, "g": 42}.get(ch)
                if v is None:
                    continue
                off = swing * step if k % 2 == 1 else 0.0
                self.note(beat + k * step + off, min(step, 0.25) * 0.9, key, v * vel)

    def roll(self, beat, beats, key, step=0.25, v0=50, v1=110):
        n = int(round(beats / step))
        for k in range(n):
            self.note(beat + k * step, step * 0.8, key, v0 + (v1 - v0) * k / max(1, n - 1))
        return beat + beats


class Song:
    def __init__(self, title, bpm, bar=4, time_sig=(4, 4), seed=1):
        self.title = title
        self.bar = bar
        self.tempos = [(0.0, bpm)]
        self.time_sigs = [(0.0, time_sig)]
        self.tracks = []
        self.rng = random.Random(seed)
        # Overall level in dB, spent first on channel volume, then on velocity
        # (both act as the square of the value on a General MIDI synthesiser).
        self.gain_db = 0.0

    def track(self, name, channel, program, volume=100, pan=64, reverb=40, chorus=0):
        tr = Track(self, name, channel, program, volume, pan, reverb, chorus)
        self.tracks.append(tr)
        return tr

    def drum_track(self, volume=100, kit=0, reverb=30):
        return self.track("Drums", 9, kit, volume, 64, reverb)

    def tempo(self, beat, bpm):
        self.tempos.append((beat, bpm))

    def ritardando(self, beat, beats, bpm0, bpm1, steps=8):
        for k in range(steps + 1):
            self.tempo(beat + beats * k / steps, bpm0 + (bpm1 - bpm0) * k / steps)

    def time_signature(self, beat, sig):
        self.time_sigs.append((beat, sig))

    def seconds(self, beat):
        tempos = sorted(self.tempos)
        secs = 0.0
        for i, (b, bpm) in enumerate(tempos):
            nb = tempos[i + 1][0] if i + 1 < len(tempos) else float("inf")
            if beat <= b:
                break
            secs += (min(beat, nb) - b) * 60.0 / bpm
        return secs

    def save(self, path):
        mid = mido.MidiFile(type=1, ticks_per_beat=TPB)
        last_off = 0
        for tr in self.tracks:
            for b, length, _, _ in tr.notes:
                last_off = max(last_off, int(round((b + length) * TPB)))
        end = last_off + TPB // 2

        conductor = [(0, 0, mido.MetaMessage("track_name", name=self.title, time=0))]
        conductor.append((0, 0, mido.MetaMessage(
            "copyright", text="Tumbly the Jukebox default tune", time=0)))
        for b, (num, den) in self.time_sigs:
            conductor.append((int(round(b * TPB)), 1, mido.MetaMessage(
                "time_signature", numerator=num, denominator=den, time=0)))
        for b, bpm in sorted(self.tempos):
            conductor.append((int(round(b * TPB)), 2, mido.MetaMessage(
                "set_tempo", tempo=int(round(60e6 / bpm)), time=0)))
        mid.tracks.append(_to_track(conductor, end))

        for tr in self.tracks:
            ev = [(0, 0, mido.MetaMessage("track_name", name=tr.name, time=0))]
            ch = tr.channel
            volume = min(127, int(round(tr.volume * 10 ** (self.gain_db / 40))))
            vel_scale = 10 ** ((self.gain_db - 40 * math.log10(volume / tr.volume)) / 40)
            setup = [("control_change", dict(control=0, value=0)),
                     ("program_change", dict(program=tr.program)),
                     ("control_change", dict(control=7, value=volume)),
                     ("control_change", dict(control=10, value=tr.pan)),
                     ("control_change", dict(control=91, value=tr.reverb)),
                     ("control_change", dict(control=93, value=tr.chorus))]
            if ch == 9:
                setup = setup[1:]
            for kind, args in setup:
                ev.append((0, 1, mido.Message(kind, channel=ch, time=0, **args)))
            for b, c, v in tr.controls:
                ev.append((int(round(b * TPB)), 2, mido.Message(
                    "control_change", channel=ch, control=c, value=v, time=0)))
            # Per pitch, a note never overlaps the next one of the same pitch,
            # so every note-on has its own note-off.
            by_pitch = {}
            for b, length, p, v in sorted(tr.notes):
                v = max(1, min(127, int(round(v * vel_scale))))
                by_pitch.setdefault(p, []).append([int(round(b * TPB)),
                                                   int(round((b + length) * TPB)), v])
            for p, lst in by_pitch.items():
                for i, (on, off, v) in enumerate(lst):
                    if i + 1 < len(lst) and off > lst[i + 1][0]:
                        off = lst[i + 1][0]
                    if off <= on:
                        continue
                    ev.append((on, 4, mido.Message("note_on", channel=ch, note=p,
                                                    velocity=v, time=0)))
                    ev.append((off, 3, mido.Message("note_off", channel=ch, note=p,
                                                    velocity=64, time=0)))
            mid.tracks.append(_to_track(ev, end))
        mid.save(path)
        return mid


def _to_track(events, end):
    track = mido.MidiTrack()
    now = 0
    for tick, _, msg in sorted(events, key=lambda e: (e[0], e[1])):
        track.append(msg.copy(time=tick - now))
        now = tick
    track.append(mido.MetaMessage("end_of_track", time=max(0, end - now)))
    return track


def harmony(steps, scale):
    return lambda p: scale_shift(p, steps, scale)


# -- 1. Birthday: the traditional birthday song (the "Good Morning to All"
# melody), a festive waltz that climbs a tone for the last two verses.

def birthday():
    s = Song("Birthday", 120, bar=3, time_sig=(3, 4), seed=101)
    s.gain_db = 5
    flute = s.track("Flute", 0, 73, 100, 72, 50)
    trumpet = s.track("Trumpet", 1, 56, 100, 60, 45)
    trombone = s.track("Trombone", 2, 57, 84, 48, 45)
    tuba = s.track("Tuba", 3, 58, 96, 64, 30)
    pizz = s.track("Pizzicato", 4, 45, 82, 84, 45)
    glock = s.track("Glockenspiel", 5, 9, 64, 96, 60)
    strings = s.track("Strings", 6, 48, 72, 40, 60)
    choir = s.track("Choir", 7, 52, 82, 64, 70)
    piano = s.track("Piano", 8, 0, 78, 52, 40)
    dr = s.drum_track(88)

    pick = "C4e. C4s"
    body7 = ("D4q C4q F4q | E4h C4e. C4s | D4q C4q G4q | F4h C4e. C4s | C5q A4q F4q | "
             "E4q D4q Bb4e. Bb4s | A4q F4q G4q")
    verse_ch = "F | C | C | F | F7 | Bb | F/C:2 C7:1 | F"
    F_MAJ = major(5)

    light = {KICK: "x.....", HAT: "..o.o."}
    waltz = {KICK: "x.....", SNARE: "..o.o.", HAT: "x.x.x."}
    full = {KICK: "x...x.", SNARE: "..x.x.", HAT: "xoxoxo", TAMB: "..x.x."}
    fill = {KICK: "x.....", SNARE: "..xxXX", HIGH_TOM: "x.....", FLOOR_TOM: ".x...."}

    # Intro: a little fanfare; its last bar carries the pickup.
    trumpet.play(0, "F4q. F4e A4q | Bb4h. | C5q. Bb4e A4q | G4h", vel=92)
    trombone.play(0, "C4q. C4e F4q | F4h. | E4q. E4e F4q | E4h", vel=78)
    tuba.bass(0, "F | Bb | C7 | C7", "1q rq 5q", low=33, vel=88)
    pizz.comp(0, "F | Bb | C7 | C7", ".xx", center=60, vel=70)
    dr.drums(0, 3, light, 0.8)
    dr.drums(9, 1, fill, 0.8)
    flute.play(11, pick, vel=92)

    # Verse 1: flute with glockenspiel sparkle, pizzicato waltz.
    b = 12
    flute.play(b, body7 + " | F4h", vel=92)
    glock.play(b, body7 + " | F4h", vel=52, transpose=12)
    pizz.comp(b, verse_ch, ".xx", center=60, vel=68)
    tuba.bass(b, verse_ch, "1q rq rq", low=33, vel=86)
    dr.drums(b, 8, light, 0.8)
    trumpet.play(b + 23, pick, vel=96)
    trombone.play(b + 23, pick, vel=80, fn=harmony(-2, F_MAJ))

    # Verse 2: brass takes over, piano and snare join; a D7 turns to G.
    b = 36
    ch2 = "F | C | C | F | F7 | Bb | F/C:2 C7:1 | F:2 D7:1"
    trumpet.play(b, body7 + " | F4h", vel=98)
    trombone.play(b, body7 + " | F4h", vel=82, under=(ch2, F_MAJ))
    piano.comp(b, ch2, ".xx", center=62, vel=64)
    tuba.bass(b, ch2, "1q rq 5q", low=33, vel=90)
    strings.pad(b + 12, "F7 | Bb | F/C:2 C7:1 | F:2 D7:1", center=62, vel=54)
    dr.note(b, 0.5, CRASH, 100)
    dr.drums(b, 7, waltz, 0.9)
    dr.drums(b + 21, 1, fill, 0.9)
    trumpet.play(b + 23, pick, vel=100, transpose=2)
    flute.play(b + 23, pick, vel=90, transpose=14)

    # Verses 3 and 4 in G: full band, then everybody sings, and a slower close.
    for v, b in enumerate((60, 84)):
        last = v == 1
        end_bar = "F4h." if last else "F4h"
        trumpet.play(b, body7 + " | " + end_bar, vel=102, transpose=2)
        flute.play(b, body7 + " | " + end_bar, vel=88, transpose=14)
        trombone.play(b, body7 + " | " + end_bar, vel=84, transpose=2,
                      under=(verse_ch, F_MAJ))
        if last:
            choir.play(b, body7 + " | " + end_bar, vel=96, transpose=2)
            glock.play(b, body7, vel=48, transpose=14)
        ch = "G | D | D | G | G7 | C | G/D:2 D7:1 | G"
        strings.pad(b, ch, center=67, vel=60)
        piano.comp(b, ch, ".xx", center=64, vel=66)
        pizz.comp(b, ch, "x.x.x.", center=72, vel=50)
        tuba.bass(b, ch, "1q 5q 8q" if last else "1q rq 5q", low=33, vel=92)
        dr.note(b, 0.5, CRASH, 104)
        dr.drums(b, 7, full, 0.95)
        dr.drums(b + 21, 1, fill if not last else full, 0.95)
        if not last:
            trumpet.play(b + 23, pick, vel=100, transpose=2)
            flute.play(b + 23, pick, vel=88, transpose=14)
            trombone.play(b + 23, pick, vel=80, transpose=2, fn=harmony(-2, F_MAJ))
    s.ritardando(99, 9, 120, 84)
    # Coda: plagal close, held tutti chord, drum roll and cymbal.
    b = 108
    trumpet.play(b, "G4h. | G4h.", vel=96)
    flute.play(b, "C6h. | B5h.", vel=86)
    trombone.play(b, "C4h. | B3h.", vel=84)
    choir.pad(b, "C/G:3 G:3", center=65, vel=84)
    strings.pad(b, "C/G:3 G:3", center=70, vel=70)
    tuba.play(b, "G2h. | G2h.", vel=90)
    piano.comp(b, "C/G:3 G:3", "x--", center=64, vel=72, gate=0.98)
    dr.roll(b, 2.5, FLOOR_TOM, 0.125, 40, 100)
    dr.note(b + 3, 1.0, CRASH, 112)
    dr.note(b + 3, 1.0, KICK, 110)
    glock.play(b + 3, "G5q B5q D6q", vel=60)
    return s


# -- 2. blu_funk: a twelve-bar blues in E with a funk groove: bass riff,
# organ head and solo, clavinet-style guitar chops, brass hits.

def blu_funk():
    s = Song("Blu Funk", 96, seed=202)
    s.gain_db = 4
    organ = s.track("Organ", 0, 16, 100, 70, 40, 20)
    comp = s.track("Organ comp", 1, 17, 72, 52, 35)
    bass = s.track("Bass", 2, 33, 105, 64, 10)
    gtr = s.track("Guitar", 3, 28, 80, 90, 30)
    brass = s.track("Brass", 4, 61, 88, 40, 40)
    dr = s.drum_track(100)

    prog = "E9 | E9 | E9 | E9 | A9 | A9 | E9 | E9 | B9 | A9 | E9 | B7#9"
    riff = "1e. 1s re 8s b7s 5e b3s 3s 1e -b7e"
    groove = {KICK: "x..x...x..x.....", SNARE: "....X..g.g..X..g",
              HAT: "x.x.x.x.x.x.x.xo"}
    groove2 = {KICK: "x..x...x..x..x..", SNARE: "....X..g.g..X.gg",
               HAT: "xoxoxoxoxoxoxoxo", OPEN_HAT: "..............x."}
    fill = {KICK: "x.......x.......", SNARE: "....X..gx.xxXXXX", HAT: "x.x.x.x........."}
    head = ("rq B4e D5e E5q. D5e | B4e A4e G4e E4e rh | rq B4e D5e E5e G5e E5e D5e | "
            "E5h rh | rq E5e G5e A5q. G5e | E5e D5e C#5e A4e rh | "
            "rq B4e D5e E5e G5e A5e Bb5e | B5h rh | rq F#5e A5e B5q. A5e | "
            "G5e E5e C#5e A4e B4q rq | E5e G5e E5e D5e B4e A4e G4e B4e | E5q rq D#5q F#5q")
    solo = ("E5s G5s A5s B5s D6e B5e A5e G5e E5q | G5e. E5s D5e E5e _h | "
            "rq E6e D6e B5e A5e G5e A5e | B5q. A5e G5q E5q | "
            "A5s C#6s E6s G6s A6q G6e E6e C#6e A5e | G5e E5e D5e C#5e A4h | "
            "rq E5e G5e Bb5e B5e D6e E6e | E6h. rq | F#5e A5e B5e D#6e F#6q. D#6e | "
            "E6e C#6e A5e G5e E5q rq | E5s G5s E5s D5s B4e A4e G4e A4e B4e D5e | E5h rh")

    # Intro: drums, then the bass riff.
    dr.drums(0, 2, {HAT: "x.x.x.x.x.x.x.xo", KICK: "x..x...x..x.....",
                    SNARE: "....X.......X..."})
    bass.bass(8, "E9 | E9", riff, low=28, vel=100)
    dr.drums(8, 1, groove)
    dr.drums(12, 1, fill)
    gtr.comp(8, "E9 | E9", "x.xg.xg.x.xg.xgx", center=68, size=3, vel=62, gate=0.4)

    for n, b in enumerate((16, 64, 112)):
        bass.bass(b, prog, riff, low=28, vel=100)
        gtr.comp(b, prog, "x.xg.xg.x.xg.xgx", center=68, size=3, vel=62, gate=0.4)
        dr.note(b, 0.5, CRASH, 100)
        dr.drums(b, 12, groove if n != 1 else groove2, every=(4, fill) if n == 2 else (12, fill))
        if n == 1:
            organ.play(b, solo, vel=96)
            comp.comp(b, prog, "x---------------", center=60, size=4, vel=50, gate=0.95)
            brass.comp(b + 32, "B9 | A9", "X-.....x..x.....", center=64, size=4, vel=82, gate=0.5)
        else:
            organ.play(b, head, vel=100)
            comp.comp(b, prog, "....x-..x-....x-", center=62, size=4, vel=58, gate=0.6)
            if n == 2:
                brass.play(b, head, vel=84, transpose=-12)
            brass.comp(b, prog, "X-..............", center=64, size=4, vel=80, gate=0.5)
    # Outro: two bars of vamp and a last hit.
    b = 160
    bass.bass(b, "E9 | E9", riff, low=28, vel=100)
    gtr.comp(b, "E9 | E9", "x.xg.xg.x.xg.xgx", center=68, size=3, vel=62, gate=0.4)
    organ.play(b, "B4e D5e E5e G5e A5e G5e E5e D5e | E5e G5e A5e Bb5e B5q. G5e", vel=96)
    dr.drums(b, 1, groove)
    dr.drums(b + 4, 1, fill)
    b = 168
    for tr, c, v in ((organ, 72, 100), (comp, 60, 80), (brass, 64, 96)):
        tr.comp(b, "E7#9", "X-------........", center=c, size=4, vel=v, gate=0.95)
    bass.play(b, "E1h", vel=110)
    dr.note(b, 1.0, CRASH, 118)
    dr.note(b, 1.0, KICK, 118)
    dr.note(b, 1.0, SNARE, 110)
    return s


# -- 3. cantus: a chant of our own in the Dorian mode: men's voices alone
# over a drone, then in organum, then harmonised by the organ; Amen.

def cantus():
    s = Song("Cantus", 76, seed=303)
    s.gain_db = 8
    choir = s.track("Choir", 0, 52, 104, 60, 90)
    oohs = s.track("Voices", 1, 53, 86, 70, 90)
    organ = s.track("Organ", 2, 19, 78, 64, 80)
    drone = s.track("Drone", 3, 19, 72, 58, 80)
    strings = s.track("Strings", 4, 48, 62, 50, 80)
    bell = s.track("Bell", 5, 14, 70, 80, 90)

    D_DOR = [2, 4, 5, 7, 9, 11, 0]
    phrases = [
        ("D4q E4q F4q G4q A4h A4q B4q | C5q B4q A4q G4q A4h. rq",
         "Dm:4 F:2 G:2 C:2 Em:2 Am:4"),
        ("A4q C5q D5q E5q D5h C5q D5q | B4q C5q A4q G4q A4h. rq",
         "Am:4 Dm:2 C:2 G:1 C:1 F:1 C:1 Dm:4"),
        ("F4q G4q A4q G4q F4q E4q D4h | F4q G4q A4q C5q B4q A4h.",
         "F:4 Dm:4 F:2 Am:2 G:1 Am:3"),
        ("A4q G4q F4q G4q A4q F4q E4q D4q | E4q F4q E4q C4q D4h. rq",
         "Dm:2 F:1 C:1 F:2 C:1 Dm:1 C:2 Am:2 Dm:4"),
    ]

    # Intro: the drone and a bell.
    drone.play(0, "D2w _w _w _w", vel=84, gate=1)
    drone.play(0, "A2w _w _w _w", vel=76, gate=1)
    drone.play(0, "D3w _w _w _w", vel=64, gate=1)
    oohs.pad(2, "D5:14", center=57, vel=66)
    for k in range(2):
        bell.note(k * 8, 6, 62, 84)

    b = 16
    # Verse 1: unison men's voices, an octave below, over the drone.
    for text, _ in phrases:
        choir.play(b, text, vel=86, transpose=-12, gate=0.98)
        drone.note(b, 15.9, 38, 58)
        drone.note(b, 15.9, 45, 50)
        bell.note(b, 6, 62, 50)
        b += 16
    # Verse 2: organum, a fourth below, with the voices doubling at the octave.
    for text, _ in phrases:
        choir.play(b, text, vel=92, gate=0.98)
        oohs.play(b, text, vel=74, gate=0.98, fn=harmony(-3, D_DOR))
        oohs.play(b, text, vel=62, gate=0.98, transpose=-12)
        drone.note(b, 15.9, 38, 62)
        drone.note(b, 15.9, 45, 54)
        b += 16
    # Verse 3: the organ harmonises the last two phrases.
    for text, chords in phrases[2:]:
        choir.play(b, text, vel=100, gate=0.98)
        oohs.play(b, text, vel=70, transpose=-12, gate=0.98)
        organ.pad(b, chords, center=58, vel=70)
        organ.bass(b, chords, "1w", low=38, vel=70, gate=0.98)
        strings.pad(b, chords, center=50, vel=56, size=3)
        b += 16
    # Amen, with a major close, slowing.
    s.ritardando(b - 4, 12, 76, 54)
    choir.play(b, "D4h C4h | D4w _w", vel=100, gate=0.99)
    oohs.play(b, "F3h G3h | F#3w _w", vel=76, gate=0.99)
    organ.pad(b, "Bb:2 C:2 D:8", center=60, vel=78)
    organ.bass(b, "Bb:2 C:2 D:8", "1w", low=34, vel=72, gate=0.99)
    strings.pad(b, "Bb:2 C:2 D:8", center=50, vel=60, size=3)
    drone.note(b + 4, 8, 38, 66)
    bell.note(b + 4, 8, 62, 78)
    bell.note(b + 4, 8, 74, 50)
    return s


# -- 4. classic: Beethoven's "Ode to Joy" (Symphony No. 9), three times
# round the orchestra, growing from solo flute to full tutti.

def classic():
    s = Song("Classic", 116, seed=404)
    s.gain_db = 5
    flute = s.track("Flute", 0, 73, 100, 76, 60)
    oboe = s.track("Oboe", 1, 68, 96, 70, 60)
    clar = s.track("Clarinet", 2, 71, 86, 56, 60)
    horn = s.track("Horns", 3, 60, 88, 46, 60)
    trumpet = s.track("Trumpet", 4, 56, 94, 60, 60)
    violins = s.track("Violins", 5, 40, 92, 40, 60)
    strings = s.track("Strings", 6, 48, 80, 64, 70)
    pizz = s.track("Pizzicato", 7, 45, 86, 84, 60)
    cello = s.track("Cellos", 8, 42, 90, 88, 60)
    timp = s.track("Timpani", 10, 47, 96, 64, 50)
    dr = s.drum_track(80, kit=48, reverb=60)

    ode = ("F#4q F#4q G4q A4q | A4q G4q F#4q E4q | D4q D4q E4q F#4q | F#4q. E4e E4h | "
           "F#4q F#4q G4q A4q | A4q G4q F#4q E4q | D4q D4q E4q F#4q | E4q. D4e D4h | "
           "E4q E4q F#4q D4q | E4q F#4e G4e F#4q D4q | E4q F#4e G4e F#4q E4q | D4q E4q A3h | "
           "F#4q F#4q G4q A4q | A4q G4q F#4q E4q | D4q D4q E4q F#4q | E4q. D4e D4h")
    ch = ("D | D:2 A:2 | D:2 A:2 | Bm:2 A:2 | D | D:2 A:2 | G:2 A:2 | A7:2 D:2 | "
          "A:2 D:2 | A:2 D:2 | A:2 Bm:2 | G:1 E7:1 A:2 | "
          "D | D:2 A:2 | G:2 A:2 | A7:2 D:2")
    D_MAJ = major(2)

    # Introduction.
    strings.pad(0, "D:8", center=62, vel=44)
    cello.bass(0, "D | A7", "1q 5q 1q 5q", low=38, vel=70)
    dr.note(0, 2, OPEN_TRI, 60)

    # First time: solo flute, pizzicato strings.
    b = 8
    flute.play(b, ode, vel=92, transpose=12)
    pizz.comp(b, ch, ".x.x", center=62, vel=62, size=3)
    pizz.bass(b, ch, "1q rq 5q rq", low=38, vel=76)
    for k in range(0, 16, 4):
        dr.note(b + k * 4, 2, OPEN_TRI, 52)

    # Second time: oboe and clarinet in thirds, sustained strings, cellos walk.
    b = 72
    oboe.play(b, ode, vel=92, transpose=12, gate=0.96)
    clar.play(b, ode, vel=80, transpose=12, gate=0.96, under=(ch, D_MAJ))
    strings.pad(b, ch, center=62, vel=56)
    cello.bass(b, ch, "1q 5q 8q 5q", low=38, vel=78)
    flute.play(b + 52, "F#5h E5h | D5h. rq", vel=70)

    # Third time: tutti with trumpet and violins, horns, timpani, cymbals.
    b = 136
    violins.play(b, ode, vel=100, transpose=12, gate=0.96)
    trumpet.play(b, ode, vel=96, gate=0.9)
    horn.play(b, ode, vel=84, under=(ch, D_MAJ), gate=0.96)
    flute.play(b, ode, vel=82, transpose=24)
    strings.pad(b, ch, center=58, vel=70)
    cello.bass(b, ch, "1q 5q 8q 5q", low=38, vel=88)
    timp.bass(b, ch, "1q rq 5q rq", low=38, vel=88)
    for k in (0, 8, 12):
        dr.note(b + k * 4, 2, CRASH, 96)
        dr.note(b + k * 4, 1, ACOUSTIC_KICK, 96)

    # Coda, broadening to a held chord with a timpani roll.
    b = 200
    s.ritardando(b + 4, 12, 116, 76)
    coda_ch = "D:2 Bm:2 | Em7:2 A7:2 | D | D"
    violins.play(b, "A5h F#5h | G5h E5h | D5w _w", vel=100, gate=0.98)
    trumpet.play(b, "A4h F#4h | G4h E4h | D4w _w", vel=92, gate=0.98)
    flute.play(b, "A5h A5h | B5h C#6h | D6w _w", vel=84, gate=0.98)
    horn.pad(b, coda_ch, center=60, vel=80)
    strings.pad(b, coda_ch, center=58, vel=76)
    cello.bass(b, coda_ch, "1h 5h", low=38, vel=90, gate=0.98)
    timp.play(b, "D3h A2h | E2h A2h", vel=90)
    timp.roll(b + 8, 7, 38, 0.125, 50, 110)
    dr.note(b + 8, 4, CRASH, 100)
    dr.note(b + 12, 3, ACOUSTIC_KICK, 100)
    return s


# -- 5. eazee: an easy-listening tune of our own: vibraphone and flute over
# bossa guitar, electric piano and brushes.

def eazee():
    s = Song("Eazee", 96, seed=505)
    s.gain_db = 6
    vibes = s.track("Vibraphone", 0, 11, 100, 74, 60, 20)
    flute = s.track("Flute", 1, 73, 92, 54, 60)
    ep = s.track("Electric piano", 2, 4, 78, 44, 50, 40)
    gtr = s.track("Nylon guitar", 3, 24, 82, 88, 40)
    bass = s.track("Bass", 4, 32, 100, 64, 20)
    pad = s.track("Strings", 5, 49, 66, 64, 70)
    dr = s.drum_track(74, kit=40)

    a_mel = ("G4q. A4e B4q E5q | E5h. C5q | D5q. C5e A4q F4q | G4h. rq | "
             "G4q. A4e B4q G5q | E5h. C#5q | D5q. E5e F5q A5q | G5h F5q D5q")
    b_mel = ("E5h. C5q | D5h. B4q | C5q. D5e E5q F5q | E5h G4q E5q | "
             "A5h. G5q | G#4h. B4q | C5q. B4e A4q F#4q | A4h. G4q")
    a_ch = "Cmaj7 | Am7 | Dm7 | G7 | Em7 | A7 | Dm7 | G7"
    b_ch = "Fmaj7 | Em7 | Dm7 | Cmaj7 | Fmaj7 | E7 | Am7:2 D7:2 | Dm7:2 G7:2"
    C_MAJ = major(0)
    bossa = {RIM: "x..x..x...x..x..", KICK: "x..xx..xx..xx..x", HAT: "oooooooooooooooo"}
    bossa_ride = {RIM: "x..x..x...x..x..", KICK: "x..xx..xx..xx..x", RIDE: "x.x.x.x.x.x.x.x."}

    def rhythm(b, prog, bars, ride=False):
        gtr.comp(b, prog, "x..x..x...x..x..", center=60, size=4, vel=58, gate=0.7)
        ep.comp(b, prog, "x-------x-------", center=66, size=4, vel=46, gate=0.95)
        bass.bass(b, prog, "1q. 5e 5q. 1e", low=33, vel=88)
        dr.drums(b, bars, bossa_ride if ride else bossa, 0.7)

    rhythm(0, "Cmaj7 | Am7 | Dm7 | G7", 4)
    vibes.play(12, "D5e E5e G5e B5e", vel=70)
    sections = [(16, a_mel, a_ch, "vibes"), (48, b_mel, b_ch, "vibes"),
                (80, a_mel, a_ch, "flute"), (112, b_mel, b_ch, "both"),
                (144, a_mel, a_ch, "last")]
    for b, mel, ch, who in sections:
        rhythm(b, ch, 8, ride=who in ("both", "last"))
        if who == "vibes":
            vibes.play(b, mel, vel=96)
        elif who == "flute":
            flute.play(b, mel, vel=96, gate=0.97)
            vibes.comp(b, ch, "........x.x.....", center=76, size=3, vel=46, gate=0.5)
        elif who == "both":
            flute.play(b, mel, vel=94, gate=0.97)
            vibes.play(b, mel, vel=72, under=(ch, C_MAJ))
            pad.pad(b, ch, center=60, vel=50)
        else:
            vibes.play(b, mel, vel=94)
            flute.play(b, mel, vel=80, gate=0.97, transpose=-12)
            pad.pad(b, ch, center=62, vel=48)
    # Ending: a gentle ritardando onto C major nine.
    b = 176
    s.ritardando(b - 4, 8, 96, 72)
    vibes.play(b, "E5w | _w", vel=92)
    flute.play(b, "G5w | _w", vel=70, gate=0.98)
    ep.pad(b, "Cmaj9:8", center=64, vel=58)
    pad.pad(b, "Cmaj9:8", center=60, vel=52)
    gtr.arp(b, "Cmaj9:4", "0 1 2 3 4 5 6 7", step=0.5, center=64, vel=56, gate=1.5)
    bass.play(b, "C2w | _w", vel=86)
    dr.note(b, 3, RIDE, 60)
    dr.note(b, 1, KICK, 60)
    return s


# -- 6. ethnotec: ethnic techno in D with the Hijaz colour (E flat, F sharp):
# sitar riffs, a koto ostinato and pan flute over a four-on-the-floor beat.

def ethnotec():
    s = Song("Ethnotec", 124, seed=606)
    s.gain_db = 4
    sitar = s.track("Sitar", 0, 104, 100, 44, 50)
    koto = s.track("Koto", 1, 107, 84, 84, 50)
    pan = s.track("Pan flute", 2, 75, 100, 64, 70)
    bass = s.track("Synth bass", 3, 38, 98, 64, 10)
    pad = s.track("Synth strings", 4, 50, 66, 64, 70, 40)
    dr = s.drum_track(100)

    prog = "D | Gm | D | Cm:2 D:2"
    riff1 = ("D5e Eb5e F#5e G5e A5q G5e F#5e | Eb5e F#5e Eb5e D5e C5e D5e rq")
    riff2 = ("A5e Bb5e A5e G5e F#5q G5e A5e | Bb5e A5e G5e F#5e Eb5q D5q")
    flute = ("A4h. Bb4q | A4q Bb4q G4h | F#4h. G4q | Eb4q C4q D4h | "
             "D5h. C5q | Bb4q A4q G4h | A4q Bb4q A4q F#4q | G4q Eb4q D4h")
    perc = {MUTE_CONGA: "x.ox.o..x.ox..o.", OPEN_CONGA: "......x.......x.",
            LOW_CONGA: "...........x....", SHAKER: "oooooooooooooooo"}
    beat = {**perc, KICK: "x...x...x...x...", OPEN_HAT: "..x...x...x...x.",
                         HAT: "o.o.o.o.o.o.o.o."}
    full = {**beat, CLAP: "....x.......x...", TAMB: "..x...x...x...x."}

    def koto_bars(b, bars, vel=60):
        for k in range(0, bars, 4):
            koto.arp(b + k * 4, prog, "0 1 2 3 2 1 3 2 0 1 2 3 4 3 2 1",
                     step=0.25, center=67, vel=vel, gate=0.8)

    def bass_bars(b, bars):
        for k in range(0, bars, 4):
            bass.bass(b + k * 4, prog, "rs 1s 1s 1s", low=33, vel=92, gate=0.7)

    # Intro: hand drums and the koto.
    dr.drums(0, 4, perc)
    koto_bars(8, 2)
    # The groove.
    dr.note(16, 1, CRASH, 96)
    dr.drums(16, 8, beat)
    koto_bars(16, 8)
    bass_bars(16, 8)
    # Sitar riffs.
    b = 48
    dr.note(b, 1, CRASH, 100)
    dr.drums(b, 16, full)
    koto_bars(b, 16, 52)
    bass_bars(b, 16)
    for k in range(4):
        sitar.play(b + k * 8, riff1, vel=98)
    for k in range(4):
        sitar.play(b + 32 + k * 8, riff2, vel=98)
    pad.pad(b + 32, prog + " | " + prog, center=62, vel=52)
    # Breakdown: pan flute over the pad and hand drums.
    b = 112
    dr.drums(b, 8, perc, 0.8)
    pad.pad(b, prog + " | " + prog, center=62, vel=58)
    pan.play(b, flute, vel=96, gate=0.97)
    bass.bass(b, prog + " | " + prog, "1w", low=33, vel=70, gate=0.98)
    # Build: snare roll and rising koto.
    b = 144
    dr.drums(b, 4, {KICK: "x...x...x...x...", SHAKER: "oooooooooooooooo"})
    dr.roll(b, 8, SNARE, 0.5, 40, 80)
    dr.roll(b + 8, 8, SNARE, 0.25, 70, 120)
    koto_bars(b, 4, 70)
    pad.pad(b, "D:8 Cm:4 D:4", center=64, vel=60)
    # The drop: everything; pan flute melody against the sitar riffs.
    b = 160
    dr.note(b, 1, CRASH, 110)
    dr.drums(b, 16, full)
    dr.note(b + 32, 1, CRASH, 100)
    koto_bars(b, 16, 50)
    bass_bars(b, 16)
    pad.pad(b, (prog + " | ") * 3 + prog, center=62, vel=56)
    pan.play(b, flute, vel=100, gate=0.97)
    pan.play(b + 32, flute, vel=100, gate=0.97, transpose=12)
    for k in range(4):
        sitar.play(b + k * 8, riff1 if k % 2 == 0 else riff2, vel=86)
    sitar.play(b + 32, riff1 + " | " + riff2 + " | " + riff1 + " | " + riff2, vel=86)
    # Outro.
    b = 224
    dr.drums(b, 3, perc)
    koto.arp(b, "D | Gm | D", "0 1 2 3 2 1 3 2 0 1 2 3 4 3 2 1", step=0.25,
             center=67, vel=56, gate=0.8)
    sitar.play(b + 8, "D5e Eb5e F#5e G5e A5q G5e F#5e | D5w", vel=90)
    bass.play(b + 12, "D2w", vel=96)
    pad.pad(b + 12, "D:4", center=62, vel=60)
    dr.note(b + 12, 1, KICK, 110)
    dr.note(b + 12, 2, CRASH, 100)
    dr.note(b + 12, 1, OPEN_CONGA, 90)
    return s


# -- 7. king_wen: a pentatonic piece of our own in the Chinese manner: flute
# and fiddle over zither sweeps, a plucked lute, wood blocks and a big drum.

def king_wen():
    s = Song("King Wen", 92, seed=707)
    s.gain_db = 6
    flute = s.track("Flute", 0, 73, 98, 60, 70)
    fiddle = s.track("Fiddle", 1, 110, 92, 72, 70)
    koto = s.track("Zither", 2, 107, 92, 40, 60)
    shamisen = s.track("Shamisen", 3, 106, 80, 92, 50)
    taiko = s.track("Taiko", 4, 116, 96, 64, 50)
    bass = s.track("Bass", 5, 32, 78, 64, 40)
    dr = s.drum_track(84)

    PENT = [2, 4, 6, 9, 11]  # D E F# A B
    a1 = "A4q. B4e D5q B4q | A4e F#4e E4q D4h | E4q F#4q A4q. B4e | A4w"
    a2 = "A4q. B4e D5q E5q | D5e B4e A4q F#4h | E4q. F#4e A4q F#4e E4e | D4w"
    bb = "D5q. E5e F#5q E5q | D5e E5e D5e B4e A4h | B4q D5q A4q F#4q | E4h. F#4e A4e"
    ch_a1 = "D6 | Bm | Esus4:2 Asus2:2 | D6"
    ch_a2 = "D6 | Bm | Esus4:2 Asus2:2 | D6"
    ch_b = "Bm | Esus4 | Bm:2 Asus2:2 | Esus4:2 Asus2:2"
    verse = [(a1, ch_a1), (a2, ch_a2), (bb, ch_b), (a2, ch_a2)]
    woods = {HI_WOOD: "x..x..x.", LO_WOOD: "....x..x", LOW_FLOOR_TOM: "x.......",
             OPEN_TRI: "........"}
    woods2 = {HI_WOOD: "x.xx.xx.", LO_WOOD: "..x...x.", LOW_FLOOR_TOM: "x...x...",
              TAMB: "....x..."}

    def zither(b, chords):
        koto.arp(b, chords, "0 1 2 3 4 3 2 1", step=0.5, center=64, vel=60, gate=1.6)

    # Intro: zither sweeps, a gong-like cymbal, the drum gathering.
    for k in range(4):
        koto.gliss(k * 4, 50, 14, PENT, step=0.0833, vel=70)
    dr.note(0, 4, CHINA, 90)
    taiko.play(8, "D2q rq D2e D2e rq | D2q D2q D2e D2e D2e D2e", vel=96)
    bass.play(0, "D2w | _w | _w | _w", vel=60)
    flute.play(4, "rh A5q B5q | D6h. B5q | A5w", vel=80, gate=0.97)
    fiddle.play(0, "D4w | A3w | D4w | _w", vel=62, gate=1)

    # Verse 1: flute.
    b = 16
    for mel, ch in verse:
        flute.play(b, mel, vel=96, gate=0.95)
        zither(b, ch)
        bass.bass(b, ch, "1h 5h", low=33, vel=70, gate=0.95)
        dr.drums(b, 4, woods)
        taiko.note(b, 1, 38, 92)
        koto.gliss(b - 0.75, 62, 9, PENT, step=0.0833, vel=60)
        b += 16
    # Interlude: percussion and the plucked lute.
    dr.note(b, 4, CHINA, 96)
    dr.drums(b, 4, woods2)
    taiko.play(b, "D2q rq D2e D2e D2q | D2q rq D2e D2e D2q | D2q D2q D2q D2q | "
                  "D2e D2e D2e D2e D2s D2s D2s D2s D2q", vel=96)
    shamisen.play(b, "D5e A4e D5e E5e F#5e E5e D5e B4e | A4e B4e D5e A4e F#4q E4q | "
                     "D5e A4e D5e E5e F#5e A5e F#5e E5e | D5q B4q A4h", vel=92)
    bass.bass(b, "D | Bm | D | Asus2", "1q. 1e 5h", low=33, vel=72)
    b += 16
    # Verse 2: fiddle with the flute an octave above, lute ostinato.
    for mel, ch in verse:
        fiddle.play(b, mel, vel=98, gate=0.99)
        flute.play(b, mel, vel=76, transpose=12, gate=0.9)
        zither(b, ch)
        shamisen.arp(b, ch, "0 r 2 1 r 0 2 r", step=0.5, center=62, vel=64, gate=0.5)
        bass.bass(b, ch, "1h 5h", low=33, vel=74, gate=0.95)
        dr.drums(b, 4, woods2)
        taiko.note(b, 1, 38, 96)
        taiko.note(b + 8, 1, 38, 90)
        b += 16
    # Coda: slower, a last sweep, the gong.
    s.ritardando(b, 12, 92, 64)
    flute.play(b, "A4q. B4e A4q F#4q | E4q D4q E4h | D4w | _w", vel=90, gate=0.97)
    fiddle.play(b, "D4w | B3h A3h | A3w | _w", vel=70, gate=0.98)
    zither(b, "D6 | Esus4:2 Asus2:2")
    koto.gliss(b + 8, 50, 20, PENT, step=0.0833, vel=76)
    bass.play(b, "D2w | E2h A2h | D2w | _w", vel=70)
    taiko.play(b + 8, "D2q rq rh | D2w", vel=100)
    dr.note(b + 8, 6, CHINA, 100)
    dr.roll(b, 8, LOW_FLOOR_TOM, 0.5, 40, 90)
    return s


# -- 8. rave: A minor, 138 bpm: saw hook, brass stabs, off-beat bass, a
# breakdown and a snare-roll build into the second drop.

def rave():
    s = Song("Rave", 138, seed=808)
    s.gain_db = -4  # the saw lead and stabs are the loudest patches of the set
    lead = s.track("Saw lead", 0, 81, 96, 64, 40, 30)
    stabs = s.track("Stabs", 1, 62, 82, 48, 40)
    arp = s.track("Arpeggio", 2, 80, 70, 88, 50)
    pad = s.track("Pad", 3, 90, 72, 64, 70, 60)
    bass = s.track("Bass", 4, 39, 100, 64, 10)
    dr = s.drum_track(104, kit=24)

    prog = "Am | F | C | G"
    hook = ("A5e A5e E5s A5s C6e B5e A5e E5e G5e | F5e F5e C5s F5s A5e G5e F5e C5e E5e | "
            "E5e E5e G5s E5s C6e B5e G5e E5e D5e | D5e D5e G5s D5s B5e A5e G5e D5e B4e")
    slow = "E5w | F5h. C5q | G5w | D5h. B4q"
    four = {KICK: "x...x...x...x...", HAT: "o.o.o.o.o.o.o.o."}
    groove = {KICK: "x...x...x...x...", CLAP: "....x.......x...",
              OPEN_HAT: "..x...x...x...x.", HAT: "oooooooooooooooo"}
    peak = {**groove, RIDE: "x.x.x.x.x.x.x.x.", TAMB: "....x.......x..."}

    def arps(b, bars, vel=62):
        for k in range(0, bars, 4):
            arp.arp(b + k * 4, prog, "0 1 2 3 4 3 2 1", step=0.25, center=72, vel=vel,
                    gate=0.6)

    def basses(b, bars):
        for k in range(0, bars, 4):
            bass.bass(b + k * 4, prog, "re 1e re 1e re 1e re 8e", low=33, vel=96, gate=0.8)

    def stab(b, bars):
        for k in range(0, bars, 4):
            stabs.comp(b + k * 4, prog, "X..x..x...x..x..", center=69, size=3, vel=84,
                       gate=0.5)

    dr.note(0, 1, CRASH, 100)
    dr.drums(0, 8, four)
    arps(0, 8, 54)
    b = 32
    dr.drums(b, 8, groove)
    arps(b, 8)
    basses(b, 8)
    pad.pad(b, prog + " | " + prog, center=64, vel=56)
    for b in (64, 176):
        dr.note(b, 1, CRASH, 110)
        dr.note(b + 32, 1, CRASH, 100)
        dr.drums(b, 16, peak if b > 100 else groove)
        arps(b, 16)
        basses(b, 16)
        stab(b, 16)
        pad.pad(b, (prog + " | ") * 3 + prog, center=64, vel=50)
        for k in range(4):
            lead.play(b + k * 16, hook, vel=96, gate=0.8,
                      transpose=12 if (b > 100 and k >= 2) else 0)
    # Breakdown: no beat, the hook slowed down over the pad.
    b = 128
    pad.pad(b, prog + " | " + prog, center=64, vel=66)
    lead.play(b, slow + " | " + slow, vel=84, gate=0.98)
    arps(b + 16, 4, 46)
    bass.bass(b, prog + " | " + prog, "1w", low=33, vel=70, gate=0.98)
    # Build: snare roll doubling up, kick returns.
    b = 160
    dr.drums(b, 4, {KICK: "x...x...x...x...", HAT: "oooooooooooooooo"})
    dr.roll(b, 8, SNARE, 0.5, 40, 80)
    dr.roll(b + 8, 4, SNARE, 0.25, 70, 100)
    dr.roll(b + 12, 4, SNARE, 0.125, 90, 124)
    arps(b, 4, 70)
    pad.pad(b, "Am:8 F:4 G:4", center=66, vel=64)
    # Outro: the beat runs out on a last stab.
    b = 240
    dr.drums(b, 4, four)
    arps(b, 4, 50)
    b = 256
    stabs.comp(b, "Am", "X---............", center=69, size=3, vel=96, gate=0.9)
    lead.play(b, "A5q", vel=100)
    bass.play(b, "A2q", vel=100)
    dr.note(b, 1, CRASH, 116)
    dr.note(b, 1, KICK, 116)
    return s


# -- 9. rave_on: D minor breakbeat rave at 145 bpm: house piano, acid bass,
# square lead, voices in the breakdown.

def rave_on():
    s = Song("Rave On", 145, seed=909)
    s.gain_db = 2
    piano = s.track("Piano", 0, 0, 90, 54, 40)
    lead = s.track("Square lead", 1, 80, 84, 72, 40, 20)
    bass = s.track("Acid bass", 2, 38, 96, 64, 10)
    voice = s.track("Voices", 3, 54, 80, 64, 80, 40)
    pad = s.track("Pad", 4, 89, 64, 64, 70)
    dr = s.drum_track(106)

    prog = "Dm | Bb | F | C"
    hook = ("D5q. F5e _q E5e D5e | F5q. G5e _q A5e F5e | A5q. C6e _q Bb5e A5e | G5h. E5q")
    acid = "1s 1s 8s 1s rs 1s 3s 1s 5s 1s 8s 1s rs 5s 8s 5s"
    brk = {KICK: "x.x.......x..x..", SNARE: "....X..g.g..X..g", HAT: "x.x.x.x.x.x.x.x.",
           OPEN_HAT: "..............x."}
    brk2 = {KICK: "x.x.......xx....", SNARE: "....X..g.gX.X..X", HAT: "x.x.x.x.x.x.x.x.",
            RIDE: "x.x.x.x.x.x.x.x."}
    fill = {KICK: "x.x.......x.....", SNARE: "....X..gX.XxXXXX", HAT: "x.x.x.x........."}

    def pianos(b, bars, vel=78):
        for k in range(0, bars, 4):
            piano.comp(b + k * 4, prog, "x..x..x..x..x.x.", center=67, size=4, vel=vel,
                       gate=0.45)

    def acids(b, bars):
        for k in range(0, bars, 4):
            bass.bass(b + k * 4, prog, acid, low=33, vel=90, gate=0.6)

    # Intro: piano alone.
    pianos(0, 4, 70)
    # Break and bass.
    b = 16
    dr.note(b, 1, CRASH, 100)
    dr.drums(b, 8, brk, every=(8, fill))
    pianos(b, 8)
    acids(b, 8)
    # Hook twice, the second time an octave up with the voices.
    b = 48
    dr.note(b, 1, CRASH, 104)
    dr.drums(b, 16, brk, every=(8, fill))
    pianos(b, 16)
    acids(b, 16)
    for k in range(4):
        lead.play(b + k * 16, hook, vel=96, transpose=12 if k >= 2 else 0, gate=0.9)
    voice.pad(b + 32, prog + " | " + prog, center=65, vel=56)
    # Breakdown: voices, long piano chords, the hook slowly.
    b = 112
    voice.pad(b, prog + " | " + prog, center=65, vel=76)
    pad.pad(b, prog + " | " + prog, center=58, vel=60)
    piano.comp(b, prog + " | " + prog, "x---------------", center=67, size=4, vel=60, gate=0.98)
    lead.play(b, "D5w | F5w | A5w | G5h. E5q | D5w | F5w | C6w | _w", vel=80, gate=0.98)
    # Build.
    b = 144
    dr.roll(b, 8, SNARE, 0.5, 40, 84)
    dr.roll(b + 8, 8, SNARE, 0.25, 70, 124)
    acids(b, 4)
    pad.pad(b, "Dm:8 Bb:4 C:4", center=60, vel=64)
    # Drop: everything.
    b = 160
    dr.note(b, 1, CRASH, 116)
    dr.note(b + 32, 1, CRASH, 110)
    dr.drums(b, 16, brk2, every=(8, fill))
    pianos(b, 16, 84)
    acids(b, 16)
    pad.pad(b, (prog + " | ") * 3 + prog, center=60, vel=52)
    voice.pad(b, (prog + " | ") * 3 + prog, center=69, vel=50)
    for k in range(4):
        lead.play(b + k * 16, hook, vel=98, transpose=12 if k % 2 else 0, gate=0.9)
    # End: two bars of break and a final chord.
    b = 224
    dr.drums(b, 1, brk)
    dr.drums(b + 4, 1, fill)
    pianos(b, 1)
    piano.comp(b + 4, "C", "x..x..x..x..x.x.", center=67, size=4, vel=80, gate=0.45)
    acids(b, 1)
    b = 232
    piano.comp(b, "Dm", "X---------------", center=64, size=4, vel=100, gate=0.98)
    lead.play(b, "D5h", vel=96)
    bass.play(b, "D2h", vel=100)
    voice.pad(b, "Dm:4", center=65, vel=70)
    dr.note(b, 2, CRASH, 116)
    dr.note(b, 1, KICK, 116)
    return s


# -- 10. rockday: E rock at 132 bpm: a power-chord riff, a lead guitar
# singing the verse and chorus, a solo, rock organ in the choruses.

def power(track, beat, text, vel=96, gate=0.85):
    """Power chords: root, fifth and octave for each written root note."""
    events, length = parse_melody(text, vel=vel)
    for t, d, pitches, v in events:
        for p in pitches:
            for iv in (0, 7, 12):
                track.note(beat + t, d * gate, p + iv, v)
    return beat + length


def rockday():
    s = Song("Rockday", 132, seed=1010)
    s.gain_db = 3
    rhythm = s.track("Rhythm guitar", 0, 30, 84, 40, 30)
    lead = s.track("Lead guitar", 1, 29, 98, 80, 50)
    bass = s.track("Bass", 2, 34, 100, 64, 10)
    organ = s.track("Organ", 3, 18, 66, 64, 50)
    dr = s.drum_track(104, kit=16)

    riff = "E2e E2e G2e E2e A2q G2e A2e | E2e E2e D3e E2e B2q A2e G2e"
    verse_ch = "E5 | C5 | D5 | E5 | E5 | C5 | D5 | E5"
    chorus_ch = "G5 | D5 | A5 | E5 | G5 | D5 | A5 | E5"
    verse = ("rq B3e B3e D4q E4q | E4e D4e C4q _h | rq A3e B3e C4q D4q | E4h. rq | "
             "rq B3e B3e D4q E4q | G4e F#4e E4q _h | rq D4e E4e F#4q D4q | E4w")
    chorus = ("G4q. G4e A4q B4q | A4h. F#4q | E4q. E4e F#4q A4q | G#4h. rq | "
              "G4q. G4e A4q B4q | D5h. B4q | C#5q. B4e A4q F#4q | E4w")
    solo = ("E5s G5s A5s B5s D6e B5e A5e G5e E5q | G5e A5e B5q. A5e G5e E5e | "
            "rq D5e E5e G5e A5e B5e D6e | E6h. rq | E6e D6e B5e A5e B5e A5e G5e E5e | "
            "G5s A5s G5s E5s D5e E5e _h | D5e E5e G5e A5e B5e D6e B5e A5e | E5w")
    rock = {KICK: "x.......x.x.....", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."}
    chorus_beat = {KICK: "x.......x.x.....", SNARE: "....x.......x...",
                   OPEN_HAT: "x.x.x.x.x.x.x.x."}
    fill = {KICK: "x.......x.......", SNARE: "x.x.x.x.xx......", HIGH_TOM: "..........xx....",
            MID_TOM: "............xx..", FLOOR_TOM: "..............xx"}

    def riffs(b, times):
        for k in range(times):
            power(rhythm, b + 8 * k, riff, vel=96)
            bass.play(b + 8 * k, riff, vel=96, gate=0.8)
        return b + 8 * times

    def verse_part(b):
        rhythm.comp(b, verse_ch, "xxxxxxxx", center=47, size=2, vel=84, gate=0.6)
        bass.bass(b, verse_ch, "1e", low=28, vel=92, gate=0.8)
        lead.play(b, verse, vel=96, transpose=12, gate=0.95)
        dr.note(b, 1, CRASH, 100)
        dr.drums(b, 8, rock, every=(8, fill))

    def chorus_part(b):
        rhythm.comp(b, chorus_ch, "x-x-x-xx", center=50, size=2, vel=96, gate=0.85)
        bass.bass(b, chorus_ch, "1e", low=28, vel=98, gate=0.8)
        organ.pad(b, chorus_ch.replace("5", ""), center=64, vel=66)
        lead.play(b, chorus, vel=102, transpose=12, gate=0.95)
        dr.note(b, 1, CRASH, 108)
        dr.note(b + 16, 1, CRASH, 100)
        dr.drums(b, 8, chorus_beat, every=(8, fill))

    # Intro riff; drums enter on its second pass.
    riffs(0, 2)
    dr.drums(0, 2, {HAT: "x.x.x.x.x.x.x.x."})
    dr.note(8, 1, CRASH, 104)
    dr.drums(8, 1, rock)
    dr.drums(12, 1, fill)
    verse_part(16)
    chorus_part(48)
    riffs(80, 2)
    dr.note(80, 1, CRASH, 104)
    dr.drums(80, 3, rock)
    dr.drums(92, 1, fill)
    verse_part(96)
    chorus_part(128)
    # Solo over the verse chords.
    b = 160
    rhythm.comp(b, verse_ch, "x-x-x-xx", center=47, size=2, vel=88, gate=0.7)
    bass.bass(b, verse_ch, "1e", low=28, vel=94, gate=0.8)
    organ.pad(b, verse_ch.replace("5", ""), center=60, vel=60)
    lead.play(b, solo, vel=104, gate=0.9)
    dr.note(b, 1, CRASH, 104)
    dr.drums(b, 8, chorus_beat, every=(8, fill))
    chorus_part(192)
    # Ending: the riff once more and a held chord with cymbals.
    riffs(224, 1)
    dr.note(224, 1, CRASH, 108)
    dr.drums(224, 1, rock)
    dr.drums(228, 1, fill)
    b = 232
    power(rhythm, b, "E2w", vel=104, gate=0.98)
    bass.play(b, "E1w", vel=104)
    lead.play(b, "E5q. G5e B5h", vel=100)
    organ.pad(b, "E5:4", center=60, vel=70)
    dr.note(b, 3, CRASH, 116)
    dr.note(b, 1, KICK, 116)
    dr.roll(b + 0.5, 3, FLOOR_TOM, 0.125, 60, 110)
    return s


# -- 11. saints: "When the Saints Go Marching In" (traditional) as a
# Dixieland band: trumpet lead, clarinet noodling, trombone tailgate, tuba,
# banjo; the clarinet and trombone take a chorus each, stop-time, a tag.

def saints():
    s = Song("Saints", 190, seed=1111)
    s.gain_db = 5
    trumpet = s.track("Trumpet", 0, 56, 100, 60, 40)
    clar = s.track("Clarinet", 1, 71, 86, 80, 40)
    bone = s.track("Trombone", 2, 57, 88, 44, 40)
    tuba = s.track("Tuba", 3, 58, 96, 64, 20)
    banjo = s.track("Banjo", 4, 105, 72, 96, 30)
    piano = s.track("Piano", 5, 0, 70, 30, 30)
    dr = s.drum_track(84, kit=32)
    sw = 1.0 / 6.0  # triplet swing of the off-beat eighths
    clar.swing = sw

    melody = ("rq C4q E4q F4q | G4w | rq C4q E4q F4q | G4w | rq C4q E4q F4q | "
              "G4h E4h | C4h E4h | D4w | rq E4q E4q D4q | C4h. C4q | E4h G4q G4q | "
              "F4w | rq E4q F4q G4q | E4h C4h | D4w | C4w")
    hot = ("rq C5e D5e E5e F5e G5e A5e | G5h. E5e G5e | rq C5e D5e E5e F5e G5e A5e | G5w | "
           "rq C5e D5e E5q F5q | G5q. A5e G5q E5q | C5q. D5e E5q G5q | D5w | "
           "rq E5e F5e E5q D5q | C5h. B4e C5e | E5q. F5e G5q G5q | F5w | "
           "rq E5q F5q G5q | E5q. D5e C5q E5q | D5h. E5e D5e | C5w")
    ch = "C | C | C | C | C | C | C | G7 | G7 | C | C7 | F | C | C | G7 | C"
    clar_ch = "C6 | C6 | C6 | C6 | C6 | C6 | C6 | G7 | G7 | C6 | C7 | F6 | C6 | C6 | G7 | C6"
    two_beat = {KICK: "x...x...", SNARE: "..x...x.", RIDE: "x.xxx.xx"}
    march = {KICK: "x...x...", SNARE: "..x.gxx.", HI_WOOD: "x.x.x.x."}
    hot_beat = {KICK: "x...x...", SNARE: "..X...X.", RIDE: "x.xxx.xx", CRASH: "........"}
    stop = {SNARE: "x.......", KICK: "x......."}

    def rhythm_section(b, prog, pattern, tuba_pat="1h 5h"):
        tuba.bass(b, prog, tuba_pat, low=33, vel=92, gate=0.85)
        banjo.comp(b, prog, "oXoX", center=62, size=4, vel=62, gate=0.5)
        piano.comp(b, prog, ".x.x", center=60, size=3, vel=50, gate=0.5)
        dr.drums(b, len(parse_prog(prog, 4)), pattern, 0.85, swing=sw)

    def noodle(b, vel=68, first=0, last=16, center=74):
        """The clarinet's running obbligato over bars first..last-1 of a chorus."""
        orders = ["4 3 2 1 2 3 4 5", "5 4 3 2 r 2 3 4", "2 3 4 5 6 5 4 3", "4 r 3 2 1 2 3 r"]
        chords = parse_prog(clar_ch, 4)
        for k in range(first, last):
            clar.arp(b + 4 * k, chords[k][0], orders[k % 4], step=0.5, center=center,
                     vel=vel, gate=0.9)

    # Intro: four bars, a drum roll into the first chorus.
    trumpet.play(0, "C5h. B4q | A4h. G4q | E4q F4q G4q A4q | G4w", vel=96, swing=sw)
    clar.play(0, "E5h. D5q | C5h. B4q | C5q D5q E5q F5q | F5w", vel=80, swing=sw)
    bone.play(0, "C3h. D3q | F3h. E3q | G3q F3q E3q C3q | B2w", vel=84)
    tuba.bass(0, "C | F | C | G7", "1h 5h", low=33, vel=92)
    banjo.comp(0, "C | F | C | G7", "oXoX", center=62, size=4, vel=62, gate=0.5)
    dr.drums(0, 3, two_beat, 0.8, swing=sw)
    dr.roll(12, 4, SNARE, 0.25, 50, 110)

    # Chorus 1: trumpet lead, clarinet obbligato, trombone tailgate, wood blocks.
    b = 16
    trumpet.play(b, melody, vel=100, swing=sw)
    noodle(b, 62)
    bone.bass(b, ch, "3h 1q 5q", low=45, vel=76)
    rhythm_section(b, ch, march)
    # Chorus 2: the clarinet's hot chorus; trumpet answers with long notes.
    b = 80
    clar.play(b, hot, vel=98, swing=sw)
    trumpet.pad(b, ch, center=66, size=1, vel=60)
    bone.bass(b, ch, "1h 3q 5q", low=45, vel=74)
    rhythm_section(b, ch, two_beat)
    # Chorus 3: trombone sings it in stop-time; the band hits on the ones.
    b = 144
    bone.play(b, melody, vel=102, transpose=-12, swing=sw)
    for k in range(16):
        sym = parse_prog(ch, 4)[k][0]
        if k < 8 and k % 2 == 0:
            for tr, c in ((trumpet, 70), (clar, 76), (banjo, 62), (piano, 60)):
                tr.comp(b + 4 * k, sym, "x...", center=c, size=3, vel=84, gate=0.6)
            tuba.bass(b + 4 * k, sym, "1q", low=33, vel=96)
            dr.drums(b + 4 * k, 1, stop)
    rhythm_section(b + 32, " | ".join(ch.split(" | ")[8:]), two_beat)
    noodle(b, 56, first=8)
    # Chorus 4: everyone, trumpet up top.
    b = 208
    trumpet.play(b, melody, vel=104, transpose=12, swing=sw)
    noodle(b, 80, center=79)
    bone.play(b, melody, vel=88, swing=sw)
    rhythm_section(b, ch, hot_beat, "1q 5q 8q 5q")
    dr.note(b, 1, CRASH, 104)
    # Tag: the last line twice more, then the long final chord.
    b = 272
    tag = "rq E4q F4q G4q | E4h C4h | D4w | C4w"
    tag_ch = "C | C | G7 | C"
    for k in range(2):
        trumpet.play(b + 16 * k, tag, vel=104, transpose=12, swing=sw)
        bone.play(b + 16 * k, tag, vel=86, swing=sw)
        noodle_part = "2 3 4 5 6 5 4 3"
        clar.arp(b + 16 * k, tag_ch, noodle_part, step=0.5, center=76, vel=72)
        tuba.bass(b + 16 * k, tag_ch, "1q 5q 8q 5q", low=33, vel=92)
        banjo.comp(b + 16 * k, tag_ch, "oXoX", center=62, size=4, vel=62, gate=0.5)
        dr.drums(b + 16 * k, 4, hot_beat, 0.9, swing=sw)
    b = 304
    s.ritardando(b - 4, 4, 190, 150)
    trumpet.play(b, "E5w | _w", vel=104)
    clar.play(b, "G5w | C6w", vel=90)
    bone.play(b, "G3w | C4w", vel=90)
    tuba.play(b, "C2w | _w", vel=96)
    banjo.comp(b, "C6:8", "x---", center=62, size=4, vel=70, gate=0.98)
    piano.pad(b, "C6:8", center=62, vel=64)
    dr.roll(b, 7, SNARE, 0.125, 50, 100)
    dr.note(b + 7, 1, CRASH, 110)
    dr.note(b + 7, 1, KICK, 110)
    return s


# -- 12. sleevie: "Greensleeves" (traditional), slow and smooth: alto sax,
# electric piano with extended chords, fretless bass, brushes, strings.

def sleevie():
    s = Song("Sleevie", 80, bar=3, time_sig=(3, 4), seed=1212)
    s.gain_db = 5
    sax = s.track("Alto sax", 0, 65, 96, 60, 60)
    flute = s.track("Flute", 1, 73, 90, 76, 70)
    ep = s.track("Electric piano", 2, 4, 80, 46, 50, 40)
    bass = s.track("Fretless bass", 3, 35, 98, 64, 30)
    strings = s.track("Strings", 4, 49, 66, 64, 80)
    dr = s.drum_track(70, kit=40)

    verse = ("C5h D5q | E5q. F5e E5q | D5h B4q | G4q. A4e B4q | C5h A4q | A4q. G#4e A4q | "
             "B4h G#4q | E4h A4q | C5h D5q | E5q. F5e E5q | D5h B4q | G4q. A4e B4q | "
             "C5q. B4e A4q | G#4q. F#4e G#4q | A4h. | A4h.")
    chorus = ("G5h. | G5q. F#5e E5q | D5h B4q | G4q. A4e B4q | C5h A4q | A4q. G#4e A4q | "
              "B4h G#4q | E4h. | G5h. | G5q. F#5e E5q | D5h B4q | G4q. A4e B4q | "
              "C5q. B4e A4q | G#4q. F#4e G#4q | A4h. | A4h")
    v_ch = ("Am9 | Cmaj7 | G6 | Em7 | Am9 | Dm9:1 E7:2 | E7sus4:2 E7:1 | E7 | Am9 | Cmaj7 | "
            "G6 | Em7 | Am7 | E7 | Am9 | Am9")
    c_ch = ("Cmaj7 | Em9 | G6 | Em7 | Am9 | Dm9:1 E7:2 | E7 | E7 | Cmaj7 | Em9 | G6 | "
            "Em7 | Am7 | E7 | Am9 | Am9")
    A_HARM = [9, 11, 0, 2, 4, 5, 8]
    brush = {RIDE: "x..x.x", KICK: "x.....", PEDAL_HAT: "..x.x."}
    brush2 = {RIDE: "x.xx.x", KICK: "x.....", RIM: "....x.", PEDAL_HAT: "..x.x."}

    def band(b, prog, bars, drums):
        ep.arp(b, prog, "0 1 2 3 2 1", step=0.5, center=62, vel=54, gate=1.6)
        bass.bass(b, prog, "1q. 5e 8q", low=33, vel=86, gate=0.95)
        dr.drums(b, bars, drums, 0.7, swing=0.1)

    # Intro.
    band(0, "Am9 | Fmaj7 | Dm9 | E7sus4:2 E7:1", 4, brush)
    strings.pad(0, "Am9 | Fmaj7 | Dm9 | E7sus4:2 E7:1", center=60, vel=48)
    sax.play(11, "A4q", vel=86)
    # Verse and chorus: alto sax.
    b = 12
    sax.play(b, verse, vel=94, gate=0.98)
    band(b, v_ch, 16, brush)
    strings.pad(b + 24, "Am9 | Cmaj7 | G6 | Em7 | Am7 | E7 | Am9 | Am9", center=60, vel=44)
    b = 60
    sax.play(b, chorus, vel=98, gate=0.98)
    band(b, c_ch, 16, brush2)
    strings.pad(b, c_ch, center=60, vel=50)
    # The chorus again: flute leads, sax a third below, then a slow close.
    b = 108
    flute.play(b, chorus.rsplit("|", 2)[0] + "| A4h. | _h.", vel=92, transpose=12, gate=0.98)
    sax.play(b, chorus.rsplit("|", 2)[0] + "| E5h. | _h.", vel=80, gate=0.98,
             under=(c_ch, A_HARM))
    band(b, c_ch, 16, brush2)
    strings.pad(b, c_ch, center=62, vel=56)
    s.ritardando(b + 39, 9, 80, 58)
    b = 156
    ep.pad(b, "Am9:6", center=62, vel=58)
    strings.pad(b, "Am9:6", center=60, vel=54)
    bass.play(b, "A1h. | _h.", vel=86)
    flute.play(b, "E5h. | _h.", vel=64)
    dr.note(b, 3, RIDE, 50)
    return s


# -- 13. street1: a hip-hop street beat in C minor: boom-bap drums,
# electric piano, bass, a muted trumpet hook with brass stabs.

def street1():
    s = Song("Street 1", 90, seed=1313)
    s.gain_db = 5
    keys = s.track("Electric piano", 0, 5, 90, 52, 40, 30)
    bass = s.track("Bass", 1, 33, 104, 64, 10)
    hook = s.track("Muted trumpet", 2, 59, 100, 70, 40)
    stabs = s.track("Brass", 3, 61, 84, 44, 40)
    vibes = s.track("Vibraphone", 4, 11, 76, 84, 50)
    strings = s.track("Strings", 5, 49, 60, 64, 60)
    dr = s.drum_track(110)
    sw = 0.06

    prog = "Cm9 | Fm9 | Abmaj7 | G7#9"
    hook_mel = ("G5e. Eb5s rq C5e D5e Eb5e G5e | F5q. Eb5e C5q rq | "
                "Eb5e G5e Bb5e G5e F5e Eb5e C5e Eb5e | D5h. rq")
    motif = "rh G5e Eb5e C5q | rh. Ab4e C5e | rh Eb5e G5e C6q | B4h. rq"
    boom = {KICK: "x......x..x.....", SNARE: "....X.......X...",
            HAT: "x.xox.xox.xox.xo", OPEN_HAT: "..............x."}
    boom2 = {KICK: "x.x....x..x..x..", SNARE: "....X.......X..g",
             HAT: "x.xox.xox.xox.xo", SHAKER: "..x...x...x...x."}
    fill = {KICK: "x.x....x........", SNARE: "....X...X.X.XXXX", HAT: "x.xox.xo........"}

    def groove(b, bars, pattern):
        for k in range(0, bars, 4):
            keys.comp(b + k * 4, prog, "x-----x---x-----", center=63, size=4, vel=62, gate=0.9,
                      swing=sw)
            bass.bass(b + k * 4, prog, "1q. 1e re 8e 7e 5e", low=28, vel=96, gate=0.8)
        dr.drums(b, bars, pattern, swing=sw, every=(8, fill))

    # Intro: keys and hats.
    keys.comp(0, prog, "x-----x---x-----", center=63, size=4, vel=58, gate=0.9)
    dr.drums(0, 3, {HAT: "x.xox.xox.xox.xo"}, swing=sw)
    dr.drums(12, 1, fill, swing=sw)
    for b, part in ((16, "verse"), (48, "hook"), (80, "verse2"), (112, "hook2")):
        dr.note(b, 1, CRASH, 96)
        groove(b, 8, boom if part == "verse" else boom2)
        if part.startswith("verse"):
            vibes.play(b, motif + " | " + motif, vel=84, swing=sw)
            if part == "verse2":
                stabs.comp(b, prog + " | " + prog, "X-..............", center=62, size=4,
                           vel=80, gate=0.5)
        else:
            hook.play(b, hook_mel + " | " + hook_mel, vel=100, swing=sw)
            stabs.comp(b, prog + " | " + prog, "X-.......x.x....", center=62, size=4,
                       vel=82, gate=0.5, swing=sw)
            strings.pad(b, prog + " | " + prog, center=60, vel=52)
            if part == "hook2":
                vibes.play(b + 16, hook_mel, vel=64, transpose=12, swing=sw)
    # Outro: the beat thins, a last stab.
    b = 144
    keys.comp(b, prog, "x-----x---x-----", center=63, size=4, vel=56, gate=0.9)
    bass.bass(b, prog, "1q. 1e re 8e 7e 5e", low=28, vel=90, gate=0.8)
    dr.drums(b, 3, {KICK: "x......x..x.....", HAT: "x.xox.xox.xox.xo"}, swing=sw)
    vibes.play(b + 8, motif.split("|")[0] + "| Ab4h. rq", vel=70)
    b = 160
    stabs.comp(b, "Cm9", "X---............", center=62, size=4, vel=96, gate=0.9)
    keys.comp(b, "Cm9", "X---------------", center=63, size=4, vel=70, gate=0.95)
    bass.play(b, "C2h", vel=100)
    dr.note(b, 1, KICK, 110)
    dr.note(b, 2, CRASH, 100)
    return s


# -- 14. terminum: the ambient finale in D: slow pads, a piano with echoes,
# bowed glass and crystal, a heartbeat of percussion, a fade to silence.

def terminum():
    s = Song("Terminum", 66, seed=1414)
    s.gain_db = 5
    warm = s.track("Warm pad", 0, 89, 84, 50, 90, 60)
    halo = s.track("Halo pad", 1, 94, 70, 78, 90, 60)
    piano = s.track("Piano", 2, 0, 92, 60, 90)
    bowed = s.track("Bowed glass", 3, 92, 76, 40, 90)
    crystal = s.track("Crystal", 4, 98, 60, 90, 100)
    bass = s.track("Bass", 5, 35, 84, 64, 60)
    choir = s.track("Choir pad", 6, 91, 70, 64, 100)
    dr = s.drum_track(70, reverb=80)

    prog = "Dmaj9 | Dmaj9 | Bm11 | Bm11 | Gmaj7#11 | Gmaj7#11 | Em9 | A7sus4"
    mel = "F#5h. E5q | A4w | rh D5q E5q | F#5w | E5h. D5q | B4w | rh A4q B4q | A4w"
    mel2 = "A5h. F#5q | E5w | rh F#5q A5q | B5w | A5h. G5q | F#5w | rh E5q F#5q | E5w"
    heart = {KICK: "x......x........", SHAKER: "..o...o...o...o."}
    heart2 = {KICK: "x......x........", SHAKER: "o.o.o.o.o.o.o.o.", RIDE_BELL: "....o.......o..."}

    def echo_play(b, text, vel):
        piano.play(b, text, vel=vel, gate=0.98)
        piano.play(b + 0.75, text, vel=vel * 0.45, gate=0.5)

    def sparkle(b, bars, vel=50):
        for k in range(bars):
            sym = parse_prog(prog, 4)[k % 8][0]
            tones = voicing(sym, 84, 4)
            for j in range(4):
                if s.rng.random() < 0.6:
                    crystal.note(b + 4 * k + j + s.rng.choice((0, 0.5)), 1.5,
                                 s.rng.choice(tones), vel)

    b = 0
    warm.pad(b, prog, center=62, vel=60)
    warm.ramp(b, 8, 11, 40, 127)
    bass.bass(b, prog, "1w", low=26, vel=70, gate=0.99)
    sparkle(b, 8, 40)
    b = 32
    warm.pad(b, prog, center=62, vel=62)
    halo.pad(b, prog, center=69, vel=50, size=3)
    bass.bass(b, prog, "1w", low=26, vel=74, gate=0.99)
    echo_play(b, mel, 86)
    b = 64
    warm.pad(b, prog, center=62, vel=62)
    halo.pad(b, prog, center=69, vel=54, size=3)
    bass.bass(b, prog, "1h. 5q", low=26, vel=76, gate=0.98)
    bowed.play(b, "A4w | _w | B4w | A4w | B4w | _w | G4w | A4w", vel=70, gate=0.99)
    echo_play(b, mel2, 84)
    dr.drums(b, 8, heart, 0.8)
    sparkle(b, 8, 44)
    b = 96
    warm.pad(b, prog, center=62, vel=64)
    choir.pad(b, prog, center=66, vel=62, size=4)
    halo.pad(b, prog, center=72, vel=52, size=3)
    bass.bass(b, prog, "1h. 5q", low=26, vel=78, gate=0.98)
    bowed.play(b, "D5w | C#5w | D5w | F#5w | E5w | D5w | B4w | E5w", vel=72, gate=0.99)
    echo_play(b, mel, 90)
    crystal.arp(b, prog, "0 1 2 3 4 5 4 3", step=0.5, center=84, vel=40, gate=1.5)
    dr.drums(b, 8, heart2, 0.85)
    # Outro: everything fades on D.
    b = 128
    s.ritardando(b, 16, 66, 50)
    for tr in (warm, halo, choir, bowed, bass, crystal, piano):
        tr.ramp(b, 14, 11, 127, 56)
    warm.pad(b, "Dmaj9:8 D6:8", center=62, vel=64)
    halo.pad(b, "Dmaj9:8 D6:8", center=69, vel=54, size=3)
    choir.pad(b, "Dmaj9:16", center=66, vel=56, size=4)
    bowed.play(b, "A4w | _w | _w | _w", vel=70, gate=0.99)
    bass.play(b, "D2w | _w | _w | _w", vel=74)
    echo_play(b, "F#5h. E5q | D5w", 70)
    dr.drums(b, 2, heart, 0.6)
    crystal.play(b + 8, "D6h A5h | F#5w", vel=46)
    return s


# -- 15. weezil: "Pop Goes the Weasel" (traditional), a romp in 6/8 that
# changes colour every verse, sneaks about in the minor and races home.

def weezil():
    s = Song("Weezil", 168, bar=3, time_sig=(6, 8), seed=1515)
    s.gain_db = 5
    clar = s.track("Clarinet", 0, 71, 96, 56, 40)
    picc = s.track("Piccolo", 1, 72, 86, 80, 40)
    xylo = s.track("Xylophone", 2, 13, 96, 70, 40)
    bassoon = s.track("Bassoon", 3, 70, 96, 50, 40)
    pizz = s.track("Pizzicato", 4, 45, 84, 86, 40)
    trumpet = s.track("Trumpet", 5, 56, 96, 60, 40)
    tuba = s.track("Tuba", 6, 58, 92, 64, 30)
    strings = s.track("Strings", 7, 48, 66, 40, 50)
    dr = s.drum_track(86)

    tune = ("C4q C4e D4q D4e | E4e G4e E4e C4q. | C4q C4e D4q D4e | E4q. C4q. | "
            "C4q C4e D4q D4e | E4e G4e E4e C4q. | A4q. D4q F4e | E4q. C4q.")
    ch = "C | C | C:1.5 G7:1.5 | C | C | C | F:1.5 G7:1.5 | C"
    C_MAJ = major(0)
    light = {HI_WOOD: "x..x..", LO_WOOD: "..x..x", KICK: "x.....", PEDAL_HAT: "...x.."}
    jig = {KICK: "x..x..", SNARE: "...x..", HAT: "xxxxxx", HI_WOOD: "x....."}
    romp = {KICK: "x..x..", SNARE: "...X.x", HAT: "xoxxox", TAMB: "x..x.."}

    def to_minor(tonic):
        return lambda p: p - 1 if (p - tonic) % 12 in (4, 9, 11) else p

    def accomp(b, tr=0, bass_tr=None, vel=66, drums=light, dvel=0.8):
        chords = ch if tr == 0 else transpose_prog(ch, tr)
        pizz.comp(b, chords, ".xx.xx", center=62 + tr, size=3, vel=vel, gate=0.5)
        (bass_tr or bassoon).bass(b, chords, "1q. 5q.", low=36, vel=86, gate=0.7)
        dr.drums(b, 8, drums, dvel)
        dr.note(b + 18, 0.5, CRASH, 100 * dvel)  # Pop!
        dr.note(b + 18, 0.5, VIBRASLAP, 96)

    # Intro: the bassoon tiptoes in.
    bassoon.play(0, "C3q. G2q. | C3q. G2q. | C3e D3e E3e F3e G3e A3e | B3q. G3q.", vel=88)
    pizz.comp(0, "C | C | C | G7", ".xx.xx", center=62, size=3, vel=60, gate=0.5)
    dr.drums(0, 4, {HI_WOOD: "x..x..", LO_WOOD: "..x..x"}, 0.7)
    # Verse 1: clarinet.
    b = 12
    clar.play(b, tune, vel=96)
    accomp(b)
    # Verse 2: xylophone and piccolo.
    b = 36
    xylo.play(b, tune, vel=100, transpose=12)
    picc.play(b, tune, vel=76, transpose=24)
    accomp(b, drums=jig)
    # Verse 3: bassoon asks, piccolo answers.
    b = 60
    bars = tune.split("|")
    for k in range(8):
        who, tr = (bassoon, -12) if (k // 2) % 2 == 0 else (picc, 24)
        who.play(b + 3 * k, bars[k], vel=96, transpose=tr)
    xylo.play(b + 18, "A5q.", vel=110)
    pizz.comp(b, ch, ".xx.xx", center=62, size=3, vel=66, gate=0.5)
    tuba.bass(b, ch, "1q. 5q.", low=33, vel=80, gate=0.6)
    dr.drums(b, 8, jig, 0.85)
    dr.note(b + 18, 0.5, CRASH, 100)
    # Verse 4: the weasel sneaks about in C minor, slower and quieter...
    b = 84
    s.tempo(b, 140)
    minor_ch = "Cm | Cm | Cm:1.5 G7:1.5 | Cm | Cm | Cm | Fm:1.5 G7:1.5 | Cm"
    clar.play(b, tune, vel=80, transpose=-12, fn=to_minor(0), gate=0.6)
    pizz.comp(b, minor_ch, ".xx.xx", center=58, size=3, vel=56, gate=0.4)
    bassoon.bass(b, minor_ch, "1q. 5q.", low=36, vel=72, gate=0.5)
    dr.drums(b, 6, {HI_WOOD: "x..x..", LO_WOOD: "..x..x"}, 0.6)
    dr.drums(b + 18, 2, {HI_WOOD: "x..x..", LO_WOOD: "..x..x"}, 0.6)
    # ... until he pops up: loud.
    for tr, c in ((trumpet, 70), (strings, 64), (pizz, 64)):
        tr.comp(b + 18, "Fm:1.5 G7:1.5", "x.....", center=c, size=4, vel=110, gate=0.9)
    dr.note(b + 18, 1, CRASH, 124)
    dr.note(b + 18, 1, KICK, 124)
    dr.note(b + 18, 0.5, VIBRASLAP, 110)
    # Verse 5: up to D, brass band.
    b = 108
    s.tempo(b, 168)
    D_ch = transpose_prog(ch, 2)
    trumpet.play(b, tune, vel=100, transpose=14)
    clar.play(b, tune, vel=84, transpose=14, under=(ch, C_MAJ))
    tuba.bass(b, D_ch, "1q. 5q.", low=33, vel=90, gate=0.7)
    pizz.comp(b, D_ch, ".xx.xx", center=64, size=3, vel=70, gate=0.5)
    strings.pad(b, D_ch, center=64, vel=54)
    dr.drums(b, 8, romp, 0.9)
    dr.note(b + 18, 0.5, CRASH, 110)
    dr.note(b + 18, 0.5, VIBRASLAP, 100)
    # Verse 6: up to E, everyone, racing to the finish.
    b = 132
    s.ritardando(b, 24, 168, 204, steps=12)
    E_ch = transpose_prog(ch, 4)
    trumpet.play(b, tune, vel=104, transpose=16)
    xylo.play(b, tune, vel=100, transpose=16)
    picc.play(b, tune, vel=80, transpose=28)
    clar.play(b, tune, vel=84, transpose=16, under=(ch, C_MAJ))
    tuba.bass(b, E_ch, "1q. 5q.", low=33, vel=94, gate=0.7)
    bassoon.bass(b, E_ch, "1q. 5q.", low=36, vel=80, gate=0.7)
    pizz.comp(b, E_ch, ".xx.xx", center=66, size=3, vel=72, gate=0.5)
    strings.pad(b, E_ch, center=66, vel=60)
    dr.drums(b, 8, romp, 0.95)
    dr.note(b + 18, 0.5, CRASH, 116)
    dr.note(b + 18, 0.5, VIBRASLAP, 104)
    # The last "Pop!".
    b = 156
    for tr, c, v in ((trumpet, 76, 110), (strings, 68, 90), (pizz, 64, 96),
                     (xylo, 88, 110), (clar, 76, 96)):
        tr.comp(b, "E", "x.....", center=c, size=4, vel=v, gate=0.9)
    picc.play(b, "E7q.", vel=100)
    tuba.play(b, "E2q.", vel=110)
    bassoon.play(b, "E2q.", vel=100)
    dr.note(b, 1, CRASH, 124)
    dr.note(b, 1, KICK, 124)
    dr.note(b, 0.5, VIBRASLAP, 110)
    return s


def transpose_prog(prog, semis):
    names = ["C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
    out = []
    for tok in prog.split():
        if tok == "|":
            out.append(tok)
            continue
        sym, _, beats = tok.partition(":")
        m = CHORD_RE.match(sym)
        root = (PC[m.group(1)] + {"#": 1, "b": -1}.get(m.group(2), 0) + semis) % 12
        new = names[root] + m.group(3)
        if m.group(4):
            bass = (PC[m.group(4)] + {"#": 1, "b": -1}.get(m.group(5), 0) + semis) % 12
            new += "/" + names[bass]
        out.append(new + (":" + beats if beats else ""))
    return " ".join(out)


TUNES = [
    ("Birthday", birthday), ("blu_funk", blu_funk), ("cantus", cantus),
    ("classic", classic), ("eazee", eazee), ("ethnotec", ethnotec),
    ("king_wen", king_wen), ("rave", rave), ("rave_on", rave_on),
    ("rockday", rockday), ("saints", saints), ("sleevie", sleevie),
    ("street1", street1), ("terminum", terminum), ("weezil", weezil),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "music")
    os.makedirs(out_dir, exist_ok=True)
    for name, build in TUNES:
        song = build()
        path = os.path.join(out_dir, name + ".mid")
        song.save(path)
        length = mido.MidiFile(path).length
        channels = sorted({t.channel + 1 for t in song.tracks if t.notes})
        print("%-9s %6.1f s  channels %s" % (name, length, channels))


if __name__ == "__main__":
    main()
