#!/usr/bin/env bash
# Every close is obeyed. The real application, against a JACK server on its dummy backend, is
# started again and again and sent one close each time, at a different moment after its window
# shows (at once, or while it settles, or at rest): first a WM_DELETE_WINDOW straight to its
# window, as a task bar's or a script's own close sends it; then, when a window manager is at
# hand (one already running, or openbox started here), closes asked of the manager, as wmctrl
# or a pager ask. Last, each on an X server of its own that no client has used before, so that
# not even the window manager's protocol atoms exist when the application starts: a close straight
# to the window, and a close through openbox started only once the window shows (as a session's
# window manager that comes up after the programs it starts). Each close must end the application
# with status 0 within the bound, and nothing may say the display was lost. A close that was not
# obeyed is counted, then a second one is sent to tell a lost close from a hung app.
# Usage: close_smoke.sh APP WM_DELETE
#   CLOSE_SMOKE_RUNS=N        starts closed straight to the window (24)
#   CLOSE_SMOKE_WM_RUNS=N     starts closed through the window manager (8; 0 leaves it out)
#   CLOSE_SMOKE_FRESH_RUNS=N  starts on a server of their own, each way (2; 0 leaves them out)
#   CLOSE_SMOKE_BOUND=S       seconds a close has to end the application in (5)
#   CLOSE_SMOKE_DELAYS="S .." the moments after the window shows that closes come at, in turn
#                             (0 0.3 1 2.5)
#   CLOSE_SMOKE_SERVER=none   no sound server at all (a JACK server on its dummy backend by default)
set -uo pipefail
app="$1"
wm_delete="$2"
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }

runs="${CLOSE_SMOKE_RUNS:-24}"
wm_runs="${CLOSE_SMOKE_WM_RUNS:-8}"
fresh_runs="${CLOSE_SMOKE_FRESH_RUNS:-2}"
bound="${CLOSE_SMOKE_BOUND:-5}"
read -r -a delays <<<"${CLOSE_SMOKE_DELAYS:-0 0.3 1 2.5}"

source "$(dirname "$0")/smoke_common.sh"
smoke_workdir close

cleanup() {
    [ -n "${manager_pid:-}" ] && kill "$manager_pid" 2>/dev/null
    [ -n "${fresh_manager_pid:-}" ] && kill "$fresh_manager_pid" 2>/dev/null
    [ -n "${fresh_xvfb_pid:-}" ] && kill "$fresh_xvfb_pid" 2>/dev/null
    smoke_cleanup
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

[ "${CLOSE_SMOKE_SERVER:-jack}" = none ] || start_jack_dummy 256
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

sent=0; obeyed=0; lost=(); taken=()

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
        ! grep -q "display was lost" "$workdir/app.log" \
            || { cat "$workdir/app.log"; fail "a close ($how) said the display was lost"; }
        obeyed=$((obeyed + 1))
        taken+=("$waited")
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

# close_on_fresh_server HOW RUN: the application alone on an X server no client has used yet (its
# window manager's atoms not made), closed once HOW: straight to the window, or through openbox
# started once the window shows. The run's own display for the while.
close_on_fresh_server() {
    local how="$1" run="$2" outer="$DISPLAY"
    rm -f "$workdir/fresh.display"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$workdir/fresh.display" 2>"$workdir/fresh.log" &
    fresh_xvfb_pid=$!
    for _ in $(seq 300); do [ -s "$workdir/fresh.display" ] && break; sleep 0.1; done
    [ -s "$workdir/fresh.display" ] || { cat "$workdir/fresh.log"; fail "a server of its own did not start"; }
    export DISPLAY=":$(head -1 "$workdir/fresh.display")"

    if [ "$how" = wm ]; then
        # The close goes through openbox once it manages the window (its frame, its state).
        "$app" >"$workdir/app.log" 2>&1 &
        app_pid=$!
        find_app_window "the application on a server of its own"
        openbox >"$workdir/openbox.log" 2>&1 &
        fresh_manager_pid=$!
        for _ in $(seq 300); do
            xprop -id "$window" WM_STATE 2>/dev/null | grep -q 'window state' && break
            sleep 0.1
        done
        sleep 1
        "$wm_delete" --wm "$window" || fail "could not send the close"
        sent=$((sent + 1))
        if ends_within "$bound"; then
            [ "$status" -eq 0 ] || { cat "$workdir/app.log"; fail "the exit status was $status after a close through a window manager that started after the app"; }
            ! grep -q "display was lost" "$workdir/app.log" \
                || { cat "$workdir/app.log"; fail "a close through a window manager that started after the app said the display was lost"; }
            obeyed=$((obeyed + 1))
        else
            lost+=("close through a window manager that started after the app, run $run: not obeyed")
            kill -9 "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=""
        fi
        kill "$fresh_manager_pid" 2>/dev/null; wait "$fresh_manager_pid" 2>/dev/null; fresh_manager_pid=""
    else
        close_once direct "$run"
    fi

    kill "$fresh_xvfb_pid" 2>/dev/null; wait "$fresh_xvfb_pid" 2>/dev/null; fresh_xvfb_pid=""
    export DISPLAY="$outer"
}

if [ "$fresh_runs" -gt 0 ] && command -v Xvfb >/dev/null; then
    fresh_sent=$sent; fresh_obeyed=$obeyed
    for run in $(seq "$fresh_runs"); do
        close_on_fresh_server direct "$run"
        command -v openbox >/dev/null && close_on_fresh_server wm "$run"
    done
    echo "on servers of their own, no window manager's atoms made before the app: $((obeyed - fresh_obeyed)) of" \
         "$((sent - fresh_sent)) closes quit within $bound s"
fi

# The closes' times, in tenths of a second as waited: the slowest, the median and the time nine
# in ten kept within.
printf '%s\n' "${taken[@]}" | sort -n | awk 'NF { t[++n] = $1 / 10 } END {
    if (n == 0) exit
    k = int(n * 0.9 + 0.5); if (k < 1) k = 1
    printf "the slowest close took %.1f s; median %.1f s, 9 in 10 within %.1f s\n", t[n], t[int((n + 1) / 2)], t[k] }'

if [ "${#lost[@]}" -gt 0 ]; then
    printf '  %s\n' "${lost[@]}"
    fail "$((sent - obeyed)) of $sent closes were not obeyed within $bound s"
fi
echo "PASS: $obeyed of $sent closes obeyed"
