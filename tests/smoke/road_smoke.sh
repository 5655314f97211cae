#!/usr/bin/env bash
# Plays a file in the real application against a JACK server on its dummy backend while a
# user's actions go on: files loaded into the main view, the reader and the image effect,
# every effect panel opened, its effect switched on (its mix knobs dragged up) and its knobs
# dragged, TimePro's modes switched, the six macro knobs and the pitch knob dragged, KEYS,
# METER and PlayRev switched, the mouse swept over the heavy views, and every panel open at
# once. A trivial JACK client runs in the same server for the whole session: its late cycles
# are the machine's own, printed beside the application's. The road's measuring mode records
# every callback; this script reports the late callbacks, the page faults and the waits of the
# audio thread. It fails only when the session itself fails (no window, no device, a dialog
# that does not open, no measurements, no file played): a shared machine's timing is
# reported, never asserted.
# Usage: road_smoke.sh APP WM_DELETE JACK_BASELINE [SECONDS_OF_PLAY_AT_THE_END]
#   ROAD_SMOKE_FRAMES=128     the server's period (512 by default)
#   ROAD_SMOKE_SECONDS=600    a long session: the round of actions repeats until this many
#                             seconds have passed since PLAY (one round by default)
#   ROAD_SMOKE_KEEP=DIR       keeps the probe log, the server's log and the action times there
#   ROAD_SMOKE_APP_CPU=3      pins the application to these cores (a taskset list); likewise
#   ROAD_SMOKE_CLIENT_CPU=3   the trivial client, and the server: the client on the application's
#   ROAD_SMOKE_SERVER_CPU=5   core meets what the application's own threads do to its neighbours
#   ROAD_SMOKE_CLIENT_LAST=1  starts the client after the application: the server wakes its
#                             clients in the order they came, and on one core the later one waits
#   ROAD_SMOKE_NO_FAULTS=1    fails when the audio thread took a page fault inside a callback
#                             after the warm-up (a fault is the app's own, whatever the machine)
#   ROAD_SMOKE_CAPTURE=out.wav  records the application's outputs as floats for the whole session
#                             (tools/jack_float_capture.py; tools/period_bursts.py reads the file)
set -uo pipefail
app="$1"
wm_delete="$2"
baseline="$3"
play_seconds="${4:-2}"
frames="${ROAD_SMOKE_FRAMES:-512}"
session_seconds="${ROAD_SMOKE_SECONDS:-0}"
keep="${ROAD_SMOKE_KEEP:-}"
capture="${ROAD_SMOKE_CAPTURE:-}"
tools="$(cd "$(dirname "$0")/../../tools" && pwd)"
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }

source "$(dirname "$0")/smoke_common.sh"
smoke_workdir road

cleanup() {
    [ -n "${baseline_pid:-}" ] && kill "$baseline_pid" 2>/dev/null
    [ -n "${capture_pid:-}" ] && kill "$capture_pid" 2>/dev/null && wait "$capture_pid" 2>/dev/null
    smoke_stop_processes
    if [ -n "$keep" ]; then
        mkdir -p "$keep" && cp "$workdir"/*.log "$workdir"/*.out "$keep"/ 2>/dev/null
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# Two sounds to load (a tone with a slow swell, 20 s and 12 s), a short text and a small picture.
python3 - "$workdir" <<'EOF' || fail "could not write the test files"
import math, struct, sys, wave, zlib
folder = sys.argv[1]
for name, seconds, freq in (("first.wav", 20, 220.0), ("second.wav", 12, 330.0)):
    out = wave.open(folder + "/" + name, "wb")
    out.setnchannels(2); out.setsampwidth(2); out.setframerate(48000)
    frames = bytearray()
    for i in range(48000 * seconds):
        v = int(12000 * math.sin(2 * math.pi * freq * i / 48000) * (0.6 + 0.4 * math.sin(i / 9000.0)))
        frames += struct.pack("<hh", v, -v // 2)
    out.writeframes(bytes(frames)); out.close()
with open(folder + "/words.txt", "w") as out:
    out.write("The quick brown fox jumps over the lazy dog.\n"
              "A second line of plain words, read aloud slowly and clearly, then once again.\n")
w, h = 64, 48
rows = b"".join(b"\0" + bytes(v for x in range(w) for v in ((x * 4) & 255, (y * 5) & 255, ((x ^ y) * 8) & 255))
                for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
with open(folder + "/picture.png", "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
EOF

# A real-time server where the system allows one, else a plain one.
if try_jack_dummy "$frames" -R "${ROAD_SMOKE_SERVER_CPU:-}"; then jack_mode="real-time"
elif try_jack_dummy "$frames" --no-realtime "${ROAD_SMOKE_SERVER_CPU:-}"; then jack_mode="not real-time"
else
    cat "$workdir/jack.log"
    grep -q "Too many servers already active" "$workdir/jack.log" && fail "$jack_registry_full"
    fail "JACK dummy server did not start"
fi

start_baseline() {
    pinned "${ROAD_SMOKE_CLIENT_CPU:-}" "$baseline" >"$workdir/baseline.out" 2>&1 &
    baseline_pid=$!
    for _ in $(seq 300); do grep -q '^baseline ready' "$workdir/baseline.out" && break; sleep 0.1; done
    grep -q '^baseline ready' "$workdir/baseline.out" || { cat "$workdir/baseline.out"; fail "the trivial client did not start"; }
}
[ -n "${ROAD_SMOKE_CLIENT_LAST:-}" ] || start_baseline

hold_wm_atoms

started=$(date +%s.%N)
# The round drives the app's own file dialog: a desktop's dialog program (zenity, kdialog) on the
# PATH would take its place, so the app gets a PATH with none.
mkdir -p "$workdir/no-dialogs"
TAVRO_ROAD_PROBE="$workdir/probe.log" pinned "${ROAD_SMOKE_APP_CPU:-}" env PATH="$workdir/no-dialogs" "$app" >"$workdir/app.log" 2>&1 &
app_pid=$!

# When each action began, in seconds since the app was started, for reading the probe log by hand.
note() { awk -v now="$(date +%s.%N)" -v from="$started" -v what="$*" 'BEGIN { printf "%.2f %s\n", now - from, what }' >>"$workdir/actions.log"; }

find_app_window "the application"
wait_for_jack_ports || fail "the application did not open the JACK device"
device_at=$(date +%s.%N)   # a little after the first callback, which the probe's times count from
[ -z "${ROAD_SMOKE_CLIENT_LAST:-}" ] || start_baseline
if [ -n "$capture" ]; then
    outputs=$(jack_ports -p | awk '/^[^ \t]/ { port = $0; next } port ~ /^TavroFx:/ && /output/ { print port }')
    [ -n "$outputs" ] || fail "the application has no JACK outputs to record"
    # Room for the session and a round more; the script stops the recording when the session ends.
    python3 "$tools/jack_float_capture.py" "$capture" $((session_seconds + 300)) $outputs >"$workdir/capture.out" 2>&1 &
    capture_pid=$!
fi
sleep 1

# Where the window's controls are (window coordinates, at its start size of 1200 x 800). An
# effect panel opened alone shows right under the row of panel buttons; its heads-up display
# covers the right-hand macro knobs until the panel closes.
press() { xdotool mousemove --window "$window" 600 250; xdotool key --window "$window" "$@"; }
# drag X Y DX DY: press on a knob and move by (DX, -DY) in six steps, as a hand does.
drag() {
    xdotool mousemove --window "$window" "$1" "$2" mousedown 1
    for s in 1 2 3 4 5 6; do
        xdotool mousemove --window "$window" $(($1 + s * $3 / 6)) $(($2 - s * $4 / 6))
        sleep 0.03
    done
    xdotool mouseup 1
}
sweep_mouse() {
    for x in 150 350 550 750 950 1150; do xdotool mousemove --window "$window" "$x" "$1"; sleep 0.02; done
}
panel_x() { echo $((82 + $1 * 129)); }   # the row of panel buttons, left to right
toggle_panel() { click "$(panel_x "$1")" 323; sleep 0.6; }
distortion_menu() {
    click "$(panel_x 0)" 323
    wait_for_menus 1 "the Distortion Suite's menu did not open"
    click_menu_entry 55 "$1" "the Distortion Suite's menu did not close"
    sleep 0.6
}

# A file loaded into the main view waits for PLAY, so the session plays it again at once.
load_main() {
    note "load $1"
    click 65 42; choose_file "Select a WAV file" "$workdir/$1"
    [ "${2:-}" = "stopped" ] || click 163 43  # PLAY
}

round_of_actions() {
    note "distortion"
    distortion_menu 347                            # Distorter
    drag 1069 425 0 120; drag 178 390 0 60; drag 110 390 30 -40; sweep_mouse 430
    distortion_menu 411                            # Close

    note "stereo utility"
    toggle_panel 1
    drag 851 390 0 120; drag 851 460 0 120; drag 92 378 0 50; drag 92 470 20 40; sweep_mouse 420
    toggle_panel 1

    note "delay and reverb"
    toggle_panel 2
    drag 769 390 0 100; drag 813 390 0 100; drag 769 460 0 80; drag 813 460 0 80; drag 92 378 0 40
    drag 134 424 0 60; sweep_mouse 420
    toggle_panel 2

    note "atomizer"
    toggle_panel 3
    drag 1077 390 0 120; drag 1077 458 0 120; drag 96 380 0 60; sweep_mouse 420
    toggle_panel 3

    note "image effect"
    toggle_panel 4
    click 47 359; choose_file "Select an image file" "$workdir/picture.png"
    for x in 41 161 201; do click "$x" 491; sleep 0.2; done   # PAN, VERB, EXC
    drag 1038 490 0 100; click 36 464; sleep 0.3; sweep_mouse 410; sweep_mouse 520
    toggle_panel 4

    note "timepro"
    toggle_panel 5
    drag 1083 453 0 120
    for mode in "165 378" "450 378" "736 378" "165 400" "450 400" "736 400" "1022 400" \
                "136 421" "364 421" "592 421" "820 421" "1048 421"; do
        click $mode; sleep 0.25
    done
    click 165 378; sweep_mouse 440
    toggle_panel 5

    note "reader"
    toggle_panel 6
    click 48 357; choose_file "Select a document file" "$workdir/words.txt"
    drag 1015 365 0 120; click 180 357; sleep 0.3             # READ
    for x in 210 588 966; do click "$x" 445; sleep 0.4; done  # its three voices
    click 306 487; sleep 0.3; click 878 487; sleep 0.3; sweep_mouse 400
    toggle_panel 6

    note "smart eq and finalizer"
    toggle_panel 7; sweep_mouse 500; sweep_mouse 650; toggle_panel 7
    toggle_panel 8; drag 44 400 0 40; sweep_mouse 500; sweep_mouse 700; toggle_panel 8

    note "macro knobs"
    for knob in "954 43" "1023 43" "1092 43" "954 115" "1023 115" "1092 115"; do drag $knob 10 60; done
    drag 542 92 0 40; drag 542 92 0 -40                # the pitch knob

    note "keys, meter, playrev, pitch"
    press k; sleep 0.5; press k; press m; sleep 0.5; press m
    press r; sleep 1.5; press r; sleep 0.5              # PlayRev on and off again
    press plus; sleep 0.5; press minus

    load_main second.wav

    note "every panel open"
    distortion_menu 347
    for i in 1 2 3 4 5 6 7 8; do click "$(panel_x "$i")" 323; sleep 0.2; done
    sleep 0.5; sweep_mouse 420; sweep_mouse 600; sweep_mouse 750
    distortion_menu 411
    for i in 1 2 3 4 5 6 7 8; do click "$(panel_x "$i")" 323; sleep 0.2; done
}

load_main first.wav stopped
note "play"
click 163 43                                  # PLAY
play_at=$(date +%s.%N)
click 339 35                                  # LOOP, kept across loads, so the files play throughout
# The application's figures are read from two seconds after PLAY; the
# trivial client's "after the mark" figures start at about the same moment.
sleep 2.2
kill -USR1 "$baseline_pid"
play_started=$(date +%s)
rounds=0
while :; do
    round_of_actions
    rounds=$((rounds + 1))
    kill -0 "$app_pid" 2>/dev/null || { cat "$workdir/app.log"; fail "the application exited during the session"; }
    [ $(($(date +%s) - play_started)) -lt "$session_seconds" ] || break
    load_main first.wav
done
note "end"
sleep "$play_seconds"
session_length=$(($(date +%s) - play_started))
if [ -n "${capture_pid:-}" ]; then
    kill -TERM "$capture_pid"
    wait "$capture_pid" || { cat "$workdir/capture.out"; fail "the recording failed"; }
    capture_pid=""
fi

quit_app_on_sigterm "the application"

kill -TERM "$baseline_pid"
wait "$baseline_pid"
baseline_pid=""

probe="$workdir/probe.log"
[ -s "$probe" ] || fail "the measuring mode wrote nothing"
grep -q '^total ' "$probe" || fail "the measuring mode's totals are missing"

echo "session: $rounds round(s) of actions, ${session_length} s from PLAY; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
# Warm-up: everything up to two seconds after PLAY, in the probe's times (counted from the first
# callback). That the file played at all shows as a run of ten blocks that each took 20 us or
# more, far longer than a silent block at any period here.
from=$(awk -v play="$play_at" -v device="$device_at" 'BEGIN { printf "%d", (play - device) * 1000 + 2000 }')
awk -v frames="$frames" -v mode="$jack_mode" -v from="$from" -v strict="${ROAD_SMOKE_NO_FAULTS:-}" '
    $1 == "cb" {
        n++
        if ($3 >= 20) run++; else run = 0
        if (run >= 10) playing = 1
        if (prev != "" && $2 - prev > 1.5 * $4 / 1000) gaps++
        prev = $2
        if ($3 > $4) late++
        if ($2 >= from) {
            m++; if ($3 > $4) lateAfter++
            if (prevAfter != "" && $2 - prevAfter > 1.5 * $4 / 1000) gapsAfter++
            prevAfter = $2
            faults += $6 + $7; waits += $8; between += $10
            if ($3 > worst) worst = $3
        }
    }
    $1 == "total" { total = $0 }
    END {
        printf "JACK dummy server (%s), %d frames at 48 kHz: %d callbacks, %d after the warm-up\n", mode, frames, n, m
        printf "late callbacks (the road took longer than the period): %d in all, %d after the warm-up\n", late, lateAfter
        printf "after the warm-up: %d page faults and %d waits inside callbacks, %d page faults between them, slowest callback %d us\n", faults, waits, between, worst
        printf "callbacks that started more than 1.5 periods after the one before: %d in all, %d after the warm-up\n", gaps, gapsAfter
        print total
        if (!playing) { print "FAIL: no callback ever played the file"; exit 1 }
        if (m == 0) { print "FAIL: no callback after the warm-up"; exit 1 }
        if (strict != "" && faults > 0) { print "FAIL: page faults inside callbacks after the warm-up"; exit 1 }
    }' "$probe" || exit 1
grep '^baseline' "$workdir/baseline.out" | grep -v 'ready' \
    || fail "the trivial client printed no totals"
xruns=$(grep -ci "xrun" "$workdir/jack.log" || true)
echo "xruns the server reported: $xruns"
[ -z "$capture" ] || cat "$workdir/capture.out"
