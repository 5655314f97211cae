#!/usr/bin/env python3
"""Builds a set of music tracks with a known tempo for measuring the BPM detection.

Recorded drum-kit samples are placed on a beat grid (small timing and velocity variation),
and bass, chords and pads are written as MIDI and rendered through timidity with the General
MIDI sound font. The audio is written outside the repository and is never committed.

Tools used only by this script, installed by hand (not part of the build):
    apt-get install hydrogen-drumkits timidity fluid-soundfont-gm sox
Pure python 3 otherwise (no numpy needed).

Usage:  python3 tools/tempo_testset.py [output folder, default /work/tempo-set] [--seed=N]
--seed=N (N > 0) makes a second set of the same kinds of music: other timing and velocity
variation, and each track's tempo moved by a fixed factor within 6 % (the name keeps the first
set's tempo; truth.tsv has the played one). The first set is --seed=0, the default.
Writes one mono 16-bit 44.1 kHz WAV per track and `truth.tsv` there: file, tempo, style, the
kick, snare and hat onsets played (0 where the kit has no such family) and the part of the set;
a tempo of 0 marks a track without a beat. The bench reads that folder (TAVRO_TEMPO_SET).

        python3 tools/tempo_testset.py --table FOLDER BENCH [--tracks]
runs the bench's TempoSet rows (BENCH: the TavroFxBench binary) and the distribution's tempo
detectors on every track, and prints one table side by side: per part of the set, the share of
tracks each answer gets right (accuracy-1: within 4 %; accuracy-2: within 4 % of the tempo or of
its double, half, triple or third), the octave errors, and the drum styles given to tracks without
a kit. The peers' answers are folded into 60-180 BPM as ours are. --tracks adds one line a track.
The peers, installed by hand:  apt-get install aubio-tools bpm-tools soundstretch
"""

import array
import math
import multiprocessing
import os
import random
import struct
import subprocess
import sys
import tempfile

RATE = 44100
KITS = "/usr/share/hydrogen/data/drumkits"

# Instrument roles per kit: file names inside the kit folder.
KIT_FILES = {
    "acoustic": ("ColomboAcousticDrumkit", {
        "kick": "bassdrum-4mics-br-stereo-normal3.flac", "snare": "snare-opaque-2mics_normal-shot1.flac",
        "hat": "hihat-closed-1.flac", "openhat": "hihat-open-1.flac", "ride": "crash20i__ride4.flac",
        "rim": "stick-rim-9.flac", "clap": "snare-opaque-normal-mic-rimshot2.flac"}),
    "electric": ("ElectricEmpireKit", {
        "kick": "EE_Kick_Hard_1.flac", "snare": "EE_Snare_1.flac", "hat": "EE_Hat_Cl_Bs.flac",
        "openhat": "EE_Hat_Op_Dirty.flac", "clap": "EE_Clap.flac", "ride": "EE_Hat_Ring_1.flac",
        "rim": "EE_Click.flac", "conga": "EE_Conga_1.flac", "conga2": "EE_Conga_2.flac"}),
    "millo": ("Millo-Drums_v.1", {
        "kick": "bd1.flac", "snare": "snare1.flac", "hat": "closehihat3.flac", "openhat": "openhat2.flac",
        "ride": "ride1.flac", "clap": "clap_Dry_c.flac", "rim": "stick_Woody.flac", "cowbell": "misc_Cowbell.flac"}),
    "house": ("HardElectro1", {
        "kick": "HardHse_K_02.flac", "snare": "PowR_SN_1.flac", "hat": "Hard_CHH_01.flac",
        "openhat": "Hard_Hse_OHH_1.flac", "clap": "Clap_1.flac", "ride": "PowR_HH_1.flac", "rim": "CHH_1.flac"}),
    "pearl": ("The Black Pearl 1.0", {
        "kick": "PearlKick-Hard.wav", "snare": "PearlSnare-Hard.wav", "hat": "SabianHatClosed-Hard.wav",
        "openhat": "SabianHatChoke-Hard.wav", "ride": "PaisteRide-Med.wav", "clap": "HandClap.wav",
        "rim": "PearlSideStick-Med.wav", "cowbell": "Cowbell-Med.wav"}),
    "breaks": ("VariBreaks", {
        "kick": "VP Kick 1.flac", "snare": "VP Snare 1.flac", "hat": "VP Hat 1 Cl.flac",
        "openhat": "VP Hat 1 Op.flac", "ride": "VP Hat 2 Cl.flac", "clap": "VP Snare 2.flac", "rim": "VP Click.flac"}),
    "afrique": ("circAfrique v4", {
        "kick": "Djembe1 Bass.wav", "snare": "Djembe1 Slap.wav", "hat": "Djembe2 Tone.wav",
        "bell": "Dununba1 Bell.wav", "low": "Dununba1 Head Hit.wav", "mid": "Sangban1 Head Hit.wav"}),
}

_sample_cache = {}


def load_sample(kit, role):
    """A kit sample as mono floats at RATE, at most 0.8 s long."""
    key = (kit, role)
    if key not in _sample_cache:
        folder, names = KIT_FILES[kit]
        path = os.path.join(KITS, folder, names[role])
        raw = subprocess.run(["sox", path, "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", "-r", str(RATE),
                              "-", "trim", "0", "0.8"], check=True, capture_output=True).stdout
        pcm = array.array("h")
        pcm.frombytes(raw[: len(raw) // 2 * 2])
        peak = max(1, max(abs(v) for v in pcm))
        _sample_cache[key] = [v / peak for v in pcm]
    return _sample_cache[key]


# ---------------------------------------------------------------------------------------------
# Beat grid: a function from beat number to seconds, so ramps and swing share one placement.

def grid(bpm_start, bpm_end, beats, offset):
    """Times of beats 0..beats with the tempo changing linearly in beats from start to end."""
    times, t = [], offset
    for b in range(beats + 1):
        times.append(t)
        frac = b / max(1, beats)
        t += 60.0 / (bpm_start + (bpm_end - bpm_start) * frac)
    return times


def at(times, beat):
    """Seconds of a fractional beat position on the grid."""
    i = min(int(beat), len(times) - 2)
    return times[i] + (beat - i) * (times[i + 1] - times[i])


# Patterns: per bar, lists of (beat position within the bar, role, velocity).
def pattern(style, rng):
    p = []
    if style == "house":
        for b in range(4):
            p += [(b, "kick", 1.0), (b + 0.5, "openhat", 0.6), (b + 0.25, "hat", 0.35), (b + 0.75, "hat", 0.35)]
        p += [(1, "clap", 0.8), (3, "clap", 0.8)]
        return 4, p
    if style == "rock":
        p += [(0, "kick", 1.0), (2, "kick", 0.95), (2.5, "kick", 0.7), (1, "snare", 1.0), (3, "snare", 1.0)]
        p += [(i * 0.5, "hat", 0.7 if i % 2 == 0 else 0.5) for i in range(8)]
        return 4, p
    if style == "hiphop":
        p += [(0, "kick", 1.0), (0.75, "kick", 0.7), (2.5, "kick", 0.9), (1, "snare", 1.0), (3, "snare", 1.0)]
        p += [(i * 0.5, "hat", 0.6) for i in range(8)]
        return 4, p
    if style == "halftime":
        p += [(0, "kick", 1.0), (1.5, "kick", 0.7), (2, "snare", 1.0)]
        p += [(i * 0.5, "hat", 0.55) for i in range(8)]
        return 4, p
    if style == "dnb":
        p += [(0, "kick", 1.0), (2.5, "kick", 0.9), (1, "snare", 1.0), (3, "snare", 1.0), (3.75, "snare", 0.4)]
        p += [(i * 0.5, "hat", 0.5) for i in range(8)]
        return 4, p
    if style == "shuffle":
        p += [(0, "kick", 1.0), (2, "kick", 0.9), (1, "snare", 1.0), (3, "snare", 1.0)]
        p += [(b + t, "hat", 0.6 if t == 0 else 0.45) for b in range(4) for t in (0, 2 / 3)]
        return 4, p
    if style == "swing":
        p += [(0, "kick", 0.6), (2, "kick", 0.5), (1, "rim", 0.7), (3, "rim", 0.7)]
        p += [(b, "ride", 0.8) for b in range(4)] + [(1 + 2 / 3, "ride", 0.5), (3 + 2 / 3, "ride", 0.5)]
        p += [(1, "hat", 0.4), (3, "hat", 0.4)]
        return 4, p
    if style == "waltz":
        p += [(0, "kick", 1.0), (1, "snare", 0.6), (2, "snare", 0.6)]
        p += [(i * 0.5, "hat", 0.45) for i in range(6)]
        return 3, p
    if style == "trap":   # half-time feel: one snare a bar, hats in 16ths with rolls
        p += [(0, "kick", 1.0), (0.75, "kick", 0.8), (2.5, "kick", 0.85), (3.25, "kick", 0.6), (2, "clap", 1.0)]
        p += [(i * 0.25, "hat", 0.5 if i % 2 == 0 else 0.35) for i in range(14)]
        p += [(3.5 + i / 8, "hat", 0.3) for i in range(4)]
        return 4, p
    if style == "breakbeat":
        p += [(0, "kick", 1.0), (0.5, "kick", 0.7), (2.25, "kick", 0.8), (2.5, "kick", 0.75)]
        p += [(1, "snare", 1.0), (3, "snare", 1.0), (1.75, "snare", 0.35), (3.75, "snare", 0.3)]
        p += [(i * 0.5, "hat", 0.55) for i in range(8)]
        return 4, p
    if style == "funk":
        p += [(0, "kick", 1.0), (0.75, "kick", 0.7), (2.5, "kick", 0.85), (2.75, "kick", 0.6)]
        p += [(1, "snare", 1.0), (3, "snare", 1.0), (1.75, "snare", 0.3), (2.25, "snare", 0.3), (3.5, "snare", 0.3)]
        p += [(i * 0.25, "hat", 0.6 if i % 2 == 0 else 0.35) for i in range(16)]
        return 4, p
    if style == "jungle":
        p += [(0, "kick", 1.0), (2.5, "kick", 0.85), (1, "snare", 1.0), (3, "snare", 1.0)]
        p += [(1.5, "snare", 0.4), (2.75, "snare", 0.45), (3.25, "snare", 0.5), (0.75, "snare", 0.3)]
        p += [(i * 0.5, "hat", 0.45) for i in range(8)] + [(i * 0.5 + 0.25, "ride", 0.25) for i in range(8)]
        return 4, p
    if style == "electro":
        p += [(0, "kick", 1.0), (0.75, "kick", 0.75), (2.25, "kick", 0.7), (2.5, "kick", 0.9)]
        p += [(1, "clap", 1.0), (3, "clap", 1.0)]
        p += [(i * 0.25, "hat", 0.45 if i % 2 == 0 else 0.3) for i in range(16)]
        return 4, p
    if style == "swing16":   # 16th hats played long-short
        p += [(0, "kick", 1.0), (1.75, "kick", 0.6), (2, "kick", 0.9), (1, "snare", 1.0), (3, "snare", 1.0)]
        p += [(b + t, "hat", v) for b in range(4) for t, v in ((0, 0.6), (0.33, 0.35), (0.5, 0.5), (0.83, 0.35))]
        return 4, p
    if style == "techno":
        p += [(b, "kick", 1.0) for b in range(4)] + [(b + 0.5, "openhat", 0.55) for b in range(4)]
        p += [(b + t, "hat", 0.3) for b in range(4) for t in (0.25, 0.75)]
        return 4, p
    if style == "disco":
        p += [(b, "kick", 1.0) for b in range(4)] + [(1, "snare", 0.9), (3, "snare", 0.9)]
        p += [(b + 0.5, "openhat", 0.6) for b in range(4)] + [(b + t, "hat", 0.3) for b in range(4) for t in (0, 0.25, 0.75)]
        return 4, p
    if style == "jazzwaltz":
        p += [(0, "kick", 0.5), (1, "hat", 0.4), (2, "rim", 0.4)]
        p += [(0, "ride", 0.8), (1, "ride", 0.7), (1 + 2 / 3, "ride", 0.45), (2, "ride", 0.7), (2 + 2 / 3, "ride", 0.45)]
        return 3, p
    if style == "sparse":
        p += [(0, "low", 1.0), (1.5, "mid", 0.7), (2, "kick", 0.8), (3, "snare", 0.6), (3.5, "bell", 0.5)]
        return 4, p
    raise ValueError(style)


def render_drums(out, kit, style, times, bars, start_beat, rng, level):
    beats_per_bar, bar = pattern(style, rng)
    names = KIT_FILES[kit][1]
    # Hits that sound together make one onset of one kind: a kick wins over a snare, a snare over
    # a hat. The counts are those onsets, what a detector that gives each hit one kind can find.
    family = {"kick": "kick", "snare": "snare", "clap": "snare", "rim": "snare",
              "hat": "hat", "openhat": "hat", "ride": "hat"}
    rank = {"kick": 0, "snare": 1, "hat": 2}
    onsets = {}
    for n in range(bars):
        for pos, role, vel in bar:
            if role not in names:
                role = {"openhat": "hat", "clap": "snare", "rim": "snare", "ride": "hat",
                        "low": "kick", "mid": "snare", "bell": "hat"}.get(role, role)
            beat = start_beat + n * beats_per_bar + pos
            if beat >= len(times) - 1:
                continue
            t = at(times, beat) + rng.gauss(0.0, 0.004)
            v = level * vel * rng.uniform(0.85, 1.0)
            mix(out, load_sample(kit, role), max(0.0, t), v)
            if kit != "afrique" and role in family:
                key = round(beat * 12)
                onsets[key] = min(onsets.get(key, 2), rank[family[role]])
    counts = {"kick": 0, "snare": 0, "hat": 0}
    for kind in onsets.values():
        counts[("kick", "snare", "hat")[kind]] += 1
    return counts


def mix(out, sample, t, gain):
    start = int(t * RATE)
    n = min(len(sample), len(out) - start)
    for i in range(max(0, n)):
        out[start + i] += gain * sample[i]


# ---------------------------------------------------------------------------------------------
# MIDI: notes in seconds, written at 120 quarter-notes per minute and 480 ticks per quarter,
# so one tick is 1/960 s and no tempo map is needed for ramps.

def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def write_midi(path, programs, notes):
    """programs: {channel: GM program}; notes: (start s, length s, channel, key, velocity)."""
    events = []
    for ch, prog in programs.items():
        events.append((0, bytes([0xC0 | ch, prog])))
    for start, length, ch, key, vel in notes:
        on, off = int(start * 960), int((start + length) * 960)
        events.append((on, bytes([0x90 | ch, key, vel])))
        events.append((off, bytes([0x80 | ch, key, 0])))
    events.sort(key=lambda e: (e[0], e[1][0] & 0xF0 == 0x90))
    data, last = bytearray(), 0
    for tick, ev in events:
        data += vlq(tick - last) + ev
        last = tick
    data += vlq(0) + b"\xFF\x2F\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
        f.write(b"MTrk" + struct.pack(">I", len(data)) + data)


def render_midi(programs, notes, length_s, gain, out):
    if not notes:
        return
    with tempfile.TemporaryDirectory() as tmp:
        mid, wav = os.path.join(tmp, "m.mid"), os.path.join(tmp, "m.raw")
        write_midi(mid, programs, notes)
        subprocess.run(["timidity", "-Ow", "--output-mono", "-s", str(RATE), "-o", os.path.join(tmp, "m.wav"), mid],
                       check=True, capture_output=True)
        subprocess.run(["sox", os.path.join(tmp, "m.wav"), "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", wav],
                       check=True, capture_output=True)
        pcm = array.array("h")
        with open(wav, "rb") as f:
            raw = f.read()
        pcm.frombytes(raw[: len(raw) // 2 * 2])
        peak = max(1, max((abs(v) for v in pcm), default=1))
        n = min(len(pcm), len(out))
        for i in range(n):
            out[i] += gain * pcm[i] / peak


CHORDS = [(57, [57, 60, 64]), (53, [53, 57, 60]), (48, [48, 52, 55]), (55, [55, 59, 62])]   # Am F C G


def band_notes(style, times, beats_per_bar, first_beat, last_beat, rng, parts):
    """Bass, chords and pad following the grid; `parts` picks which of them play."""
    notes = []
    bar_index = 0
    beat = first_beat
    while beat + beats_per_bar <= last_beat:
        root, chord = CHORDS[bar_index % len(CHORDS)]
        t0, t1 = at(times, beat), at(times, beat + beats_per_bar)
        if "pad" in parts:
            for k in chord:
                notes.append((t0, t1 - t0, 2, k + 12, 50))
        if "bass" in parts:
            steps = [0, 2] if style in ("halftime", "waltz", "trap") else ([0, 1, 2, 3] if beats_per_bar == 4 else [0, 1, 2])
            if "bass8" in parts:
                steps = [i * 0.5 for i in range(2 * beats_per_bar)]
            if style == "house":
                steps = [0.5, 1.5, 2.5, 3.5]
            for s in steps:
                if s < beats_per_bar:
                    ts = at(times, beat + s)
                    notes.append((ts, 0.9 * (at(times, beat + s + 0.5) - ts), 0, root - 24, 95))
        if "chords" in parts:
            hits = [1, 3] if style in ("rock", "shuffle", "swing", "hiphop", "funk") else [0, 1, 2, 3][:beats_per_bar]
            if style == "house":
                hits = [0.5, 1.5, 2.5, 3.5]
            for s in hits:
                ts = at(times, beat + s)
                for k in chord:
                    notes.append((ts, 0.4 * 60.0 / 120, 1, k + 12, 70 + rng.randint(-8, 8)))
        if "arp" in parts:   # eighths through the chord, up and down
            order = chord + [chord[0] + 12] + chord[1:][::-1]
            for i in range(2 * beats_per_bar):
                ts = at(times, beat + 0.5 * i)
                notes.append((ts, 0.9 * (at(times, beat + 0.5 * i + 0.5) - ts), 3, order[i % len(order)] + 12,
                              (80 if i % 2 == 0 else 62) + rng.randint(-5, 5)))
        beat += beats_per_bar
        bar_index += 1
    return notes


def finish(out, path):
    peak = max(1e-9, max(abs(v) for v in out))
    scale = 0.9 / peak if peak > 0.9 or peak > 1e-6 else 0.0
    pcm = array.array("h", (int(max(-32767, min(32767, v * scale * 32767))) for v in out))
    import wave
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def make_track(folder, name, bpm, style, kit, seconds, rng, end_bpm=None, intro=0.0,
               parts=("bass", "chords"), programs=None, band_gain=0.45, drums=True):
    out = array.array("f", bytes(4 * int(seconds * RATE)))
    end_bpm = end_bpm or bpm
    beats = int(seconds * max(bpm, end_bpm) / 60.0) + 8
    times = grid(bpm, end_bpm, beats, 0.05)
    intro_beats = 0
    if intro > 0:
        intro_beats = int(intro * bpm / 60.0) // 4 * 4
    beats_per_bar = pattern(style, rng)[0]
    bars = int((seconds - 0.2) * min(bpm, end_bpm) / 60.0 / beats_per_bar)
    drum_bars = bars - intro_beats // beats_per_bar
    counts = {"kick": 0, "snare": 0, "hat": 0}
    if drums:
        counts = render_drums(out, kit, style, times, drum_bars, intro_beats, rng, 1.0)
    last = intro_beats + drum_bars * beats_per_bar
    programs = programs or {0: 33, 1: 0, 2: 89, 3: 46}
    notes = band_notes(style, times, beats_per_bar, intro_beats, last, rng, parts)
    if intro > 0:   # a quiet pad before the beat starts
        notes += [(0.0, at(times, intro_beats), 2, k + 12, 35) for k in CHORDS[0][1]]
    render_midi(programs, notes, seconds, band_gain, out)
    finish(out, os.path.join(folder, name + ".wav"))
    return counts


def make_beatless(folder, name, kind, seconds, rng):
    out = array.array("f", bytes(4 * int(seconds * RATE)))
    if kind == "pad":
        notes, t = [], 0.0
        for root, chord in CHORDS:
            length = seconds / 4
            notes += [(t, length + 0.5, 2, k + 12, 60) for k in chord]
            t += length
        render_midi({2: 89}, notes, seconds, 0.8, out)
    elif kind == "rubato":   # piano notes at irregular times, no pulse
        notes, t = [], 0.3
        while t < seconds - 2:
            notes.append((t, rng.uniform(0.5, 2.0), 1, rng.choice([60, 62, 64, 67, 69, 72]), rng.randint(40, 80)))
            t += rng.expovariate(1.0 / 0.9)
        render_midi({1: 0}, notes, seconds, 0.8, out)
    elif kind in ("strings", "choir"):   # overlapping swells, no onset on any grid
        notes, t = [], 0.0
        program = 48 if kind == "strings" else 52
        while t < seconds - 3:
            root, chord = rng.choice(CHORDS)
            notes += [(t + rng.uniform(0, 0.6), rng.uniform(3.0, 6.0), 2, k + 12, rng.randint(40, 70)) for k in chord]
            t += rng.uniform(2.0, 4.5)
        render_midi({2: program}, notes, seconds, 0.8, out)
    elif kind == "wind":   # noise whose level drifts slowly
        level, target, low = 0.2, 0.2, 0.0
        for i in range(len(out)):
            if i % 4410 == 0:
                target = rng.uniform(0.05, 0.6)
            level += (target - level) * 0.00005
            low += 0.05 * (rng.uniform(-1.0, 1.0) - low)
            out[i] = level * low
    elif kind == "noise":
        for i in range(len(out)):
            out[i] = rng.uniform(-0.5, 0.5)
    path = os.path.join(folder, name + ".wav")
    if kind == "silence":
        import wave
        with wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(bytes(2 * len(out)))
    else:
        finish(out, path)
    return name + ".wav"


# (name, bpm, style, kit, seconds, extra)
TRACKS = [
    ("house_120_plain", 120, "house", "house", 40, {}),
    ("house_124", 124, "house", "electric", 45, {"parts": ("bass", "chords", "pad")}),
    ("house_128", 128, "house", "millo", 40, {}),
    ("house_118_pearl", 118, "house", "pearl", 35, {}),
    ("house_132", 132, "house", "breaks", 40, {}),
    ("rock_120_groove", 120, "rock", "acoustic", 40, {}),
    ("rock_100", 100, "rock", "pearl", 45, {}),
    ("rock_140", 140, "rock", "millo", 40, {}),
    ("rock_88", 88, "rock", "acoustic", 50, {}),
    ("rock_160", 160, "rock", "breaks", 35, {}),
    ("rock_76", 76, "rock", "pearl", 50, {}),
    ("rock_112_electric", 112, "rock", "electric", 40, {}),
    ("hiphop_90", 90, "hiphop", "breaks", 45, {}),
    ("hiphop_84", 84, "hiphop", "electric", 50, {}),
    ("hiphop_96", 96, "hiphop", "millo", 45, {}),
    ("hiphop_72", 72, "hiphop", "house", 50, {}),
    ("halftime_140", 140, "halftime", "electric", 40, {}),
    ("halftime_150", 150, "halftime", "pearl", 40, {}),
    ("halftime_70", 70, "halftime", "acoustic", 50, {}),
    ("dnb_174", 174, "dnb", "breaks", 35, {}),
    ("dnb_170", 170, "dnb", "electric", 35, {}),
    ("dnb_186", 186, "dnb", "millo", 30, {}),
    ("shuffle_110", 110, "shuffle", "acoustic", 45, {}),
    ("shuffle_96", 96, "shuffle", "pearl", 45, {}),
    ("swing_132", 132, "swing", "acoustic", 45, {"programs": {0: 32, 1: 0, 2: 89}}),
    ("swing_168", 168, "swing", "pearl", 40, {"programs": {0: 32, 1: 0, 2: 89}}),
    ("waltz_150", 150, "waltz", "acoustic", 40, {}),
    ("waltz_96", 96, "waltz", "millo", 45, {}),
    ("waltz_180", 180, "waltz", "pearl", 35, {}),
    ("sparse_100", 100, "sparse", "afrique", 45, {"parts": ("pad",)}),
    ("sparse_120", 120, "sparse", "afrique", 40, {"parts": ("bass",)}),
    ("sparse_64", 64, "sparse", "afrique", 55, {"parts": ()}),
    ("ramp_116_124", 120, "rock", "acoustic", 45, {"end_bpm": 124, "start": 116}),
    ("ramp_88_96", 92, "house", "electric", 50, {"end_bpm": 96, "start": 88}),
    ("intro_quiet_126", 126, "house", "house", 45, {"intro": 8.0}),
    ("intro_quiet_104", 104, "rock", "pearl", 50, {"intro": 10.0}),
    ("rock_60", 60, "rock", "acoustic", 60, {}),
    ("house_190", 190, "house", "electric", 30, {}),
    ("rock_146_piano", 146, "rock", "millo", 40, {"parts": ("chords",)}),
    # The kinds of music whose tempo was read in the wrong octave or at a non-octave relation.
    ("trap_140", 140, "trap", "electric", 35, {"parts": ("bass", "pad")}),
    ("trap_150", 150, "trap", "house", 35, {"parts": ("bass",)}),
    ("breakbeat_130", 130, "breakbeat", "breaks", 40, {}),
    ("breakbeat_124", 124, "breakbeat", "millo", 40, {}),
    ("funk_105", 105, "funk", "pearl", 45, {"parts": ("bass8", "bass", "chords")}),
    ("funk_98", 98, "funk", "acoustic", 45, {}),
    ("jungle_160", 160, "jungle", "breaks", 35, {"parts": ("bass", "pad")}),
    ("dnb_174_pad", 174, "dnb", "acoustic", 35, {"parts": ("bass", "pad")}),
    ("electro_112_7", 112.7, "electro", "house", 40, {}),
    ("electro_126", 126, "electro", "electric", 40, {}),
    ("swung16_122", 122, "swing16", "pearl", 40, {}),
    ("swung16_96", 96, "swing16", "acoustic", 45, {}),
    ("swing_140", 140, "swing", "acoustic", 40, {"programs": {0: 32, 1: 0, 2: 89}}),
    ("jazz_141_5", 141.5, "swing", "millo", 40, {"programs": {0: 32, 1: 0, 2: 89}}),
    ("jazzwaltz_150", 150, "jazzwaltz", "acoustic", 40, {"programs": {0: 32, 1: 0, 2: 89}}),
    ("jazzwaltz_132", 132, "jazzwaltz", "pearl", 40, {"programs": {0: 32, 1: 0, 2: 89}}),
    ("rock_160_acoustic", 160, "rock", "acoustic", 35, {}),
    ("rock_152", 152, "rock", "pearl", 35, {}),
    # Sustained sound louder than the drums.
    ("loudpad_124", 124, "house", "electric", 40, {"parts": ("pad", "bass"), "band_gain": 1.6}),
    ("loudpad_96", 96, "hiphop", "millo", 45, {"parts": ("pad",), "band_gain": 1.6}),
    ("loudbass_136", 136, "rock", "acoustic", 40, {"parts": ("bass8", "bass", "pad"), "band_gain": 1.4}),
    ("loudpad_150", 150, "rock", "pearl", 35, {"parts": ("pad", "bass"), "band_gain": 1.6}),
    # Four on the floor.
    ("techno_130", 130, "techno", "house", 40, {"parts": ("bass",)}),
    ("techno_138", 138, "techno", "millo", 35, {"parts": ("bass", "pad")}),
    ("disco_116", 116, "disco", "pearl", 40, {"parts": ("bass8", "bass", "chords")}),
    ("house_122_acoustic", 122, "house", "acoustic", 40, {}),
    ("house_126_pad", 126, "house", "electric", 40, {"parts": ("bass", "chords", "pad")}),
    # Bands without a kit: the beat is in the notes alone.
    ("drumless_piano_100", 100, "rock", "-", 40, {"parts": ("chords", "bass"), "drums": False}),
    ("drumless_bass_pad_120", 120, "house", "-", 40, {"parts": ("bass8", "bass", "pad"), "drums": False}),
    ("drumless_waltz_90", 90, "waltz", "-", 45, {"parts": ("chords", "bass"), "drums": False}),
    ("drumless_arp_132", 132, "rock", "-", 40, {"parts": ("arp", "pad"), "drums": False}),
    ("drumless_guitar_76", 76, "rock", "-", 50, {"parts": ("chords", "bass"), "drums": False,
                                                   "programs": {0: 33, 1: 25, 2: 89}}),
]

BEATLESS = [("none_silence", "silence", 20), ("none_pad", "pad", 30), ("none_rubato", "rubato", 30),
            ("none_noise", "noise", 20), ("none_strings", "strings", 30), ("none_choir", "choir", 30),
            ("none_wind", "wind", 20)]

# The part of the set a track belongs to, for the table: a kind of music, not a tool's weakness.
PARTS = [("drumless_", "drumless"), ("loud", "loud pads/bass"), ("ramp_", "ramps, intros"), ("intro_", "ramps, intros"),
         ("sparse_", "sparse/world")]
STYLE_PARTS = {"house": "four on the floor", "techno": "four on the floor", "disco": "four on the floor",
               "rock": "backbeat", "hiphop": "hip-hop, half-time", "halftime": "hip-hop, half-time",
               "trap": "hip-hop, half-time", "dnb": "breaks, DnB, funk", "jungle": "breaks, DnB, funk",
               "breakbeat": "breaks, DnB, funk", "funk": "breaks, DnB, funk", "electro": "breaks, DnB, funk",
               "shuffle": "swing, shuffle, 3/4", "swing": "swing, shuffle, 3/4", "swing16": "swing, shuffle, 3/4",
               "waltz": "swing, shuffle, 3/4", "jazzwaltz": "swing, shuffle, 3/4"}


def part_of(name, style):
    for prefix, part in PARTS:
        if name.startswith(prefix):
            return part
    return STYLE_PARTS.get(style, "beatless")


def build_track(job):
    i, (name, bpm, style, kit, seconds, extra), folder, seed = job
    rng = random.Random(1000 + i + 100000 * seed)
    extra = dict(extra)
    start = extra.pop("start", bpm)
    if seed:
        # Another set of the same kinds: other timing and velocities, and a tempo a few per cent
        # away, so that a rule which only fits the first set's tempi shows up.
        scale = random.Random(7919 * seed + i).uniform(0.94, 1.06)
        bpm, start = round(bpm * scale, 1), round(start * scale, 1)
        if "end_bpm" in extra:
            extra["end_bpm"] = round(extra["end_bpm"] * scale, 1)
    counts = make_track(folder, name, start, style, kit, seconds, rng, **extra)
    print(name, flush=True)
    truth_style = style if extra.get("drums", True) else "drumless"
    return (name + ".wav", bpm, truth_style, counts["kick"], counts["snare"], counts["hat"], part_of(name, style))


def build_beatless(job):
    i, (name, kind, seconds), folder, seed = job
    make_beatless(folder, name, kind, seconds, random.Random(5000 + i + 100000 * seed))
    print(name, flush=True)
    return (name + ".wav", 0, kind, 0, 0, 0, "beatless")


# ---------------------------------------------------------------------------------------------
# The side-by-side table.

METHODS = {1: "EnergyDiff", 2: "Autocorr", 3: "SpecFlux", 4: "BeatHist", 5: "Consensus", 6: "Drums"}
PEERS = ("aubio", "bpm-tools", "soundstretch")


def fold(bpm):
    while 0 < bpm < 60:
        bpm *= 2
    while bpm > 180:
        bpm /= 2
    return bpm


def peer_tempo(peer, path):
    """One detector's answer for one file, 0 when it gives none."""
    try:
        if peer == "aubio":   # "NNN.NN bpm"
            out = subprocess.run(["aubio", "tempo", "-i", path], capture_output=True, text=True, timeout=120).stdout
            return float(out.split()[0]) if out.split() else 0.0
        if peer == "bpm-tools":
            raw = subprocess.run(["sox", path, "-t", "raw", "-r", "44100", "-e", "float", "-c", "1", "-"],
                                 capture_output=True, timeout=120).stdout
            out = subprocess.run(["bpm"], input=raw, capture_output=True, timeout=120).stdout.decode()
            return float(out.split()[0]) if out.split() else 0.0
        out = subprocess.run(["soundstretch", path, "-bpm"], capture_output=True, text=True, timeout=120)
        for line in (out.stdout + out.stderr).splitlines():
            if line.startswith("Detected BPM rate"):
                return float(line.split()[3])
    except (subprocess.SubprocessError, ValueError, IndexError, ZeroDivisionError):
        pass
    return 0.0


def run_bench(folder, bench):
    """{(method, file): (tempo, style)} and {method: ms per track} from the bench's TempoSet rows."""
    import json
    env = dict(os.environ, TAVRO_TEMPO_SET=os.path.abspath(folder), TAVRO_TEMPO_SET_VERBOSE="1")
    run = subprocess.run([bench, "--benchmark_filter=TempoSet", "--benchmark_format=json"], env=env,
                         capture_output=True, text=True, check=True)
    found = {}
    import re
    for line in run.stderr.splitlines():
        m = re.match(r"^(\d) (\S+)\s+true\s+\S+ found\s+(\S+) ?(.*?)( kick \d+/.*)?$", line)
        if m:
            found[(int(m.group(1)), m.group(2))] = (float(m.group(3)), m.group(4).strip())
    times = {}
    for row in json.loads(run.stdout)["benchmarks"]:
        name = row["name"].split("/")[1]
        method = {"EnergyDifference": 1, "Autocorrelation": 2, "SpectralFlux": 3, "BeatHistogram": 4,
                  "Consensus": 5, "DrumAnalysis": 6}.get(name)
        if method:
            times[method] = row.get("ms_per_track", 0.0)
    return found, times


def within(found, truth):
    return abs(found - truth) <= 0.04 * truth


def table(folder, bench, per_track):
    from concurrent.futures import ThreadPoolExecutor
    with open(os.path.join(folder, "truth.tsv")) as f:
        truth = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    found, times = run_bench(folder, bench)
    columns = [METHODS[5], METHODS[1], METHODS[2], METHODS[3], METHODS[4], METHODS[6]] + list(PEERS)
    answers = {}
    for row in truth:
        for m, name in METHODS.items():
            answers[(name, row[0])] = found.get((m, row[0]), (0.0, ""))
    with ThreadPoolExecutor(int(os.environ.get("TEMPO_SET_JOBS", "3"))) as pool:
        jobs = {(p, row[0]): pool.submit(peer_tempo, p, os.path.join(folder, row[0])) for row in truth for p in PEERS}
        for key, job in jobs.items():
            answers[key] = (fold(job.result()), "")
    parts = []
    for row in truth:
        part = row[6] if len(row) > 6 else "all"
        if part not in parts:
            parts.append(part)
    print("| part (tracks) | " + " | ".join(columns) + " |")
    print("|---" * (len(columns) + 1) + "|")
    totals = {c: [0, 0, 0] for c in columns}
    beat_tracks = 0
    for part in parts + ["all beat tracks"]:
        rows = [r for r in truth if float(r[1]) > 0 and (part == "all beat tracks" or (len(r) > 6 and r[6] == part))]
        if not rows:
            continue
        cells = []
        for c in columns:
            a1 = sum(within(answers[(c, r[0])][0], float(r[1])) for r in rows)
            a2 = sum(any(within(answers[(c, r[0])][0], float(r[1]) * k) for k in (1, 2, 0.5, 3, 1 / 3)) for r in rows)
            octave = sum(not within(answers[(c, r[0])][0], float(r[1]))
                         and any(within(answers[(c, r[0])][0], float(r[1]) * k) for k in (2, 0.5)) for r in rows)
            if part == "all beat tracks":
                totals[c] = [a1, a2, octave]
            cells.append("%d / %d" % (round(100 * a1 / len(rows)), round(100 * a2 / len(rows))))
        print("| %s (%d) | %s |" % (part, len(rows), " | ".join(cells)))
        beat_tracks = len(rows)
    print("| octave errors | " + " | ".join(str(totals[c][2]) for c in columns) + " |")
    silent = [r for r in truth if float(r[1]) == 0]
    print("| beatless answering \"---\" (%d) | " % len(silent)
          + " | ".join(str(sum(answers[(c, r[0])][0] <= 0 for r in silent)) for c in columns) + " |")
    print("| ms per track | " + " | ".join("%.0f" % times[m] for m in (5, 1, 2, 3, 4, 6)) + " | | | |")
    no_kit = [r for r in truth if r[2] == "drumless" or float(r[1]) == 0]
    styled = [r[0] for r in no_kit if answers[("Drums", r[0])][1] not in ("", "-", "No Kit")]
    print("\nCells: accuracy-1 / accuracy-2 in %% of the part's %d beat tracks." % beat_tracks)
    print("Drum style on tracks without a kit: %d of %d%s" % (len(styled), len(no_kit),
          (" (" + ", ".join(styled) + ")") if styled else ""))
    if per_track:
        print("\n| track | truth | " + " | ".join(columns) + " | drum style |")
        print("|---" * (len(columns) + 3) + "|")
        for r in truth:
            print("| %s | %s | %s | %s |" % (r[0][:-4], r[1], " | ".join("%.1f" % answers[(c, r[0])][0] for c in columns),
                                           answers[("Drums", r[0])][1]))


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "--table":
        table(sys.argv[2], sys.argv[3], "--tracks" in sys.argv)
        return
    args = [a for a in sys.argv[1:] if not a.startswith("--seed=")]
    seed = next((int(a[7:]) for a in sys.argv[1:] if a.startswith("--seed=")), 0)
    folder = args[0] if args else "/work/tempo-set"
    os.makedirs(folder, exist_ok=True)
    # Each track has its own seed, so the tracks are the same however many are made at once.
    with multiprocessing.Pool(int(os.environ.get("TEMPO_SET_JOBS", "3"))) as pool:
        rows = pool.map(build_track, [(i, t, folder, seed) for i, t in enumerate(TRACKS)], chunksize=1)
        rows += pool.map(build_beatless, [(i, t, folder, seed) for i, t in enumerate(BEATLESS)], chunksize=1)
    with open(os.path.join(folder, "truth.tsv"), "w") as f:
        for row in rows:
            f.write("\t".join(str(v) for v in row) + "\n")


if __name__ == "__main__":
    main()
