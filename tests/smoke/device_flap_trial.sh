#!/usr/bin/env bash
# A trial by hand (not run by ctest): the real application under Xvfb with JACK chosen, its JACK
# dummy server stopped and started every 0.3-2 s, the audio settings open (or not), then a server
# slow to exit; the window is probed all the while by a message only its own thread answers.
# Prints the probe's figures, whether the app crashed, and whether it plays through JACK after.
# Usage (under xvfb-run): device_flap_trial.sh APP WM_DELETE PROBE SECONDS SETTINGS(0|1) [SLOW_EXIT_S]
set -uo pipefail
app="$1"; wm_delete="$2"; probe="$3"; seconds="$4"; settings="$5"; slow="${6:-4}"
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }

source "$(dirname "$0")/smoke_common.sh"
smoke_workdir flap
trap smoke_cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$HOME/.config/TavroFx"
echo '<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""/>' \
    >"$HOME/.config/TavroFx/audio-device.xml"

start_jack_dummy 256
hold_wm_atoms
"$app" >"$workdir/app.log" 2>&1 &
app_pid=$!
find_app_window "the application"
end=$((SECONDS + 10))
while [ "$SECONDS" -lt "$end" ]; do [ "$(app_port_count)" -gt 0 ] && break; sleep 0.1; done
[ "$(app_port_count)" -gt 0 ] || fail "not on JACK at the start"

if [ "$settings" = 1 ]; then
    # The red line shows while the server is away: a click on it opens the settings.
    kill "$jack_pid"; wait "$jack_pid" 2>/dev/null; jack_pid=""
    sleep 2
    xdotool mousemove --window "$window" 600 163 click 1   # the line, over the waveform's top
    sleep 1
    xdotool search --name '^Audio Device Settings' >/dev/null 2>&1 || fail "the settings did not open"
    dialog=$(xdotool search --name '^Audio Device Settings' | head -1)
    echo "settings open"
    start_jack_dummy 256
fi

"$probe" "$window${dialog:+,$dialog}" "$((seconds + slow + 6))" 200 >"$workdir/probe.log" &
probe_pid=$!

flaps=0
end=$((SECONDS + seconds))
while [ "${FLAP:-1}" = 1 ] && [ $SECONDS -lt $end ]; do
    sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.2f", 0.3 + 1.7 * r / 32767 }')"
    kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null
    flaps=$((flaps + 1))
    kill -0 "$app_pid" 2>/dev/null || break
    sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.2f", 0.3 + 1.7 * r / 32767 }')"
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >>"$workdir/jack.log" 2>&1 &
    jack_pid=$!
    echo "$jack_pid" >"$jack_lock"
done

# A server slow to exit: stopped (SIGSTOP) for a while on its way out, then let go.
if [ "$slow" != 0 ] && kill -0 "$jack_pid" 2>/dev/null; then
    sleep 1
    kill -STOP "$jack_pid"; sleep "$slow"; kill -CONT "$jack_pid"
    kill "$jack_pid"; wait "$jack_pid" 2>/dev/null
fi
start_jack_dummy 256
wait "$probe_pid"

alive=1; kill -0 "$app_pid" 2>/dev/null || alive=0
# Back on JACK, its outputs connected to the server's playback ports.
back=no
end=$((SECONDS + 10))
while [ "$SECONDS" -lt "$end" ]; do
    jack_ports -c | grep -A1 '^TavroFx:out_1' | grep -q 'system:playback' && { back=yes; break; }
    sleep 0.1
done
echo "flaps=$flaps settings=$settings alive=$alive on_jack_after=$back $(cat "$workdir/probe.log")"
[ "$alive" = 1 ] || { tail -20 "$workdir/app.log"; exit 1; }

# Quit while the server is away: how long the window takes to go.
kill "$jack_pid"; wait "$jack_pid" 2>/dev/null; jack_pid=""
sleep 1.5
began=$(date +%s%N)
"$wm_delete" "$window"
for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
echo "quit_ms=$(( ($(date +%s%N) - began) / 1000000 ))"
