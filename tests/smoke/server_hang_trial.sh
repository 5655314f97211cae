#!/usr/bin/env bash
# A trial by hand (not run by ctest): the real application under Xvfb and openbox, playing a tone
# through ALSA's default under a PipeWire of its own (a null sink, whose monitor is recorded to
# hear what plays). PipeWire, WirePlumber and pipewire-pulse are then frozen (SIGSTOP) for HANG
# seconds and let go, while the window is probed by a message only its own thread answers.
# Prints whether the app lived, the probe's figures, whether the tone plays again (PLAY pressed
# once if it does not by itself) and how the app ended.
# Needs pipewire, wireplumber, pipewire-pulse, pipewire-alsa (with /etc/alsa/conf.d/99-pipewire-default.conf
# removed), openbox, pulseaudio-utils, dbus.
# With SHOTS set to a folder, the screen is kept there every 4 s of the hang (ImageMagick's import).
# Usage (under xvfb-run): server_hang_trial.sh APP PROBE HANG_SECONDS
set -uo pipefail
app="$1"; probe="$2"; hang="$3"
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }
if [ -z "${TRIAL_IN_SESSION:-}" ]; then
    TRIAL_IN_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

source "$(dirname "$0")/smoke_common.sh"
smoke_workdir serverhang
fail() { echo "FAIL: $*"; exit 1; }

export XDG_RUNTIME_DIR="$workdir/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
printf 'pcm.!default { type pipewire }\nctl.!default { type pipewire }\n' >"$HOME/.asoundrc"
mkdir -p "$HOME/.config/TavroFx"

python3 - "$workdir/tone.wav" <<'EOF'
import math, struct, sys, wave
rate, seconds = 44100, 600
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate)
    one = b"".join(struct.pack("<hh", v, v) for v in (int(8000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(rate)))
    for _ in range(seconds):
        w.writeframes(one)
EOF

servers=()
pipewire >"$workdir/pipewire.log" 2>&1 & servers+=($!)
sleep 1
wireplumber >"$workdir/wireplumber.log" 2>&1 & servers+=($!)
pipewire-pulse >"$workdir/pipewire-pulse.log" 2>&1 & servers+=($!)
sleep 2
pactl load-module module-null-sink sink_name=trial >/dev/null || fail "no null sink"
pactl set-default-sink trial
openbox >/dev/null 2>&1 & wm_pid=$!
trap 'kill "${servers[@]}" "$wm_pid" "${app_pid:-}" "${probe_pid:-}" 2>/dev/null; smoke_cleanup' EXIT

# The peak of a second of what the null sink plays, in 16-bit steps.
heard() {
    timeout 3 parecord --device=trial.monitor --raw --format=s16le --channels=2 --rate=44100 "$workdir/heard.raw" 2>/dev/null
    python3 -c "import array,sys; a=array.array('h', open(sys.argv[1],'rb').read()); print(max((abs(x) for x in a), default=0))" "$workdir/heard.raw"
}

# The app's own file dialog is driven below: a desktop's dialog program on the PATH would take
# its place, so the app gets a PATH with none.
mkdir -p "$workdir/no-dialogs"
env PATH="$workdir/no-dialogs" "$app" >"$workdir/app.log" 2>&1 &
app_pid=$!
find_app_window "the application"
sleep 2
xdotool mousemove --window "$window" 65 42 click 1; choose_file "Select a WAV file" "$workdir/tone.wav"
xdotool mousemove --window "$window" 163 43 click 1   # PLAY
sleep 2
echo "before the hang: peak $(heard)"

"$probe" "$window" "$((hang + 25))" 200 >"$workdir/probe.log" 2>&1 &
probe_pid=$!
sleep 2
kill -STOP "${servers[@]}"
started=$SECONDS
while [ $((SECONDS - started)) -lt "$hang" ]; do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 1
    in=$((SECONDS - started))
    if [ -n "${SHOTS:-}" ] && [ $((in % 4)) = 0 ]; then
        import -window root "$SHOTS/hang-${in}s.png" 2>/dev/null
    fi
done
kill -CONT "${servers[@]}"
kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid"; fail "the app ended during the hang (status $?), $((SECONDS - started)) s in"; }

sleep 8
kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid"; fail "the app ended after the hang (status $?)"; }
peak=$(heard)
if [ "$peak" -gt 1000 ]; then
    echo "after the hang: plays on by itself (peak $peak)"
else
    xdotool mousemove --window "$window" 163 43 click 1   # PLAY, once
    sleep 3
    peak=$(heard)
    echo "after the hang and one PLAY: peak $peak"
fi

wait "$probe_pid" 2>/dev/null
echo "probe: $(tail -n 3 "$workdir/probe.log" | tr '\n' ' ')"
kill -TERM "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
wait "$app_pid"; status=$?
echo "app ended with status $status"
[ "$peak" -gt 1000 ] || fail "no sound after the hang"
[ "$status" = 0 ] || fail "the app's end"
echo "PASS"
