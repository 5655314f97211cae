#!/usr/bin/env bash
# The display goes away under unsaved work, on the real application against a JACK server on its
# dummy backend and an X server of its own: knob moves recorded and a take of more than 10 s still
# recording, then the X server is killed. The application ends with status 1 and says on stderr
# where it kept both; the take's file holds as many frames as it says the take had, the
# automation's file reads as automation. The next start says what was kept (once), the one after
# says nothing.
# Usage: lost_display_smoke.sh APP WM_DELETE
set -uo pipefail
app="$1"
wm_delete="$2"

source "$(dirname "$0")/smoke_common.sh"
smoke_workdir lostdisplay
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; smoke_cleanup; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# start_display: an X server of this run's own, DISPLAY set to it.
start_display() {
    rm -f "$workdir/display"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$workdir/display" 2>"$workdir/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 300); do
        [ -s "$workdir/display" ] && break
        sleep 0.1
    done
    [ -s "$workdir/display" ] || { cat "$workdir/xvfb.log"; fail "Xvfb did not start"; }
    export DISPLAY=":$(head -1 "$workdir/display")"
    # The holder of the last display's atoms does not notice its display going (it waits on no
    # event), and would outlive the run with ctest's output open.
    [ -n "${atoms_pid:-}" ] && kill "$atoms_pid" 2>/dev/null
    hold_wm_atoms
}

recovered="$workdir/.local/share/TavroFx/recovered"

# 30 s of a tone, for the take to hold something.
python3 - "$workdir/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<hh", int(8000 * math.sin(i * 0.05)), int(6000 * math.sin(i * 0.031)))
                           for i in range(48000 * 30)))
PY

start_jack_dummy 256
start_display
start_app_no_dialogs

click 65 42; choose_file "Select a WAV file" "$workdir/tone.wav"   # LOAD WAV
click 163 43                                                        # PLAY

# Knob moves: REC's Start Recording, ToneMax turned by a drag, Stop Recording.
rec_menu; menu_item 1
turn_tone_max
rec_menu; menu_item 1

# A take: CAPTURE, START RECORDING, its count from 5, then more than 10 s recorded. A loaded
# machine's dummy server runs fewer cycles than the clock says (9.6 s of take in 12 s at load 40),
# so the take is given twice the time it needs.
click 502 42; sleep 1
click 414 326; sleep 26
alive || { cat "$workdir/app.log"; fail "the application ended before the display went"; }

# The display goes.
kill -9 "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""
for _ in $(seq 300); do alive || break; sleep 0.1; done
alive && fail "the application still runs 30 s after its display went"
wait "$app_pid"; status=$?; app_pid=""
cat "$workdir/app.log"
[ "$status" -eq 1 ] || fail "the exit status was $status, not 1"

take_line=$(grep -m1 'the unsaved recording (' "$workdir/app.log") || fail "stderr names no recording"
knobs_line=$(grep -m1 'the unsaved knob automation (' "$workdir/app.log") || fail "stderr names no automation"
take_file=${take_line##* was kept in }
knobs_file=${knobs_line##* was kept in }
[ "$take_file" != "$take_line" ] || fail "the recording was not kept: $take_line"
[ "$knobs_file" != "$knobs_line" ] || fail "the automation was not kept: $knobs_line"
case "$take_file" in "$recovered"/Take_*.wav) ;; *) fail "the recording is not in $recovered: $take_file" ;; esac
case "$knobs_file" in "$recovered"/Automation_*.json) ;; *) fail "the automation is not in $recovered: $knobs_file" ;; esac
frames=$(sed -n 's/.*the unsaved recording (\([0-9]*\) frames.*/\1/p' <<<"$take_line")
events=$(sed -n 's/.*the unsaved knob automation (\([0-9]*\) events.*/\1/p' <<<"$knobs_line")

python3 - "$take_file" "$frames" "$knobs_file" "$events" <<'PY' || fail "the recovered files are not the work"
import json, os, struct, sys
take, frames, knobs, events = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
with open(take, "rb") as f:
    data = f.read()
assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
tag, channels, rate = struct.unpack_from("<HHI", data, 20)
assert (tag, channels, rate) == (3, 2, 48000), (tag, channels, rate)
assert data[50:54] == b"data"
data_frames = struct.unpack_from("<I", data, 54)[0] // 8
body_frames = (len(data) - 58) // 8
print(f"recovered take: {data_frames} frames in its header, {body_frames} in the file, {frames} said, "
      f"{frames / 48000:.2f} s")
assert data_frames == body_frames == frames, "the frames found are not the take's"
assert frames >= 10 * 48000, "a take of less than 10 s"
left = struct.unpack_from("<%df" % 2000, data, 58 + 8 * (frames // 2))
assert max(abs(v) for v in left) > 0.01, "the take is silent where the tone played"
with open(knobs) as f:
    moves = json.load(f)
print(f"recovered automation: {len(moves)} events, {events} said")
assert len(moves) == events > 0 and all(set(m) == {"pos", "knob", "value"} for m in moves)
PY
[ -z "$(ls -A "$recovered" | grep '\.part$')" ] || fail "a partial file was left"
echo "the display killed: status 1, the take and the knob moves kept and named"

# The next start says what was kept, once.
start_display
start_app_no_dialogs
for _ in $(seq 100); do grep -q 'kept when the display was lost' "$workdir/app.log" && break; sleep 0.1; done
grep -q 'kept when the display was lost' "$workdir/app.log" || { cat "$workdir/app.log"; fail "the next start said nothing"; }
grep -qF "$take_file" "$workdir/app.log" && grep -qF "$knobs_file" "$workdir/app.log" \
    || { cat "$workdir/app.log"; fail "the next start did not name both files"; }
[ -e "$recovered/.unannounced" ] && fail "the notice is still there after it was said"
quit_app_on_sigterm "the application"
echo "the next start said what was kept"

start_app_no_dialogs
sleep 2
grep -q 'kept when the display was lost' "$workdir/app.log" && fail "the start after said it again"
[ -f "$take_file" ] && [ -f "$knobs_file" ] || fail "the recovered files went"
quit_app_on_sigterm "the application"
echo "the start after said nothing; the files stay"
echo "PASS"
