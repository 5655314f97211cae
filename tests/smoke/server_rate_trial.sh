#!/usr/bin/env bash
# A trial by hand (not run by ctest): the real application started STARTS times with nothing
# saved, under Xvfb, with ALSA's default pointed at a PipeWire of its own that runs at 48 kHz (a
# null sink for it to play into). LOOK seconds after the window shows, the rate of the app's
# stream is read from PipeWire's own dump of its nodes. Prints one line a start and the count of
# starts whose stream ran at 48000 Hz.
# Needs pipewire, wireplumber, pipewire-alsa (with /etc/alsa/conf.d/99-pipewire-default.conf
# removed), xdotool and dbus.
# Usage (under xvfb-run): server_rate_trial.sh APP [STARTS] [LOOK_SECONDS]
set -uo pipefail
app="$1"; starts="${2:-20}"; look="${3:-6}"
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }
if [ -z "${TRIAL_IN_SESSION:-}" ]; then
    TRIAL_IN_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

source "$(dirname "$0")/smoke_common.sh"
smoke_workdir serverrate
export JACK_NO_START_SERVER=1
fail() { echo "FAIL: $*"; exit 1; }

export XDG_RUNTIME_DIR="$workdir/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The default as PipeWire's ALSA package sets it up on a desktop, in the run's home rather than
# the machine's configuration. Its description is the name the app lists it by; a default with
# none is listed as "default" and not known for a sound server's.
cat >"$HOME/.asoundrc" <<'EOF'
pcm.!default { type pipewire playback_node "-1" capture_node "-1"
               hint { show on description "Default ALSA Output (currently PipeWire Media Server)" } }
ctl.!default { type pipewire }
EOF
mkdir -p "$HOME/.config/pipewire/pipewire.conf.d"
cat >"$HOME/.config/pipewire/pipewire.conf.d/trial.conf" <<'EOF'
context.properties = { default.clock.rate = 48000 default.clock.allowed-rates = [ 48000 ] }
context.objects = [
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = trial media.class = Audio/Sink
               audio.position = [ FL FR ] audio.rate = 48000 } }
]
EOF

servers=()
pipewire >"$workdir/pipewire.log" 2>&1 & servers+=($!)
sleep 1
wireplumber >"$workdir/wireplumber.log" 2>&1 & servers+=($!)
sleep 2
trap 'kill "${servers[@]}" "${app_pid:-}" 2>/dev/null; smoke_cleanup' EXIT
pw-metadata -n settings 0 clock.rate | grep -q "'48000'" || fail "PipeWire does not say it runs at 48 kHz"

# The rate in the format of the app's own stream node(s), found through its client's process
# id; "none" without one.
stream_rate() {
    pw-dump 2>/dev/null | python3 -c '
import json, sys
pid = sys.argv[1]
objects = json.load(sys.stdin)
props = lambda o: (o.get("info") or {}).get("props") or {}
clients = {o["id"] for o in objects
           if o.get("type") == "PipeWire:Interface:Client" and str(props(o).get("application.process.id")) == pid}
rates = []
for o in objects:
    if o.get("type") != "PipeWire:Interface:Node" or props(o).get("client.id") not in clients:
        continue
    for f in ((o.get("info") or {}).get("params") or {}).get("Format") or []:
        if isinstance(f, dict) and "rate" in f:
            rates.append(str(f["rate"]))
print(",".join(rates) if rates else "none")' "$1"
}

at48=0
for n in $(seq "$starts"); do
    rm -rf "$HOME/.config/TavroFx"
    "$app" >"$workdir/app.log" 2>&1 &
    app_pid=$!
    find_app_window "the application"
    sleep "$look"
    rate=$(stream_rate "$app_pid")
    echo "start $n: stream at $rate Hz $look s after the window showed"
    [ "$rate" = 48000 ] && at48=$((at48 + 1))
    kill -TERM "$app_pid"
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && { echo "the app did not end within 10 s"; kill -9 "$app_pid"; }
    wait "$app_pid" 2>/dev/null
    app_pid=""
done
echo "$at48 of $starts starts ran at 48000 Hz"
[ "$at48" = "$starts" ] || fail "not every start ran at the server's rate"
echo "PASS"
