#!/usr/bin/env bash
# One-off check of the loudness measurement against the reference library on real recordings.
# Not part of the build or the tests. Needs, installed by hand:
#   apt-get install libebur128-dev sox
# Usage: tools/loudness/compare.sh FILE...   (any format sox reads; mono files are doubled)
# Prints per file: rate, then integrated / short-term / momentary / range for ours and the
# reference, and the integrated difference.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

g++ -O2 -std=c++17 -I "$root/src" "$here/measure_ours.cpp" "$root/src/dsp/LoudnessMeter.cpp" -o "$work/ours"
gcc -O2 "$here/measure_reference.c" -o "$work/reference" -lebur128

printf '%-44s %6s | %-27s | %-27s | %s\n' file rate "ours I/S/M/LRA" "reference I/S/M/LRA" "dI"
for f in "$@"; do
    rate="$(soxi -r "$f")"
    sox "$f" -t f32 -e floating-point -c 2 "$work/frames.f32"
    ours="$("$work/ours" "$rate" < "$work/frames.f32")"
    ref="$("$work/reference" "$rate" < "$work/frames.f32")"
    d="$(awk -v a="${ours%% *}" -v b="${ref%% *}" 'BEGIN { printf "%+.3f", a - b }')"
    printf '%-44s %6s | %-27s | %-27s | %s\n' "$(basename "$f")" "$rate" "$ours" "$ref" "$d"
done
