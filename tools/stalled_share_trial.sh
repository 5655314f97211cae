#!/usr/bin/env bash
# The app with its Documents and Music folders on a share that stops answering, as a user meets
# it: the quick preset saved and loaded (Ctrl+S, Ctrl+L), a preset saved in its dialog
# (Ctrl+Shift+S) and a recording's export ("Save to Computer...") are each asked for while the
# share is stalled, and the window's answer time is measured throughout (tools/window_answer.py,
# an ask every 50 ms); the share then answers again and the file must be there. Then, with a long
# file of the share loaded (its stream keeps it open), dialogs are started (LOAD WAV, Ctrl+Shift+S)
# and one is ended (SIGNAL CAPTURE closed while its save dialog waits on the share) during a stall:
# a child closes the app's descriptors as it starts, and a killed child its own as it dies, and on
# the share each close waits. Last, a quit while a save is held: the window must go
# at once, and the process with status 0 once the share answers.
#
# The share is a FUSE mirror of a scratch folder (tools/stall_share.py) whose every call waits
# while a flag file exists. The dialog is a stand-in for the desktop's program: a "zenity" on the
# app's PATH that prints the path the trial wants chosen, so the app's own road from the choice on
# is what is measured.
#
# Usage: xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" tools/stalled_share_trial.sh APP WM_DELETE [STALL_SECONDS]
#   STALL_TRIAL_TRACE=1   also traces the window's thread (strace, file calls only) and prints, for
#                         each action, its calls that reached into the share; tracing slows that
#                         thread, so the answer times of such a run are not the app's own
#   STALL_TRIAL_SHOTS=DIR keeps a picture of the screen at each step there
# Needs root or FUSE rights, /dev/fuse, python3-fusepy, python3-xlib, xdotool and jackd. Not part of
# ./test.sh: it mounts a file system. Prints one line of figures per action; fails when a file
# is missing after the share answered, or when the quit does not end with status 0.
set -uo pipefail
app="$1"
wm_delete="$2"
stall="${3:-3}"
tools="$(cd "$(dirname "$0")" && pwd)"
python=/usr/bin/python3
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }

source "$tools/../tests/smoke/smoke_common.sh"
smoke_workdir stall

share="$workdir/share"
backing="$workdir/backing"
flag="$workdir/stalled"
fuse_pid=""

cleanup() {
    rm -f "$flag"   # every held call goes on, so that nothing stays held by the mount
    [ -n "${tracer_pid:-}" ] && kill "$tracer_pid" 2>/dev/null
    smoke_stop_processes
    if [ -n "$fuse_pid" ]; then
        fusermount -u "$share" 2>/dev/null || fusermount -uz "$share" 2>/dev/null
        kill "$fuse_pid" 2>/dev/null
        wait "$fuse_pid" 2>/dev/null
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$workdir/app.log" ] && tail -20 "$workdir/app.log"; exit 1; }

mkdir -p "$backing/Documents" "$backing/Music" "$share" "$workdir/dialogs" "$HOME/.config"
"$python" "$tools/stall_share.py" "$backing" "$share" "$flag" >"$workdir/fuse.log" 2>&1 &
fuse_pid=$!
for _ in $(seq 50); do mountpoint -q "$share" && break; sleep 0.1; done
mountpoint -q "$share" || { cat "$workdir/fuse.log"; fail "the share did not mount"; }

cat >"$HOME/.config/user-dirs.dirs" <<EOF
XDG_DOCUMENTS_DIR="$share/Documents"
XDG_MUSIC_DIR="$share/Music"
EOF

# The stand-in dialog answers with whatever path the trial wrote last; told HOLD, it waits for the
# trial's word, then looks into the share (where a stalled share holds it) and stays open.
cat >"$workdir/dialogs/zenity" <<EOF
#!/bin/sh
date +%s.%N >>"$workdir/dialog-starts"
if [ "\$(cat "$workdir/choice")" = HOLD ]; then
    while [ ! -e "$workdir/go" ]; do sleep 0.05; done
    ls "$share/Music" >/dev/null
    exec sleep 120
fi
cat "$workdir/choice"
EOF
chmod +x "$workdir/dialogs/zenity"

start_app_with_stand_in_dialogs

shot() { [ -z "${STALL_TRIAL_SHOTS:-}" ] || { mkdir -p "$STALL_TRIAL_SHOTS"; import -window root "$STALL_TRIAL_SHOTS/$1.png"; }; }
if [ -n "${STALL_TRIAL_TRACE:-}" ]; then
    # The window's thread is the process's first: its id is the process's.
    strace -q -p "$app_pid" -e trace=%file,getdents64 -o "$workdir/window-thread.trace" 2>/dev/null &
    tracer_pid=$!
    sleep 1
fi
traced_into_share() {
    [ -n "${tracer_pid:-}" ] || return 0
    local count all
    count=$(grep -c -F "$share" "$workdir/window-thread.trace" 2>/dev/null)
    all=$(grep -c . "$workdir/window-thread.trace" 2>/dev/null)
    echo "$1: the window's thread made ${count:-0} file call(s) into the share, of ${all:-0} file calls"
    grep -F "$share" "$workdir/window-thread.trace" 2>/dev/null | head -5
    : >"$workdir/window-thread.trace"
}
measure() { "$python" "$tools/window_answer.py" "$window" "$1" 0.05 "$2"; }
key() { xdotool windowfocus --sync "$window" 2>/dev/null; xdotool key --window "$window" "$@"; }

# stalled_do LABEL EXPECTED_FILE COMMAND...: stalls the share, runs the command, lets the share
# answer again after the stall, and measures the window from the command until a second after
# that; then waits for the file (none for "-"). stalled_action presses keys as its command.
stalled_do() {
    local label="$1" expected="$2"
    shift 2
    [ "$expected" = "-" ] || rm -f "$expected"
    touch "$flag"
    : >"$workdir/dialog-starts"
    local asked
    asked=$(date +%s.%N)
    "$@"
    (sleep "$stall"; rm -f "$flag") &
    local releaser=$!
    measure "$(echo "$stall + 1" | bc)" "$label (share stalled ${stall} s, then answering)" || fail "the measuring failed"
    wait "$releaser"
    # A dialog's program: how long after the key it ran (the share was stalled all along).
    if [ -s "$workdir/dialog-starts" ]; then
        echo "$label: the dialog's program ran $(echo "$(head -1 "$workdir/dialog-starts") - $asked" | bc) s after the key"
    fi
    if [ "$expected" != "-" ]; then
        for _ in $(seq 100); do [ -s "$expected" ] && break; sleep 0.1; done
        [ -s "$expected" ] || fail "$label: $expected was not written once the share answered"
    fi
    traced_into_share "$label"
    kill -0 "$app_pid" 2>/dev/null || fail "the application exited"
}
stalled_action() { local label="$1" expected="$2"; shift 2; stalled_do "$label" "$expected" key "$@"; }

measure 2 "idle, share answering" || fail "the measuring failed"
traced_into_share "the start"

stalled_action "Ctrl+S quick preset" "$backing/Documents/TavroFx_QuickPreset.tavro" ctrl+s
stalled_action "Ctrl+L quick preset load" - ctrl+l

echo "$share/Documents/mine.tavro" >"$workdir/choice"
stalled_action "Ctrl+Shift+S preset save" "$backing/Documents/mine.tavro" ctrl+shift+s

# App Audio records what plays: a tone, loaded (from a folder off the share) and playing.
"$python" - "$workdir/tone.wav" <<'PY' || fail "could not write the tone"
import math, struct, sys, wave
out = wave.open(sys.argv[1], "wb")
out.setnchannels(2); out.setsampwidth(2); out.setframerate(48000)
out.writeframes(b"".join(struct.pack("<hh", v, v) for v in
                         (int(8000 * math.sin(2 * math.pi * 440 * i / 48000)) for i in range(48000 * 20))))
out.close()
PY
echo "$workdir/tone.wav" >"$workdir/choice"
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
click 65 42; sleep 2; click 163 43; sleep 1   # LOAD WAV, PLAY

# A take of a few seconds: CAPTURE, then START RECORDING and STOP, each after its countdown.
xdotool mousemove --window "$window" 501 43 click 1
sleep 1.5
shot capture-open
click 414 326; sleep 7; shot recording; click 414 326; sleep 7; shot take
xdotool key Return; sleep 0.5   # OK in the "Recording Complete" box, which holds the keys: it is placed
                                # on the screen, not on the window
echo "$share/Music/take.wav" >"$workdir/choice"
# EXPORT WAV opens its menu; the menu's second line is "Save to Computer...".
click 567 326; sleep 0.8
shot export-menu
stalled_action "recording export" "$backing/Music/take.wav" Down Down Return
xdotool key Return   # the "Export Complete" box, which holds the keys

# A file of the share that stays open: longer than the memory copy (14,400,000 frames), so its
# stream keeps its descriptor. 31 minutes of 8 kHz mono, loaded while the share answers.
"$python" - "$backing/Music/long.wav" <<'PY' || fail "could not write the long file"
import math, struct, sys, wave
out = wave.open(sys.argv[1], "wb")
out.setnchannels(1); out.setsampwidth(2); out.setframerate(8000)
second = b"".join(struct.pack("<h", int(6000 * math.sin(2 * math.pi * 100 * i / 8000))) for i in range(8000))
for _ in range(1875):
    out.writeframes(second)
out.close()
PY
echo "$share/Music/long.wav" >"$workdir/choice"
key ctrl+o
for _ in $(seq 600); do
    ls -l "/proc/$app_pid/fd" 2>/dev/null | grep -q "$share/Music/long.wav" && break
    sleep 0.1
done
sleep 20   # its copy read through the mirror
ls -l "/proc/$app_pid/fd" 2>/dev/null | grep -q "$share/Music/long.wav" || fail "the long file of the share is not open"
shot long-file
stalled_do "nothing asked, a file of the share open" - true   # the window's own figures meanwhile
: >"$workdir/choice"   # the dialog answers nothing: a cancel
stalled_action "LOAD WAV dialog started, a file of the share open" - ctrl+o
echo "$workdir/off-share.tavro" >"$workdir/choice"
stalled_action "Ctrl+Shift+S dialog started, a file of the share open" "$workdir/off-share.tavro" ctrl+shift+s

# SIGNAL CAPTURE's save dialog, started while the share answers, then held by it; the panel is
# closed (Escape), which ends the dialog.
echo HOLD >"$workdir/choice"
rm -f "$workdir/go"
click 567 326; sleep 0.8
key Down Down Return
sleep 1.5
dialog_pid=$(pgrep -f "^/bin/sh $workdir/dialogs/zenity" | head -1)
[ -n "$dialog_pid" ] || fail "the held dialog did not start"
hold_dialog_and_close() { touch "$workdir/go"; sleep 0.5; key Escape; }
stalled_do "SIGNAL CAPTURE closed, its dialog held by the share" - hold_dialog_and_close
for _ in $(seq 100); do kill -0 "$dialog_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$dialog_pid" 2>/dev/null && fail "the closed panel's dialog still runs after the share answered"
shot panel-closed

# A quit while a save is held: the window must go within a second.
touch "$flag"
key ctrl+s
sleep 0.3
asked=$(date +%s.%N)
"$wm_delete" "$window"
gone=""
for _ in $(seq 100); do
    xdotool search --pid "$app_pid" --name '^TavroFx$' >/dev/null 2>&1 || { gone=$(date +%s.%N); break; }
    sleep 0.05
done
[ -n "$gone" ] || fail "the window stayed after the close while the share was stalled"
sleep 1
still=$(kill -0 "$app_pid" 2>/dev/null && echo "still running" || echo "ended")
rm -f "$flag"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the application did not end once the share answered"
wait "$app_pid"
status=$?
app_pid=""
awk -v a="$asked" -v g="$gone" -v s="$still" -v st="$status" \
    'BEGIN { printf "quit during a stalled save: window gone in %.0f ms; process after 1 s of stall: %s; exit status %d once the share answered\n", (g - a) * 1000, s, st }'
[ "$status" -eq 0 ] || fail "exit status $status"
leftovers=$(find "$backing" -name '.*tavrofx-part-*' | wc -l)
echo "hidden partial files left in the share: $leftovers"
