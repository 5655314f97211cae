#!/usr/bin/env bash
# Times the stages of a CI run (.ci/run) and prints wall and processor time for each.
#
#   tools/ci_timing.sh                  cold: an empty compiler cache and fresh build trees
#   tools/ci_timing.sh --warm           with the shared compiler cache, fresh build trees in the
#                                       tree's own build/ as CI has them (run it from a fresh clone)
#   taskset -c 0,1 tools/ci_timing.sh   as on a two-core machine (nproc, ninja and ctest follow)
#
# A cold run's build trees and cache go to a scratch folder (kept with --keep); each stage's output
# goes to a log there. Processor time is user + system time of everything the stage ran.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/setup.sh"
source "$root/tools/ci_stages.sh"

warm=0
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --warm) warm=1; shift ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
        *) echo "ci_timing.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

tavro_install test
tavro_ccache_env "$root"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tavro-ci-timing.XXXXXX")"
if [ "$warm" -eq 0 ]; then
    export TAVRO_BUILD_ROOT="$scratch/build"
    export CCACHE_DIR="$scratch/ccache"
else
    # The batch files CMake writes live in the build tree; only under the clone's own folder do
    # their paths read the same to the cache as a developer's build in another clone.
    export TAVRO_BUILD_ROOT="$root/build"
    if [ -e "$TAVRO_BUILD_ROOT" ]; then
        echo "ci_timing.sh: --warm wants fresh trees; $TAVRO_BUILD_ROOT exists (use a fresh clone)" >&2
        exit 2
    fi
fi
[ "$keep" -eq 1 ] || trap 'rm -rf "$scratch"' EXIT

stages=(ci_release_build ci_release_tests ci_asan_build ci_asan_tests ci_tsan_build ci_tsan_tests ci_fuzz)
report="$scratch/times"
: > "$report"
total_wall=0
total_cpu=0
status=0
TIMEFORMAT='%R %U %S'
for stage in "${stages[@]}"; do
    echo "--- $stage (log: $scratch/$stage.log)"
    if ! { time "$stage" > "$scratch/$stage.log" 2>&1; } 2> "$scratch/$stage.time"; then
        echo "    failed; see the log" >&2
        status=1
    fi
    read -r wall user sys < <(tail -n 1 "$scratch/$stage.time")
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
    printf '%-18s %9.0f %9.0f\n' "$stage" "$wall" "$cpu" >> "$report"
    total_wall=$(awk -v a="$total_wall" -v b="$wall" 'BEGIN { print a + b }')
    total_cpu=$(awk -v a="$total_cpu" -v b="$cpu" 'BEGIN { print a + b }')
    [ "$status" -eq 0 ] || break
done

echo
printf 'CI stages on %s processor(s), %s cache\n' "$(nproc)" "$([ "$warm" -eq 1 ] && echo warm || echo cold)"
printf '%-18s %9s %9s\n' stage "wall (s)" "cpu (s)"
cat "$report"
printf '%-18s %9.0f %9.0f\n' total "$total_wall" "$total_cpu"
printf 'budget: 5400 s wall for a whole CI run\n'
exit $status
