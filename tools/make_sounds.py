#!/usr/bin/python3
"""Synthesise the eleven coin sounds (resources/SFX_COIN1.wav ... SFX_COIN11.wav).

Every sound is built from a small physical model rather than from recordings:

* a coin is a thin metal disc; struck, it rings with a set of inharmonic
  partials (the free-plate mode ratios below), each decaying at its own rate.
  Degenerate modes are split into slightly detuned pairs, which gives the
  shimmer of a real coin;
* an impact adds a short filtered noise burst (the contact click) and excites
  the coin and whatever it hits (slot plate, chute, cash box, other coins);
* a bouncing coin lands again and again at shrinking intervals, and a coin
  settling flat spins down with ever faster, ever softer clicks;
* rolling is a stream of tiny impacts, amplitude-modulated by the wobble of the
  coin, driving heavily damped coin modes plus the resonance of the chute;
* the coin mechanism contributes low-passed noise thunks and dry clicks.

Output: RIFF WAVE, PCM, mono, 8-bit unsigned; SFX_COIN1 and SFX_COIN11 at
11025 Hz, the rest at 22050 Hz. Peaks are normalised to about -3 dBFS.
Everything is seeded, so the files come out identical on every run.

Usage: /usr/bin/python3 tools/make_sounds.py [output_directory]
"""

import os
import struct
import sys

import numpy as np

# Free thin-disc mode frequencies relative to the lowest (2,0) mode.
DISC_RATIOS = [1.0, 1.73, 2.33, 3.91, 4.11, 6.30, 6.71, 7.34]
# Relative excitation of each mode for a typical edge strike.
DISC_WEIGHTS = [1.0, 0.55, 0.8, 0.45, 0.5, 0.3, 0.25, 0.2]

PEAK = 10 ** (-3.0 / 20.0)  # -3 dBFS
MIN_SECONDS, MAX_SECONDS = 0.37, 2.29


class Canvas:
    """A float buffer of a fixed duration plus the synthesis primitives."""

    def __init__(self, rate, seconds, seed):
        self.rate = rate
        # Stay inside the 0.37 s .. 2.29 s range the slot is designed around,
        # even where a duration falls between two samples.
        self.n = min(max(int(round(rate * seconds)), int(np.ceil(MIN_SECONDS * rate))),
                     int(np.floor(MAX_SECONDS * rate)))
        self.buf = np.zeros(self.n)
        self.rng = np.random.default_rng(seed)
        # Keep partials clear of the Nyquist limit so 11025 Hz sounds stay clean.
        self.fmax = min(9500.0, 0.44 * rate)

    # -- helpers -------------------------------------------------------------
    def _idx(self, t):
        return int(round(t * self.rate))

    def _add(self, start, sig):
        i = self._idx(start)
        if i >= self.n or i + len(sig) <= 0:
            return
        if i < 0:
            sig = sig[-i:]
            i = 0
        m = min(len(sig), self.n - i)
        self.buf[i:i + m] += sig[:m]

    def filtered_noise(self, seconds, lo, hi):
        """White noise band-limited to [lo, hi] Hz (FFT brick wall, soft edges)."""
        m = max(8, self._idx(seconds))
        x = self.rng.standard_normal(m)
        bins = np.fft.rfft(x)
        f = np.fft.rfftfreq(m, 1.0 / self.rate)
        gain = np.ones_like(f)
        if lo > 0:
            gain *= 1.0 / (1.0 + (lo / np.maximum(f, 1.0)) ** 4)
        if hi < self.rate / 2:
            gain *= 1.0 / (1.0 + (f / hi) ** 4)
        y = np.fft.irfft(bins * gain, m)
        return y / (np.max(np.abs(y)) + 1e-12)

    # -- sound events --------------------------------------------------------
    def ring(self, t, amp, freqs, taus, weights, pair_detune=0.0025):
        """Decaying partials starting at time t (an impulse response of modes)."""
        longest = max(taus) * 7.0
        m = self._idx(min(longest, self.n / self.rate - t + 0.01))
        if m <= 0:
            return
        tt = np.arange(m) / self.rate
        sig = np.zeros(m)
        for f, tau, w in zip(freqs, taus, weights):
            if f >= self.fmax or w <= 0:
                continue
            env = np.exp(-tt / tau)
            ph = self.rng.uniform(0, 2 * np.pi)
            # Split mode: two nearly equal frequencies beat slowly.
            d = f * pair_detune * self.rng.uniform(0.3, 1.0)
            sig += w * env * (np.sin(2 * np.pi * f * tt) +
                              0.6 * np.sin(2 * np.pi * (f + d) * tt + ph))
        # A few samples of attack soften the onset click of pure sines.
        a = min(m, max(2, self._idx(0.0006)))
        sig[:a] *= np.linspace(0, 1, a)
        self._add(t, amp * sig)

    def coin_strike(self, t, amp, coin, damping=1.0, spread=0.5):
        """A coin hit: its modes with random strike-position weights + a click."""
        freqs = [coin["f0"] * r for r in DISC_RATIOS]
        taus = [coin["tau"] * damping * (coin["f0"] / f) ** 0.8 for f in freqs]
        w = [dw * self.rng.uniform(1 - spread, 1 + spread * 0.5)
             for dw in DISC_WEIGHTS]
        self.ring(t, amp, freqs, taus, w, coin.get("detune", 0.0025))
        self.click(t, amp * 0.9, 0.0025, 2500, 9000)

    def click(self, t, amp, seconds, lo, hi):
        """A contact transient: a short, sharply decaying band of noise."""
        x = self.filtered_noise(seconds * 3, lo, hi)
        env = np.exp(-np.arange(len(x)) / (seconds * self.rate / 2.5))
        self._add(t, amp * x * env)

    def plate(self, t, amp, freqs, tau, seed_weights=True):
        """Resonance of a metal part (slot plate, chute, box) hit by the coin."""
        taus = [tau * (freqs[0] / f) ** 0.5 for f in freqs]
        w = [self.rng.uniform(0.4, 1.0) if seed_weights else 1.0 for _ in freqs]
        self.ring(t, amp, freqs, taus, w, 0.004)

    def thunk(self, t, amp, cutoff=300.0, tau=0.035, body=110.0):
        """Mechanism thump: low-passed noise plus a damped low body mode."""
        m = self._idx(tau * 7)
        tt = np.arange(m) / self.rate
        x = self.filtered_noise(tau * 7, 20, cutoff)
        env = np.exp(-tt / tau)
        body_sig = np.sin(2 * np.pi * body * tt) * np.exp(-tt / (tau * 1.4))
        sig = 0.8 * x * env + 0.7 * body_sig
        a = min(m, self._idx(0.002))
        sig[:a] *= np.linspace(0, 1, a)
        self._add(t, amp * sig)

    def scrape(self, t, amp, seconds, lo, hi):
        """Coin edge sliding against metal: rough band noise with a grainy AM."""
        x = self.filtered_noise(seconds, lo, hi)
        m = len(x)
        tt = np.arange(m) / self.rate
        grain = np.abs(self.filtered_noise(seconds, 20, 180))
        env = np.sin(np.pi * tt / seconds) ** 0.7
        self._add(t, amp * x * env * (0.4 + 0.6 * grain))

    def bounces(self, t, amp, coin, first_gap, ratio, count, damping=0.25,
                amp_decay=0.72, surface=None):
        """A coin bouncing on a hard surface: the gaps shrink geometrically."""
        gap = first_gap
        a = amp
        for k in range(count):
            self.coin_strike(t, a, coin, damping=damping if k else damping * 2.5)
            if surface is not None:
                self.plate(t, a * surface["gain"], surface["freqs"], surface["tau"])
            t += gap
            gap *= ratio
            a *= amp_decay * self.rng.uniform(0.9, 1.05)
        return t

    def spin_down(self, t, amp, coin, seconds, start_rate=25.0, end_rate=90.0):
        """A coin settling flat (Euler's disk): faster, softer, then silence."""
        tt = 0.0
        while tt < seconds:
            frac = tt / seconds
            rate = start_rate + (end_rate - start_rate) * frac ** 1.5
            a = amp * (1 - frac) ** 1.3
            self.coin_strike(t + tt, a, coin, damping=0.07, spread=0.7)
            tt += 1.0 / rate * self.rng.uniform(0.85, 1.15)
        # The final slap as the disc falls flat.
        self.coin_strike(t + seconds, amp * 0.5, coin, damping=0.05)
        self.click(t + seconds, amp * 0.4, 0.004, 800, 5000)

    def roll(self, t, seconds, amp, coin, chute, rate=(70, 110), wobble=6.0,
             fade_in=0.08, fade_out=0.15):
        """Rolling coin: tiny impacts modulated by wobble, through damped modes."""
        m = self._idx(seconds)
        exc = np.zeros(m)
        tt = 0.0
        while tt < seconds:
            frac = tt / seconds
            r = rate[0] + (rate[1] - rate[0]) * frac
            env = min(1.0, tt / fade_in, (seconds - tt) / fade_out)
            wob = 0.55 + 0.45 * np.sin(2 * np.pi * wobble * tt + 1.3 * np.sin(
                2 * np.pi * 0.9 * tt))
            i = self._idx(tt)
            if i < m:
                exc[i] += env * wob * self.rng.uniform(0.3, 1.0)
            tt += 1.0 / r * self.rng.uniform(0.6, 1.4)
        # Impulse response: damped coin modes + ringing chute modes.
        ir_len = self._idx(0.25)
        ti = np.arange(ir_len) / self.rate
        ir = np.zeros(ir_len)
        for rr, w in zip(DISC_RATIOS, DISC_WEIGHTS):
            f = coin["f0"] * rr
            if f < self.fmax:
                ir += w * np.sin(2 * np.pi * f * ti) * np.exp(-ti / 0.012)
        for k, f in enumerate(chute["freqs"]):
            if f < self.fmax:
                ir += chute["gain"] * np.sin(2 * np.pi * f * ti) * np.exp(
                    -ti / (chute["tau"] / (1 + 0.3 * k)))
        y = _fftconv(exc, ir)[:m + ir_len]
        # Low rumble of the coin's weight running along the rail.
        rumble = self.filtered_noise(seconds, 60, 500)
        renv = np.convolve(exc, np.ones(self._idx(0.03)), "same")
        y[:m] += 0.5 * rumble * renv / (np.max(renv) + 1e-9) * np.max(np.abs(y))
        self._add(t, amp * y / (np.max(np.abs(y)) + 1e-12))

    def jingle(self, t, seconds, amp, coins, count, damping=0.15):
        """A pile of coins shifting: many small strikes on assorted coins."""
        times = np.sort(t + seconds * self.rng.random(count) ** 1.6)
        for k, tk in enumerate(times):
            c = coins[self.rng.integers(len(coins))]
            a = amp * self.rng.uniform(0.25, 1.0) * (1 - 0.6 * k / count)
            self.coin_strike(tk, a, c, damping=damping * self.rng.uniform(0.5, 1.5))

    # -- finishing -----------------------------------------------------------
    def room(self, mix=0.12, tau=0.05):
        """A small enclosure: a short, dark exponentially decaying reverb."""
        ir = self.filtered_noise(tau * 6, 200, 4000)
        ir *= np.exp(-np.arange(len(ir)) / (tau * self.rate))
        ir /= np.sqrt(np.sum(ir ** 2)) + 1e-12
        wet = _fftconv(self.buf, ir)[:self.n]
        self.buf = self.buf + mix * wet / (np.max(np.abs(wet)) + 1e-12) * np.max(
            np.abs(self.buf))

    def finish(self):
        x = self.buf - np.mean(self.buf)
        fade = min(self.n, self._idx(0.02))
        x[-fade:] *= np.linspace(1, 0, fade) ** 2
        x *= PEAK / (np.max(np.abs(x)) + 1e-12)
        # Dither only where there is signal, so silent stretches stay silent
        # instead of hissing at the 8-bit noise floor.
        env = np.convolve(np.abs(x), np.ones(64) / 64, "same")
        gate = np.clip(env * 40, 0, 1)
        tpdf = (self.rng.random(self.n) - self.rng.random(self.n)) / 127.0
        x = x + tpdf * gate
        q = np.clip(np.round(128 + 127 * x), 0, 255).astype(np.uint8)
        return q


def _fftconv(a, b):
    n = len(a) + len(b) - 1
    size = 1 << (n - 1).bit_length()
    return np.fft.irfft(np.fft.rfft(a, size) * np.fft.rfft(b, size), size)[:n]


def write_wav(path, rate, samples):
    """RIFF WAVE with a PCM format chunk: mono, 8 bits, unsigned."""
    data = samples.tobytes()
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate, 1, 8)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data
    if len(data) % 2:
        body += b"\0"  # chunks are word aligned
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


# Coins (lowest mode frequency in Hz, ring time of that mode in seconds).
SMALL = {"f0": 2650.0, "tau": 0.35}
MEDIUM = {"f0": 2150.0, "tau": 0.45}
LARGE = {"f0": 1850.0, "tau": 0.55, "detune": 0.0035}
BRASS = {"f0": 2400.0, "tau": 0.28, "detune": 0.002}
LOW_COIN = {"f0": 1250.0, "tau": 0.40}  # for the 11025 Hz sounds
LOW_COIN2 = {"f0": 1420.0, "tau": 0.35, "detune": 0.003}

# Metal parts of the machine.
SLOT_PLATE = {"freqs": [610.0, 1340.0, 2210.0, 3170.0, 4390.0], "tau": 0.09, "gain": 0.35}
CHUTE = {"freqs": [430.0, 980.0, 1710.0, 2630.0], "tau": 0.12, "gain": 0.5}
CASH_BOX = {"freqs": [240.0, 530.0, 890.0, 1460.0, 2120.0], "tau": 0.07, "gain": 0.45}
TRAY = {"freqs": [820.0, 1930.0, 3350.0, 5100.0], "tau": 0.06, "gain": 0.3}


def coin1(c):
    """Drop into the metal slot: entry scrape, hits, gate, cash box."""
    c.scrape(0.0, 0.25, 0.05, 1500, 5000)
    c.coin_strike(0.045, 0.7, LOW_COIN, damping=0.4)
    c.plate(0.045, 0.35, [f * 0.9 for f in SLOT_PLATE["freqs"]], 0.08)
    c.coin_strike(0.15, 1.0, LOW_COIN, damping=0.3)
    c.thunk(0.15, 0.9, cutoff=350, tau=0.03, body=130)
    c.plate(0.15, 0.4, CASH_BOX["freqs"], 0.08)
    c.bounces(0.27, 0.5, LOW_COIN, 0.07, 0.6, 4, damping=0.2)
    c.thunk(0.40, 0.5, cutoff=260, tau=0.04, body=95)
    c.coin_strike(0.40, 0.35, LOW_COIN, damping=0.35)
    c.room(0.15, 0.04)


def coin2(c):
    """Clink on other coins: a drop onto a small pile, bounces, neighbours ring."""
    c.coin_strike(0.01, 1.0, MEDIUM, damping=0.9)
    c.coin_strike(0.012, 0.6, SMALL, damping=0.7)  # the coin it lands on
    t = c.bounces(0.19, 0.7, MEDIUM, 0.11, 0.68, 6, damping=0.35, amp_decay=0.7)
    c.coin_strike(0.23, 0.3, BRASS, damping=0.5)
    c.jingle(0.3, 0.25, 0.18, [SMALL, BRASS, MEDIUM], 5, damping=0.2)
    c.spin_down(t, 0.2, MEDIUM, 0.12, 35, 110)
    c.room(0.1, 0.04)


def coin3(c):
    """A long roll down a chute, a drop off its end, bounces and spin-down."""
    c.scrape(0.0, 0.2, 0.06, 2000, 6000)
    c.coin_strike(0.03, 0.8, LARGE, damping=0.3)
    c.plate(0.03, 0.3, CHUTE["freqs"], 0.1)
    c.roll(0.08, 1.55, 0.45, LARGE, CHUTE, rate=(55, 120), wobble=5.0)
    # Rail joints on the way down.
    for tj, a in ((0.55, 0.35), (1.05, 0.4), (1.42, 0.3)):
        c.coin_strike(tj, a, LARGE, damping=0.12)
        c.thunk(tj, 0.18, cutoff=500, tau=0.015, body=210)
    # Off the end and into the tray.
    t = 1.72
    c.coin_strike(t, 1.0, LARGE, damping=0.5)
    c.plate(t, 0.4, TRAY["freqs"], TRAY["tau"])
    c.thunk(t, 0.35, cutoff=400, tau=0.025, body=170)
    t = c.bounces(t + 0.12, 0.55, LARGE, 0.08, 0.66, 5, damping=0.3, surface=TRAY)
    c.spin_down(t, 0.3, LARGE, 0.22, 22, 95)
    c.room(0.14, 0.06)


def coin4(c):
    """A bright clink: one coin tapped against another, a small rebound."""
    c.coin_strike(0.005, 1.0, SMALL, damping=1.0)
    c.coin_strike(0.006, 0.75, LARGE, damping=1.1)
    c.coin_strike(0.085, 0.35, SMALL, damping=0.8)
    c.coin_strike(0.087, 0.2, LARGE, damping=0.6)
    c.coin_strike(0.13, 0.12, SMALL, damping=0.4)
    c.room(0.08, 0.03)


def coin5(c):
    """A coin bouncing on a hard tray, then wobbling flat."""
    t = c.bounces(0.01, 1.0, BRASS, 0.17, 0.74, 9, damping=0.45, amp_decay=0.78,
                  surface=TRAY)
    c.spin_down(t, 0.35, BRASS, 0.33, 18, 110)
    c.room(0.1, 0.04)


def coin6(c):
    """The short one: into the slot, onto the gate, done."""
    c.scrape(0.0, 0.2, 0.03, 1800, 6000)
    c.coin_strike(0.03, 0.6, MEDIUM, damping=0.25)
    c.thunk(0.09, 1.0, cutoff=320, tau=0.025, body=120)
    c.coin_strike(0.09, 0.55, MEDIUM, damping=0.15)
    c.plate(0.09, 0.3, SLOT_PLATE["freqs"], 0.06)
    c.coin_strike(0.16, 0.25, MEDIUM, damping=0.1)
    c.room(0.12, 0.03)


def coin7(c):
    """A rattle: the coin shaken about inside a metal box, three shakes."""
    box = {"freqs": [700.0, 1480.0, 2390.0, 3520.0], "tau": 0.05, "gain": 0.5}
    for s, t0 in enumerate((0.01, 0.31, 0.6)):
        hits = 7 - s
        t = t0
        for k in range(hits):
            a = (1.0 - 0.12 * s) * c.rng.uniform(0.35, 1.0)
            c.coin_strike(t, a, MEDIUM, damping=0.12, spread=0.8)
            c.plate(t, a * 0.4, box["freqs"], box["tau"])
            c.click(t, a * 0.4, 0.002, 600, 4000)
            t += c.rng.uniform(0.018, 0.045)
    c.coin_strike(0.82, 0.35, MEDIUM, damping=0.3)
    c.room(0.15, 0.05)


def coin8(c):
    """Two coins dropped together: interleaved bounces and a coin-on-coin hit."""
    c.bounces(0.01, 0.9, SMALL, 0.13, 0.7, 6, damping=0.35, surface=TRAY)
    c.bounces(0.045, 0.8, LARGE, 0.16, 0.66, 5, damping=0.35, surface=TRAY)
    c.coin_strike(0.33, 0.4, SMALL, damping=0.7)
    c.coin_strike(0.331, 0.35, LARGE, damping=0.7)
    c.spin_down(0.48, 0.22, SMALL, 0.14, 30, 100)
    c.room(0.1, 0.04)


def coin9(c):
    """Coin accepted: insertion, a short roll along the rail, gate, cash box."""
    c.scrape(0.0, 0.3, 0.08, 1500, 5500)
    c.coin_strike(0.05, 0.5, LARGE, damping=0.2)
    c.roll(0.08, 0.48, 0.4, LARGE, CHUTE, rate=(80, 100), wobble=7.0,
           fade_in=0.04, fade_out=0.06)
    c.thunk(0.58, 1.0, cutoff=300, tau=0.035, body=105)
    c.click(0.585, 0.5, 0.003, 1200, 6000)
    c.plate(0.58, 0.3, SLOT_PLATE["freqs"], 0.1)
    c.click(0.66, 0.45, 0.002, 1500, 7000)  # the gate springs back
    c.coin_strike(0.82, 0.8, LARGE, damping=0.35)
    c.plate(0.82, 0.3, CASH_BOX["freqs"], 0.06)
    c.jingle(0.84, 0.12, 0.3, [SMALL, MEDIUM, BRASS], 4, damping=0.25)
    c.room(0.14, 0.05)


def coin10(c):
    """Drop, then the lever mechanism's click-clack, then the landing."""
    c.coin_strike(0.015, 0.7, BRASS, damping=0.35)
    c.plate(0.015, 0.3, SLOT_PLATE["freqs"], 0.07)
    for t, a in ((0.19, 0.9), (0.27, 0.75)):
        c.click(t, a, 0.003, 900, 6000)
        c.plate(t, a * 0.45, [1180.0, 2260.0, 3710.0], 0.025)
        c.thunk(t, a * 0.4, cutoff=600, tau=0.012, body=240)
    c.thunk(0.40, 0.8, cutoff=280, tau=0.04, body=100)
    c.coin_strike(0.40, 0.5, BRASS, damping=0.3)
    c.coin_strike(0.47, 0.2, BRASS, damping=0.15)
    c.room(0.12, 0.04)


def coin11(c):
    """Into a cash box full of coins: a hit, the pile shifts and jingles."""
    c.coin_strike(0.01, 1.0, LOW_COIN2, damping=0.5)
    c.thunk(0.01, 0.6, cutoff=300, tau=0.03, body=140)
    c.coin_strike(0.013, 0.6, LOW_COIN, damping=0.4)
    c.jingle(0.05, 0.55, 0.55, [LOW_COIN, LOW_COIN2, {"f0": 1650.0, "tau": 0.3}],
             16, damping=0.2)
    c.scrape(0.08, 0.12, 0.35, 800, 4000)
    c.coin_strike(0.62, 0.3, LOW_COIN2, damping=0.45)
    c.room(0.18, 0.05)


# name, sample rate, duration (s), builder
SOUNDS = [
    ("SFX_COIN1", 11025, 0.62, coin1),
    ("SFX_COIN2", 22050, 0.85, coin2),
    ("SFX_COIN3", 22050, 2.29, coin3),
    ("SFX_COIN4", 22050, 0.55, coin4),
    ("SFX_COIN5", 22050, 1.10, coin5),
    ("SFX_COIN6", 22050, 0.37, coin6),
    ("SFX_COIN7", 22050, 0.95, coin7),
    ("SFX_COIN8", 22050, 0.75, coin8),
    ("SFX_COIN9", 22050, 1.25, coin9),
    ("SFX_COIN10", 22050, 0.68, coin10),
    ("SFX_COIN11", 11025, 1.00, coin11),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources")
    os.makedirs(out_dir, exist_ok=True)
    for k, (name, rate, seconds, build) in enumerate(SOUNDS):
        canvas = Canvas(rate, seconds, seed=7919 * (k + 1))
        build(canvas)
        write_wav(os.path.join(out_dir, name + ".wav"), rate, canvas.finish())
        print("%s.wav  %5d Hz  %.3f s" % (name, rate, canvas.n / rate))


if __name__ == "__main__":
    main()
