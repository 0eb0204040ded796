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


def minor(root_pc):
    return [(root_pc + i) % 12 for i in (0, 2, 3, 5, 7, 8, 10)]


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
        self.controls = []  # (beat, controller, value)

    # -- single notes ----------------------------------------------------------
    def note(self, beat, length, pitch, vel):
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
    def play(self, beat, text, vel=90, transpose=0, gate=0.92, scale_steps=None):
        """Play notation text from beat on; returns the beat after its end.

        scale_steps=(steps, scale) plays it moved diatonically (a harmony line).
        """
        events, length = parse_melody(text, vel=vel)
        for t, d, pitches, v in events:
            g = min(d * gate, d - 0.03) if gate < 1 else d * gate
            for p in pitches:
                if scale_steps:
                    p = scale_shift(p, scale_steps[0], scale_steps[1])
                self.note(beat + t, g, p + transpose, v)
        return beat + length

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
        self.drum_kit = 0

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
            setup = [("control_change", dict(control=0, value=0)),
                     ("program_change", dict(program=tr.program)),
                     ("control_change", dict(control=7, value=tr.volume)),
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
