#!/usr/bin/env bash
# The app started with its data folder (XDG_DATA_HOME, where the user's fonts and the recovery
# folder lie) on a share that stopped answering before the start: how long until the window is
# there, and how soon its event loop answers while the share stays stalled
# (tools/window_answer.py); then the share answers, the window is asked again and closed, and the
# process must end with status 0. Repeated RUNS times, each with the whole stall.
#
# The share is a FUSE mirror of a scratch folder (tools/stall_share.py) whose every call waits
# while a flag file exists; a font lies in its fonts folder, as a user's own would.
#
# STALL_SECONDS 0 runs the same starts with the share answering: the machine's own start time, to
# read the stalled figures against.
# Usage: xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" tools/stalled_data_start_trial.sh APP WM_DELETE [STALL_SECONDS] [RUNS]
# Needs root or FUSE rights, /dev/fuse, python3-fusepy, python3-xlib, xdotool and jackd. Not part
# of ./test.sh: it mounts a file system. Prints one line of figures per run; fails when a window
# does not come while the share is stalled, or a run does not end with status 0.
set -uo pipefail
app="$1"
wm_delete="$2"
stall="${3:-60}"
runs="${4:-3}"
tools="$(cd "$(dirname "$0")" && pwd)"
python=/usr/bin/python3
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }

source "$tools/../tests/smoke/smoke_common.sh"
smoke_workdir stalled-data

share="$workdir/share"
backing="$workdir/backing"
flag="$workdir/stalled"
fuse_pid=""

cleanup() {
    rm -f "$flag"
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

mkdir -p "$backing/fonts" "$share"
font=$(fc-match -f '%{file}' 'DejaVu Sans' 2>/dev/null)
[ -f "$font" ] && cp "$font" "$backing/fonts/"
"$python" "$tools/stall_share.py" "$backing" "$share" "$flag" >"$workdir/fuse.log" 2>&1 &
fuse_pid=$!
for _ in $(seq 50); do mountpoint -q "$share" && break; sleep 0.1; done
mountpoint -q "$share" || { cat "$workdir/fuse.log"; fail "the share did not mount"; }

start_jack_dummy 512
hold_wm_atoms

for run in $(seq "$runs"); do
    [ "$stall" -gt 0 ] && touch "$flag"
    started=$(date +%s.%N)
    XDG_DATA_HOME="$share" "$app" >"$workdir/app.log" 2>&1 &
    app_pid=$!
    # Looked for every tenth of a second, for the whole stall (a minute at least).
    find_app_window "the application" "$((stall > 60 ? stall * 10 : 600))"
    up=$(echo "$(date +%s.%N) - $started" | bc)
    [ "$stall" -eq 0 ] || [ -e "$flag" ] || fail "run $run: the window came only after the share answered"
    during=$("$python" "$tools/window_answer.py" "$window" 5 0.05 "stalled") || fail "the measuring failed"
    left=$(echo "$started + $stall - $(date +%s.%N)" | bc)
    [ "$(echo "$left > 0" | bc)" = 1 ] && sleep "$left"
    rm -f "$flag"
    after=$("$python" "$tools/window_answer.py" "$window" 2 0.05 "answering") || fail "the measuring failed"
    "$wm_delete" "$window"
    status=""
    for _ in $(seq 300); do
        kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid"; status=$?; break; }
        sleep 0.1
    done
    [ -n "$status" ] || fail "run $run: the app did not end after its window was closed"
    [ "$status" = 0 ] || fail "run $run: the app ended with status $status"
    app_pid=""
    echo "run $run: window up ${up} s after the start (share stalled ${stall} s); $during; $after; exit 0"
done
