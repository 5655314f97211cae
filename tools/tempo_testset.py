#!/usr/bin/env python3
"""Builds a set of music tracks with a known tempo for measuring the BPM detection.

Recorded drum-kit samples are placed on a beat grid (small timing and velocity variation),
and bass, chords and pads are written as MIDI and rendered through timidity with the General
MIDI sound font. The audio is written outside the repository and is never committed.

Tools used only by this script, installed by hand (not part of the build):
    apt-get install hydrogen-drumkits timidity fluid-soundfont-gm sox
Pure python 3 otherwise (no numpy needed).

Usage:  python3 tools/tempo_testset.py [output folder, default /work/tempo-set]
Writes one mono 16-bit 44.1 kHz WAV per track and `truth.tsv` there: file, tempo, style and the
kick, snare and hat onsets played (0 where the kit has no such family); a tempo of 0 marks a track
without a beat. The bench reads that folder (TAVRO_TEMPO_SET).
"""

import array
import math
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
            steps = [0, 2] if style in ("halftime", "waltz") else ([0, 1, 2, 3] if beats_per_bar == 4 else [0, 1, 2])
            if style == "house":
                steps = [0.5, 1.5, 2.5, 3.5]
            for s in steps:
                if s < beats_per_bar:
                    ts = at(times, beat + s)
                    notes.append((ts, 0.9 * (at(times, beat + s + 0.5) - ts), 0, root - 24, 95))
        if "chords" in parts:
            hits = [1, 3] if style in ("rock", "shuffle", "swing", "hiphop") else [0, 1, 2, 3][:beats_per_bar]
            if style == "house":
                hits = [0.5, 1.5, 2.5, 3.5]
            for s in hits:
                ts = at(times, beat + s)
                for k in chord:
                    notes.append((ts, 0.4 * 60.0 / 120, 1, k + 12, 70 + rng.randint(-8, 8)))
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
               parts=("bass", "chords"), programs=None):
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
    counts = render_drums(out, kit, style, times, drum_bars, intro_beats, rng, 1.0)
    last = intro_beats + drum_bars * beats_per_bar
    programs = programs or {0: 33, 1: 0, 2: 89}
    notes = band_notes(style, times, beats_per_bar, intro_beats, last, rng, parts)
    if intro > 0:   # a quiet pad before the beat starts
        notes += [(0.0, at(times, intro_beats), 2, k + 12, 35) for k in CHORDS[0][1]]
    render_midi(programs, notes, seconds, 0.45, out)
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
]

BEATLESS = [("none_silence", "silence", 20), ("none_pad", "pad", 30), ("none_rubato", "rubato", 30),
            ("none_noise", "noise", 20)]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "/work/tempo-set"
    os.makedirs(folder, exist_ok=True)
    rows = []
    for i, (name, bpm, style, kit, seconds, extra) in enumerate(TRACKS):
        rng = random.Random(1000 + i)
        extra = dict(extra)
        start = extra.pop("start", bpm)
        counts = make_track(folder, name, start, style, kit, seconds, rng, **extra)
        rows.append((name + ".wav", bpm, style, counts["kick"], counts["snare"], counts["hat"]))
        print(name, flush=True)
    for i, (name, kind, seconds) in enumerate(BEATLESS):
        make_beatless(folder, name, kind, seconds, random.Random(5000 + i))
        rows.append((name + ".wav", 0, kind, 0, 0, 0))
        print(name, flush=True)
    with open(os.path.join(folder, "truth.tsv"), "w") as f:
        for row in rows:
            f.write("\t".join(str(v) for v in row) + "\n")


if __name__ == "__main__":
    main()
