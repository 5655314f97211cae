#!/usr/bin/env bash
# Plays a file in the real application against a JACK server on its dummy backend at 512
# frames while a user's actions go on: loading files into the main view, opening every effect
# panel, switching KEYS, METER and PlayRev, moving the pitch and the mouse, loading again while
# it plays. The road's measuring mode records every callback; this script reports the late
# callbacks, the page faults and the waits of the audio thread. It fails only when the session
# itself fails (no window, no device, no measurements, no file played): a shared machine's
# timing is reported, never asserted.
# Usage: [ROAD_SMOKE_FRAMES=128] road_smoke.sh APP WM_DELETE [SECONDS_OF_PLAY]
set -uo pipefail
app="$1"
wm_delete="$2"
play_seconds="${3:-10}"
frames="${ROAD_SMOKE_FRAMES:-512}"   # other periods for measuring by hand
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }

workdir=$(mktemp -d)
export HOME="$workdir"
export JACK_DEFAULT_SERVER="tavrofx-road-$$"
export JACK_NO_AUDIO_RESERVATION=1

cleanup() {
    [ -n "${app_pid:-}" ] && kill -9 "$app_pid" 2>/dev/null
    [ -n "${atoms_pid:-}" ] && kill "$atoms_pid" 2>/dev/null
    [ -n "${jack_pid:-}" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
    rm -rf "$workdir"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# Two files to load: a tone with a slow swell, one of 20 s and one of 12 s.
python3 - "$workdir" <<'EOF' || fail "could not write the test files"
import math, struct, sys, wave
for name, seconds, freq in (("first.wav", 20, 220.0), ("second.wav", 12, 330.0)):
    out = wave.open(sys.argv[1] + "/" + name, "wb")
    out.setnchannels(2); out.setsampwidth(2); out.setframerate(48000)
    frames = bytearray()
    for i in range(48000 * seconds):
        v = int(12000 * math.sin(2 * math.pi * freq * i / 48000) * (0.6 + 0.4 * math.sin(i / 9000.0)))
        frames += struct.pack("<hh", v, -v // 2)
    out.writeframes(bytes(frames)); out.close()
EOF

# A real-time server where the system allows one, else a plain one.
start_jack() {
    jackd "$@" -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$frames" >"$workdir/jack.log" 2>&1 &
    jack_pid=$!
    for _ in $(seq 50); do
        jack_lsp >/dev/null 2>&1 && return 0
        kill -0 "$jack_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null; jack_pid=""
    return 1
}
if start_jack -R; then jack_mode="real-time"; elif start_jack --no-realtime; then jack_mode="not real-time"
else cat "$workdir/jack.log"; fail "JACK dummy server did not start"; fi

"$wm_delete" --intern &
atoms_pid=$!
sleep 0.2

TAVRO_ROAD_PROBE="$workdir/probe.log" "$app" >"$workdir/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 200); do
    kill -0 "$app_pid" 2>/dev/null || { cat "$workdir/app.log"; fail "the application exited during start"; }
    window=$(xdotool search --name '^TavroFx$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no TavroFx window"
for _ in $(seq 100); do
    [ "$(jack_lsp 2>/dev/null | grep -c '^TavroFx:' || true)" -gt 0 ] && break
    sleep 0.1
done
[ "$(jack_lsp 2>/dev/null | grep -c '^TavroFx:' || true)" -gt 0 ] || fail "the application did not open the JACK device"
sleep 1

# Where the window's controls are (window coordinates, at its start size of 1200 x 800).
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
press() { xdotool mousemove --window "$window" 600 250; xdotool key --window "$window" "$@"; }
load_file() {
    click 65 42                               # LOAD WAV
    local dialog=""
    for _ in $(seq 50); do
        dialog=$(xdotool search --name '^Select a WAV file' 2>/dev/null | head -1)
        [ -n "$dialog" ] && break
        sleep 0.1
    done
    [ -n "$dialog" ] || fail "the LOAD WAV dialog did not open"
    sleep 0.5
    xdotool mousemove --window "$dialog" 230 437 click 1   # the dialog's file name box
    xdotool type --delay 2 "$1"
    xdotool key Return; sleep 0.3; xdotool key Return
    sleep 1.5
}
sweep_mouse() {
    for x in 150 550 950; do xdotool mousemove --window "$window" "$x" "$1"; done
}
open_panels() {
    for i in 0 1 2 3 4 5 6 7 8; do
        click $((61 + i * 97)) 323
        sleep 0.3
        sweep_mouse 550
    done
}

load_file "$workdir/first.wav"
click 122 43                                  # PLAY
sleep 3
open_panels
press k; sleep 1; press m; sleep 1
press r; sleep 2; press r; sleep 1             # PlayRev on and off again
press plus; sleep 1; press minus; sleep 1      # the pitch up a semitone and back
load_file "$workdir/second.wav"
open_panels
sleep "$play_seconds"

kill -TERM "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the application did not exit within 10 s of SIGTERM"
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || { cat "$workdir/app.log"; fail "exit status $status"; }

probe="$workdir/probe.log"
[ -s "$probe" ] || fail "the measuring mode wrote nothing"
grep -q '^total ' "$probe" || fail "the measuring mode's totals are missing"

# Warm-up: everything before the first callback that did real work (a played block takes far
# longer than a silent one) and the two seconds after it.
awk -v frames="$frames" -v mode="$jack_mode" '
    $1 == "cb" {
        n++
        if (!playing && $3 >= 20) { playing = 1; from = $2 + 2000 }
        if (prev != "" && $2 - prev > 1.5 * $4 / 1000) gaps++
        prev = $2
        if ($3 > $4) late++
        if (playing && $2 >= from) {
            m++; if ($3 > $4) lateAfter++
            faults += $6 + $7; waits += $8; between += $10
            if ($3 > worst) worst = $3
        }
    }
    $1 == "total" { total = $0 }
    END {
        printf "JACK dummy server (%s), %d frames at 48 kHz: %d callbacks, %d after the warm-up\n", mode, frames, n, m
        printf "late callbacks (the road took longer than the period): %d in all, %d after the warm-up\n", late, lateAfter
        printf "after the warm-up: %d page faults and %d waits inside callbacks, %d page faults between them, slowest callback %d us\n", faults, waits, between, worst
        printf "callbacks that started more than 1.5 periods after the one before: %d (the server and the machine, not the road)\n", gaps
        print total
        if (!playing) { print "FAIL: no callback ever played the file"; exit 1 }
        if (m == 0) { print "FAIL: no callback after the warm-up"; exit 1 }
    }' "$probe" || exit 1
xruns=$(grep -ci "xrun" "$workdir/jack.log" || true)
echo "xruns the server reported: $xruns"
