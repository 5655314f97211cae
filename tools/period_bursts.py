#!/usr/bin/env python3
"""Counts single-period bursts in a recording of a client's outputs.

A burst is a period whose peak (the largest |sample| over its frames and all channels) is more than
RATIO times the peak of both neighbouring periods and at least FLOOR. Counted on the period grid
(frame 0 of the file on a period boundary, as a JACK capture's is) and, as the control, on the grid
shifted by half a period: a fault that lands whole periods at a time shows on the first grid only;
music's own attacks fall on both alike. Also counts the samples beyond full scale.

Usage: period_bursts.py FILE.wav [--period 64] [--ratio 4] [--floor 0.001] [--scan]
  --scan   also counts the bursts at every offset from 0 to PERIOD-1
Reads 32-bit float and 16/32-bit integer WAV files with the standard library only.
"""
import argparse
import struct
import sys
from array import array


def read_wav(path):
    """Returns (rate, channel count, samples interleaved as floats)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit("not a WAV file: " + path)
    fmt = None
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if kind == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if tag == 0xFFFE:  # the extensible form: the real tag opens the sub-format
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif kind == b"data":
            if fmt is None:
                sys.exit("no format before the data")
            tag, channels, rate, bits = fmt
            if (tag, bits) == (3, 32):
                samples, scale = array("f"), 1.0
            elif (tag, bits) == (1, 32):
                samples, scale = array("i"), 1.0 / 2147483648.0
            elif (tag, bits) == (1, 16):
                samples, scale = array("h"), 1.0 / 32768.0
            else:
                sys.exit("unsupported sample format: tag %d, %d bits" % (tag, bits))
            usable = len(body) - len(body) % samples.itemsize
            samples.frombytes(body[:usable])
            if sys.byteorder != "little":
                samples.byteswap()
            if scale != 1.0:
                samples = array("f", (s * scale for s in samples))
            return rate, channels, samples
        at += 8 + size + (size & 1)
    sys.exit("no data in " + path)


def frame_peaks(samples, channels):
    """The largest |sample| of each frame over its channels."""
    peaks = array("f", map(abs, samples[0::channels]))
    for c in range(1, channels):
        other = samples[c::channels]
        peaks = array("f", (max(p, abs(o)) for p, o in zip(peaks, other)))
    return peaks


def bursts(peaks, period, offset, ratio, floor):
    """Bursts on the grid whose boundaries are at OFFSET + k * PERIOD; returns (count, loudest)."""
    blocks = [max(peaks[at:at + period]) for at in range(offset, len(peaks) - period + 1, period)]
    count, loudest = 0, 0.0
    for i in range(1, len(blocks) - 1):
        p = blocks[i]
        if p >= floor and p > ratio * blocks[i - 1] and p > ratio * blocks[i + 1]:
            count += 1
            loudest = max(loudest, p)
    return count, loudest


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("file")
    parser.add_argument("--period", type=int, default=64)
    parser.add_argument("--ratio", type=float, default=4.0)
    parser.add_argument("--floor", type=float, default=0.001)
    parser.add_argument("--scan", action="store_true")
    args = parser.parse_args()

    rate, channels, samples = read_wav(args.file)
    peaks = frame_peaks(samples, channels)
    over = sum(1 for s in samples if not -1.0 <= s <= 1.0)
    print("%s: %d frames (%.1f s at %d Hz), %d channel(s), peak %.4f" % (
        args.file, len(peaks), len(peaks) / rate, rate, channels, max(peaks, default=0.0)))
    print("samples beyond full scale (|x| > 1): %d" % over)
    on_grid = bursts(peaks, args.period, 0, args.ratio, args.floor)
    shifted = bursts(peaks, args.period, args.period // 2, args.ratio, args.floor)
    print("single-period bursts (peak > %g x both neighbours, >= %g), period %d:" % (
        args.ratio, args.floor, args.period))
    print("  on the period grid: %d (loudest %.4f)" % on_grid)
    print("  shifted by %d frames: %d (loudest %.4f)" % ((args.period // 2,) + shifted))
    if args.scan:
        counts = [bursts(peaks, args.period, k, args.ratio, args.floor)[0] for k in range(args.period)]
        print("  at each offset 0..%d: %s" % (args.period - 1, " ".join(map(str, counts))))


if __name__ == "__main__":
    main()
