#!/usr/bin/env bash
# Starts the real application against a JACK server on its dummy backend, waits for its
# window, checks its title and size and that it opened the audio device, then closes it
# through the window manager protocol and expects a clean exit; then the same with SIGTERM,
# and a start without a display, which has to say why it cannot start.
set -uo pipefail
app="$1"
wm_delete="$2"
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }

source "$(dirname "$0")/smoke_common.sh"
smoke_workdir smoke

cleanup() {
    [ -n "${maps_pid:-}" ] && kill "$maps_pid" 2>/dev/null
    smoke_cleanup
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

start_jack_dummy 256
hold_wm_atoms

# Starts the application and waits until its window has its final size and its JACK ports exist.
# Every top-level window mapped meanwhile is recorded with its size at that moment: the only one
# may be the application's window, already at 1200 x 800 (no stray window first).
start_app() {
    "$wm_delete" --watch-maps >"$workdir/maps.log" 2>&1 &
    maps_pid=$!
    wait_for_line '^WATCHING$' "$workdir/maps.log" || fail "the watch on the windows mapped did not start"
    "$app" >"$workdir/app.log" 2>&1 &
    app_pid=$!

    window=""
    size=""
    for _ in $(seq 600); do
        kill -0 "$app_pid" 2>/dev/null || { cat "$workdir/app.log"; fail "the application exited during start"; }
        for candidate in $(xdotool search --name '^TavroFx$' 2>/dev/null); do
            size=$(xwininfo -id "$candidate" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
            if [ "$size" = "1200x800" ]; then window="$candidate"; break 2; fi
        done
        sleep 0.1
    done
    [ -n "$window" ] || fail "no 1200x800 window titled TavroFx appeared (last size seen: ${size:-none})"
    echo "window $window is 1200x800"

    # Whatever was mapped before the window is listed before it: the watch, which a busy machine
    # runs late, ends once it has seen the window mapped, and a moment after.
    wait_for_line "^$(printf 'MAP 0x%x ' "$window")" "$workdir/maps.log" \
        || { cat "$workdir/maps.log"; fail "the window's map was never seen"; }
    sleep 0.3
    kill "$maps_pid" 2>/dev/null
    wait "$maps_pid" 2>/dev/null
    maps_pid=""
    expected=$(printf 'MAP 0x%x 1200x800' "$window")
    [ "$(awk '$1 == "MAP" { print $1, $2, $3 }' "$workdir/maps.log")" = "$expected" ] \
        || { cat "$workdir/maps.log"; fail "windows mapped during start other than \"$expected\""; }
    echo "one window mapped during start, at its size"

    wait_for_jack_ports || fail "the application did not open the JACK device"
    echo "audio device open ($(app_port_count) JACK ports)"
}

# Waits up to 10 s for the application to end and expects status 0 with its JACK client gone.
expect_clean_exit() {
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$app_pid" 2>/dev/null; then
        fail "the application did not exit within 10 s of $1"
    fi
    wait "$app_pid"
    status=$?
    app_pid=""
    [ "$status" -eq 0 ] || { cat "$workdir/app.log"; fail "exit status $status after $1"; }
    # A poll that got no answer is asked again: read as no ports, it would pass unseen.
    local listed="" end=$((SECONDS + 20))
    until listed=$(jack_ports); do
        [ "$SECONDS" -lt "$end" ] || fail "the JACK server listed no ports after $1"
        sleep "$jack_poll_seconds"
    done
    [ "$(grep -c '^TavroFx:' <<<"$listed" || true)" -eq 0 ] || fail "JACK ports left behind after $1"
    echo "clean exit after $1"
}

start_app
"$wm_delete" "$window" || fail "could not send WM_DELETE_WINDOW"
expect_clean_exit "closing the window"

# A logout or `kill` sends SIGTERM: the same orderly road as closing the window.
start_app
kill -TERM "$app_pid"
expect_clean_exit "SIGTERM"

# Without a display there is nothing to start: one line on stderr says so, and the status is not 0.
DISPLAY= timeout 20 "$app" >"$workdir/nodisplay.out" 2>"$workdir/nodisplay.err"
status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "without a display the exit status was $status"
grep -qi "display" "$workdir/nodisplay.err" || { cat "$workdir/nodisplay.err"; fail "no word about the display on stderr"; }
echo "without a display: status $status, \"$(head -1 "$workdir/nodisplay.err")\""
