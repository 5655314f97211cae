#!/usr/bin/env bash
# Every close is obeyed. The real application, against a JACK server on its dummy backend, is
# started again and again and sent one close each time, at a different moment after its window
# shows (at once, or while it settles, or at rest): first a WM_DELETE_WINDOW straight to its
# window, as a task bar's or a script's own close sends it; then, when a window manager is at
# hand (one already running, or openbox started here), closes asked of the manager, as wmctrl
# or a pager ask. Each close must end the application with status 0 within the bound. A close
# that was not obeyed is counted, then a second one is sent to tell a lost close from a hung app.
# Usage: close_smoke.sh APP WM_DELETE
#   CLOSE_SMOKE_RUNS=N      starts closed straight to the window (24)
#   CLOSE_SMOKE_WM_RUNS=N   starts closed through the window manager (8; 0 leaves it out)
#   CLOSE_SMOKE_BOUND=S     seconds a close has to end the application in (5)
set -uo pipefail
app="$1"
wm_delete="$2"
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }

runs="${CLOSE_SMOKE_RUNS:-24}"
wm_runs="${CLOSE_SMOKE_WM_RUNS:-8}"
bound="${CLOSE_SMOKE_BOUND:-5}"

source "$(dirname "$0")/smoke_common.sh"
smoke_workdir close

cleanup() {
    [ -n "${manager_pid:-}" ] && kill "$manager_pid" 2>/dev/null
    smoke_cleanup
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

start_jack_dummy 256
hold_wm_atoms

# ends_within SECONDS: true once the application has exited (its status in $status); tenths of
# a second waited in $waited.
ends_within() {
    waited=0
    while [ "$waited" -lt $(($1 * 10)) ]; do
        alive || break
        sleep 0.1
        waited=$((waited + 1))
    done
    alive && return 1
    wait "$app_pid"
    status=$?
    app_pid=""
    return 0
}

# The moments after the window shows that a close comes at, in turn.
delays=(0 0.3 1 2.5)
sent=0; obeyed=0; slowest=0; lost=()

# close_once HOW RUN: starts the application, closes it HOW (direct or wm) once, and counts.
close_once() {
    local how="$1" run="$2"
    "$app" >"$workdir/app.log" 2>&1 &
    app_pid=$!
    find_app_window "the application"
    sleep "${delays[$((run % ${#delays[@]}))]}"

    if [ "$how" = wm ]; then "$wm_delete" --wm "$window"; else "$wm_delete" "$window"; fi \
        || fail "could not send the close"
    sent=$((sent + 1))

    if ends_within "$bound"; then
        [ "$status" -eq 0 ] || { cat "$workdir/app.log"; fail "the exit status was $status after a close ($how)"; }
        obeyed=$((obeyed + 1))
        [ "$waited" -gt "$slowest" ] && slowest=$waited
        return 0
    fi

    # Lost, or slow: a second close tells which.
    "$wm_delete" "$window"
    if ends_within "$bound"; then
        lost+=("$how close $run, ${delays[$((run % ${#delays[@]}))]} s after the window showed: lost, a second close quit")
    else
        lost+=("$how close $run: not even a second close quit")
        smoke_describe "$app_pid"
        kill -9 "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
        app_pid=""
    fi
}

for run in $(seq "$runs"); do
    close_once direct "$run"
done
echo "straight to the window: $obeyed of $sent closes quit within $bound s"

# A window manager: the one running, or openbox for the length of this run.
if [ "$wm_runs" -gt 0 ]; then
    start_openbox_unless_a_manager_runs || true

    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        direct_sent=$sent; direct_obeyed=$obeyed
        for run in $(seq "$wm_runs"); do
            close_once wm "$run"
            close_once direct "$run"
        done
        echo "with a window manager: $((obeyed - direct_obeyed)) of $((sent - direct_sent)) closes quit within $bound s" \
             "(half through the manager, half straight to the window)"
    else
        echo "no window manager at hand: the closes through one are left out"
    fi
fi

echo "the slowest close took $(awk "BEGIN { print $slowest / 10 }") s"

if [ "${#lost[@]}" -gt 0 ]; then
    printf '  %s\n' "${lost[@]}"
    fail "$((sent - obeyed)) of $sent closes were not obeyed within $bound s"
fi
echo "PASS: $obeyed of $sent closes obeyed"
