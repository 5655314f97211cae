#!/usr/bin/env bash
# Plays a looped 96,300-frame file (not a multiple of 512) in the app on a JACK dummy server at
# 48 kHz / 512, as a user would (LOAD WAV, LOOP, PLAY), records the outputs as floats and reports
# every step in the recording: a wrap that drops, repeats or silences frames shows as a step off
# the server's period grid (steps on it are periods the recording client missed, which it counts).
# Usage: loop_seam_trial.sh APP WM_DELETE [SECONDS_TO_RECORD]   (under an X server, e.g. xvfb-run)
#   LOOP_TRIAL_KEEP=out.wav  keeps the recording
set -uo pipefail
app="$1"; wm_delete="$2"; seconds="${3:-14}"
tools="$(cd "$(dirname "$0")" && pwd)"
source "$tools/../tests/smoke/smoke_common.sh"
smoke_workdir loop
trap smoke_cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A sine of exactly 100 periods in 96,300 frames: looped seamlessly it never steps.
python3 - "$workdir/loop.wav" <<'EOF'
import math, struct, sys, wave
n, periods = 96300, 100
out = wave.open(sys.argv[1], "wb"); out.setnchannels(2); out.setsampwidth(2); out.setframerate(48000)
frames = bytearray()
for i in range(n):
    v = int(round(3000 * math.sin(2 * math.pi * periods * i / n)))
    frames += struct.pack("<hh", v, v)
out.writeframes(bytes(frames)); out.close()
EOF

start_jack_dummy 512
hold_wm_atoms
"$app" >"$workdir/app.log" 2>&1 &
app_pid=$!
find_app_window "the app" 300
wait_for_jack_ports
sleep 1
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

click 65 42                                   # LOAD WAV
dialog=""
for _ in $(seq 50); do dialog=$(xdotool search --name "^Select a WAV file" 2>/dev/null | head -1); [ -n "$dialog" ] && break; sleep 0.1; done
[ -n "$dialog" ] || fail "no file dialog"
sleep 0.5
xdotool mousemove --window "$dialog" 230 437 click 1
xdotool type --delay 2 "$workdir/loop.wav"
xdotool key Return; sleep 0.3; xdotool key Return
sleep 2
click 339 35                                  # LOOP
sleep 0.3
click 163 43                                  # PLAY
sleep 0.5

outputs=$(jack_ports -p | awk '/^[^ \t]/ { port = $0; next } port ~ /^TavroFx:/ && /output/ { print port }')
[ -n "$outputs" ] || fail "no outputs"
python3 "$tools/jack_float_capture.py" "$workdir/capture.wav" "$seconds" $outputs >"$workdir/capture.out" 2>&1
cat "$workdir/capture.out"
[ -n "${LOOP_TRIAL_KEEP:-}" ] && cp "$workdir/capture.wav" "$LOOP_TRIAL_KEEP"

python3 - "$workdir/capture.wav" <<'EOF'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
pos = data.index(b"data") + 8
ch = struct.unpack("<H", data[22:24])[0]
vals = struct.unpack("<%df" % ((len(data) - pos) // 4), data[pos:])
x = vals[0::ch]
n = len(x)
# A sine satisfies x[i+1] = 2 cos(w) x[i] - x[i-1]; what is left over is the chain's own
# processing, or a step.
w = 2 * math.pi * 100 / 96300
c = 2 * math.cos(w)
resid = [0.0] + [abs(x[i + 1] - c * x[i] + x[i - 1]) for i in range(1, n - 1)] + [0.0]
ranked = sorted(resid)
floor = ranked[int(n * 0.999)]
steps, last = [], -10
for i in range(1, n - 1):
    if resid[i] > 20 * floor:
        if i - last > 3:
            steps.append(i)
        last = i
grid = [i for i in steps if (i % 512) in (0, 1, 511)]
silent, run = 0, 0
for v in x:
    run = run + 1 if v == 0.0 else 0
    silent += run == 8
offgrid = max(r for i, r in enumerate(resid) if (i % 512) not in (0, 1, 511))
print("recorded %d frames (%.2f s, %.1f passes of the loop), peak %.4f" % (n, n / 48000, n / 96300, max(map(abs, x))))
print("residual: median %.1e, 99.9 %% %.1e; largest off the period grid %.1e" % (ranked[n // 2], floor, offgrid))
print("steps above %.1e: %d on the period grid (missed periods), %d off it" % (20 * floor, len(grid), len(steps) - len(grid)))
print("silent runs of 8 frames or more: %d" % silent)
EOF
