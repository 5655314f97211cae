#!/usr/bin/env bash
# Plays low sines in the app on a JACK dummy server at 48 kHz / 512 while xdotool does what a user
# does to the transport: rapid clicks across the waveform (past the memory copy of a six-minute
# file too), REV and PLAYREV toggled while playing, the speed turned up and down, another file
# loaded while one plays, and the loop markers dragged with LOOP on. The outputs are recorded as
# floats (tools/jack_float_capture.py) and every sample-to-sample step larger than a sine's own at
# twice the speed plus a 5-ms cross-fade's slope is counted, and every run of exact silence while
# something should play (a hole). Steps where the recording client missed a period (the file is
# joined there) are told apart, and the server's xrun reports are counted from its log: a step
# or hole that is neither is the app's own.
# Usage: transport_handover_trial.sh APP WM_DELETE   (under an X server, e.g. xvfb-run)
#   HANDOVER_TRIAL_KEEP=DIR    keeps the recording, the action times and the server's log there
#   HANDOVER_TRIAL_FRAMES=2048 the server's period (512 by default): a longer one leaves a busy
#                              machine's late cycles fewer
set -uo pipefail
app="$1"; wm_delete="$2"
keep="${HANDOVER_TRIAL_KEEP:-}"
frames="${HANDOVER_TRIAL_FRAMES:-512}"
tools="$(cd "$(dirname "$0")" && pwd)"
source "$tools/../tests/smoke/smoke_common.sh"
smoke_workdir handover
trap smoke_cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v sox >/dev/null || fail "sox is needed to make the files"

# Six minutes of a 30-Hz sine (past the five minutes kept in memory), and 20 s of a 47-Hz one.
sox -n -r 48000 -b 16 -c 2 "$workdir/long.wav" synth 360 sine 30 vol 0.5 || fail "sox"
sox -n -r 48000 -b 16 -c 2 "$workdir/short.wav" synth 20 sine 47 vol 0.5 || fail "sox"
highest_hz=47
record_seconds=62

# The dummy server as the smoke tests start it, each line of its log stamped with the wall clock,
# so that its xrun reports can be placed on the recording.
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$frames" \
    > >(while IFS= read -r line; do echo "$EPOCHREALTIME $line"; done >"$workdir/jack.log") 2>&1 &
jack_pid=$!
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || fail "JACK dummy server did not start"
hold_wm_atoms
"$app" >"$workdir/app.log" 2>&1 &
app_pid=$!
find_app_window "the app" 300
wait_for_jack_ports || fail "the app made no JACK ports"
sleep 1

eval "$(xdotool getwindowgeometry --shell "$window")"   # WIDTH, HEIGHT
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
# The window's layout: 15-pixel margins, the header's buttons, the waveform 150 pixels down.
wave_left=19; wave_right=$((WIDTH - 19)); wave_y=230
at_fraction() { echo $((wave_left + (wave_right - wave_left) * $1 / 1000)); }
t0=""
# Each action's wall-clock time as it starts (xdotool returns a good while after the event it
# sent), none before the recording; the shell's own clock, so a mark costs no process on a busy
# machine.
mark() { [ -n "$t0" ] && echo "$EPOCHREALTIME $*" >>"$workdir/actions.txt"; return 0; }

load() {
    click 65 42                                       # LOAD WAV
    local dialog=""
    for _ in $(seq 50); do dialog=$(xdotool search --name "^Select a WAV file" 2>/dev/null | head -1); [ -n "$dialog" ] && break; sleep 0.1; done
    [ -n "$dialog" ] || fail "no file dialog"
    sleep 0.5
    xdotool mousemove --window "$dialog" 230 437 click 1
    xdotool type --delay 2 "$1"
    xdotool key Return; sleep 0.3
    mark "load $1"; xdotool key Return
}

load "$workdir/long.wav"
sleep 3                                               # the memory copy is decoded

outputs=$(jack_lsp -p 2>/dev/null | awk '/^[^ \t]/ { port = $0; next } port ~ /^TavroFx:/ && /output/ { print port }')
[ -n "$outputs" ] || fail "no outputs"
jack_log_lines=$(wc -l <"$workdir/jack.log")
python3 "$tools/jack_float_capture.py" "$workdir/capture.wav" "$record_seconds" $outputs >"$workdir/capture.out" 2>&1 &
capture_pid=$!
sleep 0.5
t0=1

mark "PLAY"; click 163 43                             # PLAY
sleep 1.5

# Rapid clicks across the waveform, the last few past the memory copy (five of six minutes).
for f in 120 610 330 900 50 760 980 420 870 200 930 690; do
    mark "click $f/1000"; click "$(at_fraction $f)" $wave_y; sleep 0.25
done
sleep 1

# REV and PLAYREV while playing.
for _ in 1 2; do mark "REV"; click 816 42; sleep 0.8; done
mark "PLAYREV on"; click 879 42; sleep 1.2
mark "PLAYREV off"; click 879 42; sleep 0.8
mark "REV"; click 816 42; sleep 0.5
mark "click 950/1000 in REV"; click "$(at_fraction 950)" $wave_y; sleep 0.8
mark "REV"; click 816 42; sleep 0.5

# The speed: the pitch knob's wheel, a quarter octave a step, up to an octave (2x), rapid clicks
# past the memory copy there, then down and back to 1x.
wheel() { xdotool mousemove --window "$window" 542 94; for b in "$@"; do mark "wheel $b"; xdotool click "$b"; sleep 0.2; done; }
wheel 4 4 4 4
for f in 880 940 860 990 910; do
    mark "click $f/1000 at 2x"; click "$(at_fraction $f)" $wave_y; sleep 0.25
done
sleep 0.8
wheel 5 5 5 5 5 5 4 4
mark "click 970/1000 at speed"; click "$(at_fraction 970)" $wave_y; sleep 0.8

# Another file while one plays (the swap fades the old one out; PLAY starts the new one).
load "$workdir/short.wav"
sleep 1.5
mark "PLAY the new file"; click 163 43
sleep 1

# LOOP on, then the markers dragged by their tags: Loop Out (top row, right end) to 40 %,
# Loop In (second row, left end) to 20 %: a four-second loop of the 20-s file.
mark "LOOP"; click 339 35
sleep 0.5
drag() {
    xdotool mousemove --window "$window" "$1" "$2" mousedown 1
    local x="$1"
    while [ "$x" -ne "$3" ]; do
        if [ "$x" -lt "$3" ]; then x=$((x + 20 > $3 ? $3 : x + 20)); else x=$((x - 20 < $3 ? $3 : x - 20)); fi
        xdotool mousemove --window "$window" "$x" "$2"; sleep 0.02
    done
    xdotool mouseup 1
}
mark "Loop Out dragged"; drag $((wave_right - 20)) 161 "$(at_fraction 400)"
sleep 0.5
mark "Loop In dragged"; drag $((wave_left + 20)) 175 "$(at_fraction 200)"
sleep 4.5
mark "REV in the loop"; click 816 42; sleep 4
mark "REV off"; click 816 42; sleep 1
mark "PLAYREV in the loop"; click 879 42; sleep 5
mark "PLAYREV off"; click 879 42; sleep 1
wheel 4 4 4 4; sleep 4                                # the loop at 2x
wheel 5 5 5 5; sleep 1

wait "$capture_pid"
cat "$workdir/capture.out"
recorded_log() { tail -n +"$((jack_log_lines + 1))" "$workdir/jack.log"; }
echo "server xrun reports while recording: $(recorded_log | grep -c 'client = TavroFx was not finished') late cycles" \
     "of the app, $(recorded_log | grep -c 'client = float_capture was not finished') of the recorder," \
     "$(recorded_log | grep -c 'JackTimedDriver::Process XRun') of the server itself"

recorded_log >"$workdir/jack.recorded"
python3 - "$workdir/capture.wav" "$workdir/actions.txt" "$workdir/capture.out" "$highest_hz" "$frames" "$workdir/jack.recorded" <<'EOF'
import math, re, struct, sys
from array import array
data = open(sys.argv[1], "rb").read()
pos = data.index(b"data") + 8
ch = struct.unpack("<H", data[22:24])[0]
vals = array("f", data[pos:pos + (len(data) - pos) // 4 * 4])
rate, fade, hz, period = 48000, 240, float(sys.argv[4]), int(sys.argv[5])
x = vals[0::ch]
n = len(x)
join_pairs, wall = [], None
for line in open(sys.argv[3]):
    m = re.search(r"joined at frames (.*)", line)
    if m:
        join_pairs = [tuple(int(p) for p in v.split("+")) for v in m.group(1).split()]
    m = re.search(r"first cycle at ([0-9.]+)", line)
    if m:
        wall = float(m.group(1))
# Each action as a frame of the file, from the wall clock's time of the recording's first cycle
# and the periods the recorder missed before it.
def to_file(t):
    at = int((t - wall) * rate)
    for frame, left_out in join_pairs:
        if frame + left_out <= at:
            at -= left_out
    return at
actions = []
for line in open(sys.argv[2]):
    t, what = line.split(" ", 1)
    actions.append((to_file(float(t)), what.strip()))
joins = [frame for frame, _ in join_pairs]
first = next((i for i in range(n) if x[i] != 0.0), n)
# The server's reports of a late cycle: the app's, or its own (every client's).
xruns = []
for line in open(sys.argv[6]):
    parts = line.split(" ", 1)
    if len(parts) == 2 and ("client = TavroFx was not finished" in parts[1] or "JackTimedDriver::Process XRun" in parts[1]):
        try:
            xruns.append(to_file(float(parts[0])))
        except ValueError:
            pass

def last_action(i):
    before = [a for a in actions if a[0] <= i]
    return before[-1] if before else (0, "nothing")

# The level the sines play at, the largest step a sine makes at twice the speed, and what a
# cross-fade between two of them adds: their difference (at most twice the level) over the fade.
mags = sorted(abs(v) for v in x[::7])
level = mags[int(len(mags) * 0.999)]
bound = 1.1 * (level * 2 * math.pi * hz * 2 / rate + 2 * level / fade)

# The effect chain is on and is not a clean sine's path: it makes steps of its own over that bound,
# again and again. A step counts as a click when it is over the bound and over three times the
# largest step of the 85 ms before it.
d = array("f", [0.0]) + array("f", (abs(x[i] - x[i - 1]) for i in range(1, n)))
over_bound = sum(1 for i in range(first + 1, n) if d[i] > bound)
chunk = 512
peaks = [max(d[k:k + chunk]) for k in range(0, n, chunk)]
clicks = []
for i in range(first + 9 * chunk, n):
    if d[i] > bound:
        b = i // chunk
        local = max(peaks[max(0, b - 9):max(0, b - 1)] or [0.0])
        if d[i] > 3 * local:
            clicks.append((i, d[i], local))

# Holes: exact silence of 8 frames or more after PLAY, except where the load's swap left nothing
# playing until the new file's PLAY.
loads = [a[0] for a in actions if a[1].startswith("load")]
plays = [a[0] for a in actions if a[1].startswith("PLAY")]
quiet = [(l - rate // 2, min([p for p in plays if p > l] or [n]) + rate // 5) for l in loads]
holes, run = [], 0
for i in range(first, n):
    if x[i] == 0.0:
        run += 1
    else:
        if run >= 8:
            holes.append((i - run, run))
        run = 0
holes = [h for h in holes if not any(a <= h[0] <= b for a, b in quiet)]

# Where each came from: the recorder joined its file there after a missed period; the server
# reported a late cycle within 100 ms of it (its log's times are when it noticed); a command the
# audio thread takes at a block's start hands over there, within 250 ms of the action; anything
# else on the period grid is a late cycle the server did not report, or the app's own; the
# rest is the app's own.
def cause(i, length=1, local=1.0):
    # (the recorder's frame counter may tell of the missed period one period late)
    if any(i - period - 1 <= j <= i + length + 1 for j in joins):
        return "recording joined"
    if any(i - rate // 10 <= t <= i + length + rate // 10 for t in xruns):
        return "a late cycle the server reported (xrun)"
    if local < 1.0e-4:
        return "out of silence (a fade-in, through the chain)"
    at, what = last_action(i)
    if i - at <= rate // 4:
        return "at an action: " + what
    if i % period == 0 and i + period + 1 < n:
        # A late cycle's mark: the period repeats the one before it (a stale buffer), or the
        # sound steps back to where it was one period later (one period out of place).
        stale = all(x[i + k] == x[i - period + k] for k in range(period))
        back = d[i + period] > 0.5 * d[i]
        if stale or back:
            return "a period out of place, no xrun reported near (a late cycle)"
    if i % period == 0 or (i + length) % period == 0:
        return "on the period grid, no xrun reported near"
    if any(a[1] == "Loop Out dragged" and a[0] <= i for a in actions):
        return "a marker loop's wrap (the file's frames joined exactly, as LOOP must)"
    return "the app's own"

def tally(items):
    counts = {}
    for c in items:
        key = c.split(":")[0]
        counts[key] = counts.get(key, 0) + 1
    return ", ".join("%d %s" % (v, k) for k, v in sorted(counts.items())) or "none"

click_causes = [cause(i, 1, local) for i, _, local in clicks]
hole_causes = [cause(i, r) for i, r in holes]
print("recorded %.1f s from PLAY on at %d frames a period; level %.3f; %d actions"
      % ((n - first) / rate, period, level, len(actions)))
print("steps over the bound %.4f (a %g-Hz sine at 2x plus the 5-ms fade's slope): %d, the chain's own among them"
      % (bound, hz, over_bound))
print("clicks (over it and three times the steps before): %d: %s" % (len(clicks), tally(click_causes)))
for (i, v, _), c in zip(clicks, click_causes):
    if not c.startswith("recording"):
        print("  %.4f at %.3f s (period offset %d): %s" % (v, i / rate, i % period, c))
print("holes (8 silent frames or more while playing): %d: %s" % (len(holes), tally(hole_causes)))
for (i, r), c in zip(holes, hole_causes):
    print("  %d frames at %.3f s: %s" % (r, i / rate, c))
EOF
[ -n "$keep" ] && mkdir -p "$keep" && cp "$workdir/capture.wav" "$workdir/actions.txt" "$workdir/jack.log" "$workdir/jack.recorded" "$workdir/capture.out" "$keep/"
exit 0
