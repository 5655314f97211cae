#!/usr/bin/env bash
# The keys after each window and box of the app closes, as a user meets it under a window manager
# (openbox, started here when none runs): each is opened, then closed the way a user does (the
# window manager's close, asked with wmctrl as a title bar's button asks it; Escape in the
# desktop's file dialog; Return or Escape on a box), and then Ctrl+O (LOAD WAV) is pressed with
# no window named, so it goes wherever the window system's focus is. It acted when the file
# dialog's program started. The windows: the pan pad, SmartEQ's parametric view, the desktop's
# file dialog (zenity, when installed), the audio settings. The boxes, in SIGNAL CAPTURE:
# "Recording Complete", "Keep This Recording?" and "Export Complete".
#
# The dialog program is a stand-in on the app's PATH that notes each start and answers with a
# path the trial chose (or runs the real zenity for the file dialog's own turn).
#
# Usage: xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" tools/focus_trial.sh APP WM_DELETE [RUNS]
# Needs openbox (or a running window manager), wmctrl, xdotool and jackd. The places clicked are
# those of the window at 1200 x 800, which it opens at on that screen. Not part of ./test.sh: it
# takes minutes, and a Ctrl+O that did nothing is reported, not failed, as a count of each kind.
set -uo pipefail
app="$1"
wm_delete="$2"
runs="${3:-5}"
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }

source "$(cd "$(dirname "$0")" && pwd)/../tests/smoke/smoke_common.sh"
smoke_workdir focus

cleanup() {
    [ -n "${manager_pid:-}" ] && kill "$manager_pid" 2>/dev/null
    smoke_cleanup
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$workdir/app.log" ] && tail -20 "$workdir/app.log"; exit 1; }

start_openbox_unless_a_manager_runs || fail "no window manager runs and openbox is not installed"

mkdir -p "$workdir/dialogs" "$workdir/Music"
: >"$workdir/choice"
cat >"$workdir/dialogs/zenity" <<EOF
#!/bin/sh
echo start >>"$workdir/dialog-starts"
[ -s "$workdir/real" ] && exec /usr/bin/zenity "\$@"
cat "$workdir/choice"
EOF
chmod +x "$workdir/dialogs/zenity"

start_app_with_stand_in_dialogs

main_hex=$(printf '0x%08x' "$window")
click() { xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"; }
# The app's windows the window manager holds, the main one left out.
others() { wmctrl -l | awk -v m="$main_hex" '$1 != m { print $1 }'; }
wait_for_other() {
    other=""
    for _ in $(seq 300); do other=$(others | head -1); [ -n "$other" ] && return 0; sleep 0.1; done
    return 1
}
wait_for_none() { for _ in $(seq 300); do [ -z "$(others)" ] && return 0; sleep 0.1; done; return 1; }

declare -A acted tried
# counted WHAT: presses Ctrl+O wherever the focus is, and counts whether the dialog started.
counted() {
    : >"$workdir/dialog-starts"; : >"$workdir/real"; : >"$workdir/choice"
    xdotool key ctrl+o
    local started=""
    for _ in $(seq 200); do [ -s "$workdir/dialog-starts" ] && { started=1; break; }; sleep 0.1; done
    tried[$1]=$((${tried[$1]:-0} + 1))
    if [ -n "$started" ]; then
        acted[$1]=$((${acted[$1]:-0} + 1))
    else
        echo "run $run, $1: Ctrl+O did nothing (active window $(xprop -root _NET_ACTIVE_WINDOW | awk '{ print $NF }'), main $main_hex)"
    fi
    sleep 0.5
}
# window_closed WHAT: once another window of the app showed, closes it through the window manager.
window_closed() {
    wait_for_other || { echo "run $run, $1: the window did not open"; return; }
    sleep 0.5
    wmctrl -i -c "$other"
    wait_for_none || fail "$1: the window stayed after its close"
    counted "$1, closed from its title bar"
}

click 985 322; sleep 1.5   # SMART EQ, whose panel stays open
for run in $(seq "$runs"); do
    click 603 92 3; sleep 1; click 501 103   # the pan knob's menu, "XY Pad Control..."
    window_closed "the pan pad"
    click 50 373                             # SmartEQ's VIEW
    window_closed "SmartEQ's parametric view"
    if [ -x /usr/bin/zenity ]; then
        for how in close escape; do
            : >"$workdir/dialog-starts"; echo 1 >"$workdir/real"
            xdotool key ctrl+o
            wait_for_other || { echo "run $run: the file dialog did not open"; continue; }
            sleep 1.5
            if [ "$how" = close ]; then wmctrl -i -c "$other"; else xdotool key Escape; fi
            wait_for_none || fail "the file dialog stayed after its close"
            counted "the file dialog, $how"
        done
    fi
    click 501 42; sleep 1.5; xdotool key 2; sleep 0.5   # CAPTURE, then its external input
    click 535 356                                       # SETTINGS...
    window_closed "the audio settings"
    xdotool key 1; sleep 0.3; xdotool key Escape; sleep 1   # App Audio again; the panel closed
done

# A tone playing, for App Audio to record.
python3 - "$workdir/tone.wav" <<'PY' || fail "could not write the tone"
import math, struct, sys, wave
out = wave.open(sys.argv[1], "wb")
out.setnchannels(2); out.setsampwidth(2); out.setframerate(48000)
out.writeframes(b"".join(struct.pack("<hh", v, v) for v in
                         (int(8000 * math.sin(2 * math.pi * 440 * i / 48000)) for i in range(48000 * 20))))
out.close()
PY
click 985 322; sleep 1   # SmartEQ closed: the waveform shows again
echo "$workdir/tone.wav" >"$workdir/choice"
click 65 42; sleep 2; click 163 43; sleep 1   # LOAD WAV, PLAY
click 501 42; sleep 1.5                      # CAPTURE
for run in $(seq "$runs"); do
    click 414 326; sleep 10; click 414 326; sleep 10   # START RECORDING, STOP, each after its countdown
    xdotool key Return; sleep 1
    counted "\"Recording Complete\", answered with Return"
    xdotool key space; sleep 1.5; xdotool key Escape; sleep 1
    counted "\"Keep This Recording?\", answered with Escape"
    rm -f "$workdir/Music/take.wav"
    echo "$workdir/Music/take.wav" >"$workdir/choice"
    click 567 326; sleep 1.5; xdotool key Down Down Return   # EXPORT WAV's menu, "Save to Computer..."
    for _ in $(seq 300); do [ -s "$workdir/Music/take.wav" ] && break; sleep 0.1; done
    [ -s "$workdir/Music/take.wav" ] || { echo "run $run: the take was not exported"; continue; }
    sleep 1; xdotool key Return; sleep 1
    counted "\"Export Complete\", answered with Return"
done

for what in "${!tried[@]}"; do echo "$what: Ctrl+O acted ${acted[$what]:-0} of ${tried[$what]}"; done | sort
