#!/usr/bin/env bash
# A trial by hand (not run by ctest): how long the real application takes to quit, from the quit
# request (SIGTERM, as Ctrl+C or the window's close with nothing unsaved) to the end of its
# process, with a sound server that does not answer. Under Xvfb, with a PipeWire of its own (a
# null sink) as ALSA's default and a JACK server on its dummy backend, per CASE:
#   pipewire  ALSA's default plays through PipeWire; PipeWire and WirePlumber are frozen (SIGSTOP)
#             HANG seconds before the quit
#   jack      the app plays through the JACK server, which is frozen HANG seconds before the quit
#   none      ALSA's default plays through PipeWire, nothing frozen (the quit's own time)
#   jacklook  JACK is the saved choice but its server is frozen before the app starts: the app's
#             looks at it are left inside the JACK library, ALSA's default plays meanwhile
# Every frozen server is let go (SIGCONT) after the app's end and then asked to end (SIGTERM).
# Prints one line a run: the case, the seconds the quit took and the app's status.
# Needs pipewire, wireplumber, pipewire-alsa (with /etc/alsa/conf.d/99-pipewire-default.conf
# removed), jackd2, Xvfb, dbus.
# Usage: quit_time_trial.sh APP CASE [RUNS] [HANG_SECONDS]
set -uo pipefail
app="$1"; case_name="$2"; runs="${3:-5}"; hang="${4:-6}"
if [ -z "${TRIAL_IN_SESSION:-}" ]; then
    TRIAL_IN_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

source "$(dirname "$0")/smoke_common.sh"
fail() { echo "FAIL: $*"; exit 1; }

display=":$((100 + RANDOM % 900))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
sleep 1

one_run() {
    smoke_workdir quittime
    export XDG_RUNTIME_DIR="$workdir/runtime"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    printf 'pcm.!default { type pipewire }\nctl.!default { type pipewire }\n' >"$HOME/.asoundrc"
    mkdir -p "$HOME/.config/TavroFx"

    local servers=()
    pipewire >"$workdir/pipewire.log" 2>&1 & servers+=($!)
    sleep 1
    wireplumber >"$workdir/wireplumber.log" 2>&1 & servers+=($!)
    sleep 1
    pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=trial media.class=Audio/Sink object.linger=true audio.position=[FL FR] }' >/dev/null
    sleep 1

    # No JACK server for the PipeWire case: with one running, JACK would be the first choice.
    local frozen=()
    case "$case_name" in
        jack) start_jack_dummy 512 ;;
        jacklook)
            start_jack_dummy 512
            printf '<?xml version="1.0" encoding="UTF-8"?>\n<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""/>\n' \
                >"$HOME/.config/TavroFx/audio-device.xml"
            kill -STOP "$jack_pid"; frozen+=("$jack_pid") ;;
    esac

    "$app" >"$workdir/app.log" 2>&1 &
    app_pid=$!
    sleep 8
    kill -0 "$app_pid" 2>/dev/null || { cat "$workdir/app.log"; fail "the app ended by itself"; }

    case "$case_name" in
        pipewire) kill -STOP "${servers[@]}"; frozen+=("${servers[@]}") ;;
        jack) kill -STOP "$jack_pid"; frozen+=("$jack_pid") ;;
    esac
    sleep "$hang"

    # With STACKS_TO set to a folder, the app's threads' stacks just before the quit are kept there.
    if [ -n "${STACKS_TO:-}" ]; then
        timeout 60 gdb -p "$app_pid" -batch -ex "thread apply all bt 12" >"$STACKS_TO/stacks-$case_name-$RANDOM.txt" 2>&1
    fi

    # With TRACE_TO set to a folder, the quit's system calls are kept there (strace, threads too).
    if [ -n "${TRACE_TO:-}" ]; then
        strace -f -tt -e trace=read,write,writev,sendmsg,recvmsg,poll,exit_group -o "$TRACE_TO/quit-$case_name-$RANDOM.log" -p "$app_pid" 2>/dev/null &
        sleep 2
    fi

    local start end status
    start=$EPOCHREALTIME
    kill -TERM "$app_pid"
    wait "$app_pid"; status=$?
    end=$EPOCHREALTIME
    app_pid=""
    printf '%s %.2f s, status %d\n' "$case_name" "$(echo "$end - $start" | bc)" "$status"

    [ ${#frozen[@]} -gt 0 ] && kill -CONT "${frozen[@]}"
    kill -TERM "${servers[@]}" 2>/dev/null
    wait "${servers[@]}" 2>/dev/null
    smoke_cleanup
}

trap 'kill "$xvfb_pid" 2>/dev/null' EXIT
for _ in $(seq "$runs"); do one_run; done
