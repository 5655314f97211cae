#!/usr/bin/env bash
# What the application's threads cost while the user does nothing: the real application against
# a JACK server on its dummy backend, each state held for a while, the window's thread and the
# audio thread's processor time read from /proc (share of one core), and the whole process's
# (every thread's, those that ended included). The states: no file and stopped; a file loaded and
# stopped; the same with the macro knobs' animation switched off (nothing on screen moves); the
# file playing (the default road, no panel open); each effect panel open in turn while it plays;
# paused.
#
# Every share of a core is printed; none is held against a ceiling of its own, since on a busy
# machine every one of them grows with the load. Two things are judged. The whole process with a
# panel open against the same while playing with none, a ratio of states measured in the same
# run, which a loaded machine moves together (a panel that repaints what has not changed costs
# several times the window). And what the window draws with nothing moving, counted by the X
# server (x_damage): a ceiling on that holds on any machine, since a starved program draws less,
# never more, while its share of a core beside a hog says more about the hog than about it. The
# figures themselves, on a quiet core and in turns with another build, are tools/idle_bench.sh's.
# Usage: idle_smoke.sh APP WM_DELETE [X_DAMAGE]   (X_DAMAGE is looked for beside WM_DELETE)
#   IDLE_SMOKE_SECONDS=15       how long each state is measured (8 by default)
#   IDLE_SMOKE_PANEL_RATIO=3    most a panel open may cost, whole process, against playing without one
#   IDLE_SMOKE_STILL_DRAWN=1    most rectangles a second the window may draw with nothing moving
#   IDLE_SMOKE_JUDGE=0          prints the figures and judges nothing (the bench's mode)
#   IDLE_SMOKE_PANELS="7 8"     only these panels (0 Distortion Suite, 1-8 the row of panel buttons)
#   IDLE_SMOKE_APP_CPU=3        pins the application to these cores (a taskset list)
#   IDLE_SMOKE_VERBOSE=1        also prints every thread's share
set -uo pipefail
app="$1"
wm_delete="$2"
x_damage="${3:-$(dirname "$wm_delete")/x_damage}"
seconds="${IDLE_SMOKE_SECONDS:-8}"
panel_ratio="${IDLE_SMOKE_PANEL_RATIO:-3}"
still_drawn="${IDLE_SMOKE_STILL_DRAWN:-1}"
judge="${IDLE_SMOKE_JUDGE:-1}"
panels="${IDLE_SMOKE_PANELS:-0 1 2 3 4 5 6 7 8}"
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }
[ -x "$x_damage" ] || { echo "no x_damage helper at $x_damage"; exit 1; }

source "$(dirname "$0")/smoke_common.sh"
smoke_workdir idle
trap smoke_cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# A 20-second tone with a slow swell, played in a loop.
python3 - "$workdir/tone.wav" <<'EOF' || fail "could not write the test file"
import math, struct, sys, wave
out = wave.open(sys.argv[1], "wb")
out.setnchannels(2); out.setsampwidth(2); out.setframerate(48000)
frames = bytearray()
for i in range(48000 * 20):
    v = int(12000 * math.sin(2 * math.pi * 220.0 * i / 48000) * (0.6 + 0.4 * math.sin(i / 9000.0)))
    frames += struct.pack("<hh", v, -v // 2)
out.writeframes(bytes(frames)); out.close()
EOF

start_jack_dummy 512
hold_wm_atoms

# The app's own file dialog is driven below: a desktop's dialog program on the PATH would take
# its place, so the app gets a PATH with none.
mkdir -p "$workdir/no-dialogs"
if [ -n "${IDLE_SMOKE_APP_CPU:-}" ]; then
    taskset -c "$IDLE_SMOKE_APP_CPU" env PATH="$workdir/no-dialogs" "$app" >"$workdir/app.log" 2>&1 &
else
    env PATH="$workdir/no-dialogs" "$app" >"$workdir/app.log" 2>&1 &
fi
app_pid=$!

find_app_window "the application"
wait_for_jack_ports || fail "the application did not open the JACK device"

# The preset menu's last entry opens the knob animation's menu, whose first entry switches the
# animation off, or on again. Each key waits for the menu it is meant for.
toggle_knob_animation() {
    click 365 93
    wait_for_menus 1 "the preset menu did not open"
    xdotool key Up Right
    wait_for_menus 2 "the knob animation's menu did not open"
    xdotool key Return
    wait_for_menus 0 "the menus did not close"
}
# The pointer rests in a corner of the window where nothing reacts to it.
rest_pointer() { xdotool mousemove --window "$window" 1195 795; }

# Every thread's processor time so far as "tid ns name" lines (schedstat's first field), then
# the moment of reading as "now SECONDS".
all_threads() {
    awk '{ n = split(FILENAME, part, "/"); tid = part[n - 1]
           f = "/proc/" part[3] "/task/" tid "/comm"; getline name < f; close(f); gsub(/ /, "_", name)
           wakes = 0; f = "/proc/" part[3] "/task/" tid "/status"
           while ((getline line < f) > 0) if (line ~ /^voluntary_ctxt_switches/) { split(line, w); wakes = w[2] }
           close(f)
           print tid, $1, name, wakes }' /proc/"$app_pid"/task/*/schedstat 2>/dev/null
    echo "now $(date +%s.%N)"
    # The whole process: user and system time of every thread, ended ones included, in clock
    # ticks (the fields after the name, which may hold spaces and brackets).
    echo "process $(sed 's/.*) //' /proc/"$app_pid"/stat | awk '{ print $12 + $13 }')"
}
clock_ticks=$(getconf CLK_TCK)

# measure NAME: holds the state for $seconds, prints each share and what the window drew, and
# keeps the whole process's share in process_share[NAME] and the rectangles the window drew a
# second in drawn_rate[NAME]. The window's thread is the process's main thread; the framework's
# timer thread is named; the audio thread is the busiest of the unnamed others (the audio
# server's client library starts it, named after the process). The line starting "state|" is the
# one tools/idle_bench.sh reads.
declare -A process_share drawn_rate
measure() {
    local before after line drawn
    before=$(all_threads)
    drawn=$("$x_damage" "$window" "$seconds") || fail "x_damage could not watch the window"
    after=$(all_threads)
    kill -0 "$app_pid" 2>/dev/null || { cat "$workdir/app.log"; fail "the application exited during \"$1\""; }
    line=$(awk -v main="$app_pid" -v name="$1" -v hz="$clock_ticks" -v verbose="${IDLE_SMOKE_VERBOSE:-}" \
               -v drawn="$drawn" -v seconds="$seconds" '
        NR == FNR { start[$1] = $2; slept[$1] = $4; if ($1 == main) own = $3; next }
        $1 == "now" { wall = $2 - start["now"]; next }
        $1 == "process" { process = ($2 - start["process"]) / hz / wall * 100; next }
        ($1 in start) { used[$1] = $2 - start[$1]; label[$1] = $3; woke[$1] = $4 - slept[$1] }
        END {
            for (tid in used) {
                share = used[tid] / (wall * 1e9) * 100
                if (tid == main) { window = share; windowWakes = woke[tid] / wall }
                else if (label[tid] == "JUCE_Timer") { timer += share; timerWakes += woke[tid] / wall }
                else if (label[tid] == own && share > audio) audio = share
                if (verbose != "" && share >= 0.1) printf "    %-16s %5.1f %%\n", label[tid], share > "/dev/stderr"
            }
            split(drawn, d, " ")
            printf "state|%s|%.1f|%.1f|%.1f|%.1f|%.0f|%.0f|%.1f|%.0f\n", name, window, audio, timer, process, windowWakes, timerWakes,
                   d[2] / seconds, d[3] / seconds
        }' <(echo "$before") <(echo "$after"))
    echo "$line" | awk -F'|' '{ printf "%-28s window thread %5.1f %%   audio thread %5.1f %%   timer thread %5.1f %%   whole process %5.1f %%   wakes a second: window %s, timer %s   drawn a second: %s rectangles, %s pixels\n", $2, $3, $4, $5, $6, $7, $8, $9, $10 }'
    echo "$line"
    drawn_rate["$1"]=$(echo "$line" | cut -d'|' -f9)
    process_share["$1"]=$(echo "$line" | cut -d'|' -f6)
}

# at_most A LIMIT WHAT: true when A is at most LIMIT; counts a failure and says WHAT when not.
failures=0
at_most() {
    if awk -v a="$1" -v most="$2" 'BEGIN { exit !(a <= most) }'; then return 0; fi
    echo "OVER: $3"
    failures=$((failures + 1))
}

rest_pointer
sleep 2
measure "no file, stopped"

click 65 42; choose_file_settle=1.5 choose_file_after=3 choose_file "Select a WAV file" "$workdir/tone.wav"   # LOAD
rest_pointer
sleep 3   # the views finish drawing the file
measure "file loaded, stopped"

toggle_knob_animation   # off
rest_pointer
sleep 1
measure "knob animation off"

toggle_knob_animation   # on again
rest_pointer
sleep 1

click 339 35   # LOOP, so the file plays throughout
click 163 43   # PLAY
rest_pointer
sleep 1
measure "playing"

# Each panel opened alone while the file plays, as the panel buttons and the Distortion Suite's
# menu open them, then closed again.
panel_names=("Distortion Suite" "Stereo Utility Max" "DelayVerb" "Atomizer" "Image effect" "TimePro" "Reader" "Smart EQ" "Finalizer")
toggle_panel() {
    if [ "$1" -eq 0 ]; then
        click 82 323   # the Distortion Suite's menu: Distorter, Close
        wait_for_menus 1 "the Distortion Suite's menu did not open"
        click_menu_entry 55 "$2" "the Distortion Suite's menu did not close"
    else
        click $((82 + $1 * 129)) 323
    fi
}
for panel in $panels; do
    toggle_panel "$panel" 347
    rest_pointer
    sleep 1.5   # the panel's first frames
    measure "playing, ${panel_names[$panel]}"
    toggle_panel "$panel" 411
    rest_pointer
    sleep 0.5
done

click 163 43   # PAUSE
rest_pointer
sleep 1
measure "paused"

quit_app_on_sigterm "the application"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$judge" = 0 ] && exit 0

still="${drawn_rate["knob animation off"]}"
at_most "$still" "$still_drawn" "the window drew $still rectangles a second with nothing moving (at most $still_drawn)"
playing="${process_share["playing"]}"
for panel in $panels; do
    open="${process_share["playing, ${panel_names[$panel]}"]}"
    at_most "$open" "$(awk -v r="$panel_ratio" -v b="$playing" 'BEGIN { print r * b }')" \
        "the whole process with the ${panel_names[$panel]} open, against playing without it: $open % against $panel_ratio x $playing %"
done
[ "$failures" -eq 0 ] || fail "$failures state(s) cost or drew more than they may"
