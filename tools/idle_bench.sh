#!/usr/bin/env bash
# What the application costs at rest and with each panel open, as a table: the idle smoke's states
# (tests/smoke/idle_smoke.sh, judging nothing) run on one core for one or more builds, the builds
# taking turns round after round so that a change in the machine's load falls on each alike.
# Whole process and the window's, timer and audio threads, % of one core, median of the rounds with
# their range.
#
# Usage: tools/idle_bench.sh [options] [LABEL=]APP [[LABEL=]APP ...]
#   --runs N        rounds (3)
#   --cpu LIST      the core(s) the application is pinned to, a taskset list (5); choose a quiet one
#   --seconds S     how long each state is held (10)
#   --panels "..."  only these panels (as IDLE_SMOKE_PANELS: 0 Distortion Suite, 1-8 the panel row)
#   --wm PATH       the wm_delete helper (build/test/tests/wm_delete; x_damage beside it)
#   --steady        keeps the application's core(s) from sleeping between its wakes, with a busy
#                   loop at idle priority that yields to any other thread at once. On a virtual
#                   machine a thread woken on a sleeping core is charged for the core's waking too,
#                   by an amount that varies: a state's figure then moves by a point or two from
#                   round to round, every thread's together; kept awake on an otherwise quiet host,
#                   the rounds agree within a few tenths (and every figure is lower). It does not
#                   shield the figures from a busy host: compare the rounds' ranges, not medians alone
#   --together      runs the builds of a round at the same time, each on a display and JACK server
#                   of its own, all on the same core(s): a busy host then falls on each alike, where
#                   in turns a disturbed round falls on one
#   --doc           also writes the table into docs/performance.md, between its idle-bench marks
# The table goes to the standard output; each run's own lines to build/idle_bench/.
# Needs Xvfb (xvfb-run), jackd, xdotool and taskset, as the smoke test does.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=3 cpu=5 seconds=10 panels="0 1 2 3 4 5 6 7 8" wm="$root/build/test/tests/wm_delete" doc=0 steady=0 together=0
builds=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --cpu) cpu="$2"; shift 2 ;;
        --seconds) seconds="$2"; shift 2 ;;
        --panels) panels="$2"; shift 2 ;;
        --wm) wm="$2"; shift 2 ;;
        --steady) steady=1; shift ;;
        --doc) doc=1; shift ;;
        --together) together=1; shift ;;
        -h|--help) sed -n '2,24p' "$0"; exit 0 ;;
        *) builds+=("$1"); shift ;;
    esac
done
[ ${#builds[@]} -gt 0 ] || builds=("this build=$root/build/test/TavroFx_artefacts/Release/TavroFx")
[ -x "$wm" ] || { echo "no wm_delete helper at $wm (cmake --build build/test --target wm_delete x_damage)" >&2; exit 1; }

out="$root/build/idle_bench"
mkdir -p "$out"
rm -f "$out"/*.states
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

spinners=()
stop_spinners() { [ ${#spinners[@]} -eq 0 ] || kill "${spinners[@]}" 2>/dev/null; }
trap stop_spinners EXIT
if [ "$steady" = 1 ]; then
    command -v chrt >/dev/null || { echo "--steady needs chrt (util-linux)" >&2; exit 1; }
    for _ in $(seq "$(taskset -c "$cpu" nproc)"); do
        chrt --idle 0 taskset -c "$cpu" sh -c 'while :; do :; done' &
        spinners+=($!)
    done
fi

# run_one ROUND INDEX: one build's states, its figures kept in build<INDEX>.states.
run_one() {
    local round="$1" i="$2" entry app log
    entry="${builds[$i]}"
    app="${entry#*=}"
    [ "$app" = "$entry" ] && entry="build $((i + 1))=$app"
    log="$out/build$i.round$round.log"
    echo "round $round of $runs: ${entry%%=*} (load $(cut -d' ' -f1 /proc/loadavg))" >&2
    IDLE_SMOKE_JUDGE=0 IDLE_SMOKE_APP_CPU="$cpu" IDLE_SMOKE_SECONDS="$seconds" IDLE_SMOKE_PANELS="$panels" \
        xvfb-run -a -n $((90 + 10 * i)) -s "-screen 0 1600x1000x24 -noreset" "$root/tests/smoke/idle_smoke.sh" "$app" "$wm" \
        >"$log" 2>&1 || { cat "$log" >&2; echo "the run failed (its log: $log)" >&2; return 1; }
    grep '^state|' "$log" | sed "s/^/${entry%%=*}|/" >>"$out/build$i.states"
}

for entry in "${builds[@]}"; do
    [ -x "${entry#*=}" ] || { echo "no application at ${entry#*=}" >&2; exit 1; }
done
count=${#builds[@]}
for round in $(seq "$runs"); do
    if [ "$together" = 1 ]; then
        pids=()
        for i in $(seq 0 $((count - 1))); do
            run_one "$round" "$i" &
            pids+=($!)
        done
        failed=0
        for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
        [ "$failed" = 0 ] || exit 1
    else
        for i in $(seq 0 $((count - 1))); do run_one "$round" "$i" || exit 1; done
    fi
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

table=$(python3 - "$out" "${#builds[@]}" <<'EOF'
import statistics, sys
folder, count = sys.argv[1], int(sys.argv[2])
states, figures, labels = [], {}, []
for i in range(count):
    for line in open(f"{folder}/build{i}.states"):
        label, _, state, window, audio, timer, process, windowWakes, timerWakes, *_ = line.rstrip("\n").split("|")
        if label not in labels:
            labels.append(label)
        if state not in states:
            states.append(state)
        figures.setdefault((label, state), []).append(tuple(map(float, (process, window, timer, audio, timerWakes))))

def cell(values):
    m = statistics.median(values)
    return f"{m:.1f}" if len(values) < 2 else f"{m:.1f} ({min(values):.1f} to {max(values):.1f})"

head = "| state | " + " | ".join(f"{l}: whole process" for l in labels) + " | " \
       + " | ".join(f"{l}: window / timer / audio thread, timer wakes a second" for l in labels) + " |"
print(head)
print("|" + "---|" * (1 + 2 * len(labels)))
for state in states:
    row = [state]
    row += [cell([f[0] for f in figures.get((l, state), [])]) if (l, state) in figures else "–" for l in labels]
    for l in labels:
        f = figures.get((l, state))
        row.append((" / ".join(f"{statistics.median([x[k] for x in f]):.1f}" for k in (1, 2, 3))
                    + f", {statistics.median([x[4] for x in f]):.0f}") if f else "–")
    print("| " + " | ".join(row) + " |")
EOF
)
awake=""
order="the builds taking turns"
[ "$together" = 1 ] && order="the builds of a round at the same time on those core(s)"
[ "$steady" = 1 ] && awake=", kept from sleeping by a busy loop at idle priority"
conditions="$(date -u +'%Y-%m-%d %H:%M UTC'), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc --all) cores; \
the application pinned to core(s) $cpu$awake, $seconds s a state, $runs round(s), $order; \
load average $load_before before and $load_after after. Medians, the range of the rounds in brackets; % of one core."
echo "$table"
echo
echo "$conditions"

if [ "$doc" = 1 ]; then
    python3 - "$root/docs/performance.md" "$table" "$conditions" <<'EOF'
import sys
path, table, conditions = sys.argv[1:4]
text = open(path).read()
begin, end = "<!-- idle-bench begin -->", "<!-- idle-bench end -->"
if begin not in text or end not in text:
    sys.exit(f"{path} has no idle-bench marks")
head, rest = text.split(begin, 1)
_, tail = rest.split(end, 1)
open(path, "w").write(f"{head}{begin}\n{table}\n\n{conditions}\n{end}{tail}")
EOF
fi
