#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/*_fuzz.cpp) in a clang AddressSanitizer tree and runs them
# on their seed corpora.
#
#   tools/fuzz.sh                      every target for 60 s
#   tools/fuzz.sh -t 3600 decode_fuzz  one target for an hour
#   tools/fuzz.sh -r 10000000 -j 8     every target for 10 million runs, over 8 processes
#   tools/fuzz.sh -p 4                 every target for 60 s, four targets at a time
#   tools/fuzz.sh --make-seeds         rewrites the committed seed corpora
#
# Findings land in build/fuzz/findings/<target>/; the grown corpus in build/fuzz/corpus/<target>/.
# A finding is a crash, a run over 3 s (a busy machine stalls a 20 ms run for a second), or an allocation over 256 MB.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/setup.sh"
tavro_ccache_env "$root"

seconds=60
runs=""
jobs=1
parallel=1
make_seeds=0
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        -t) seconds="$2"; shift 2 ;;
        -r) runs="$2"; shift 2 ;;
        -j) jobs="$2"; shift 2 ;;
        -p) parallel="$2"; shift 2 ;;
        --make-seeds) make_seeds=1; shift ;;
        -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
        *) targets+=("$1"); shift ;;
    esac
done

if ! command -v clang++-14 >/dev/null 2>&1; then
    echo "fuzz.sh: clang++-14 is not installed; the fuzz targets need clang's libFuzzer" >&2
    exit 1
fi

source "$root/tools/ci_stages.sh"
build="$(tavro_build_root)/fuzz"
tavro_fuzz_configure >/dev/null

if [ "$make_seeds" -eq 1 ]; then
    cmake --build "$build" --target tavro_fuzz_seeds
    for dir in "$root"/tests/fuzz/seeds/*/; do rm -f "$dir"/*; done
    "$build/tests/fuzz/tavro_fuzz_seeds" "$root/tests/fuzz/seeds"
    exit 0
fi

cmake --build "$build" --target tavro_fuzz

if [ ${#targets[@]} -eq 0 ]; then
    for source in "$root"/tests/fuzz/*_fuzz.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
logs="$build/logs"
mkdir -p "$logs"

fuzz_one() {
    local target="$1"
    local corpus="$build/corpus/$target"
    local findings="$build/findings/$target"
    local log="$logs/$target.log"
    mkdir -p "$corpus" "$findings"
    # A target whose real seeds are longer says how long its inputs may grow in <target>.max_len.
    local max_len=8192
    [ -f "$root/tests/fuzz/$target.max_len" ] && max_len="$(cat "$root/tests/fuzz/$target.max_len")"
    local limits=(-timeout=3 -rss_limit_mb=2048 -malloc_limit_mb=256 -max_len="$max_len" -artifact_prefix="$findings/")
    if [ -n "$runs" ]; then
        limits+=(-runs=$(( runs / jobs )))
    else
        limits+=(-max_total_time="$seconds")
    fi
    local result=0
    if [ "$jobs" -gt 1 ]; then
        (cd "$findings" && "$build/tests/fuzz/$target" "${limits[@]}" -jobs="$jobs" -workers="$jobs" \
            "$corpus" "$root/tests/fuzz/seeds/$target" >/dev/null 2>&1) || result=1
        cat "$findings"/fuzz-*.log > "$log" 2>/dev/null || true
    else
        "$build/tests/fuzz/$target" "${limits[@]}" -print_final_stats=1 \
            "$corpus" "$root/tests/fuzz/seeds/$target" > "$log" 2>&1 || result=1
    fi
    echo "$result" > "$logs/$target.status"
    echo "=== $target: $([ "$result" -eq 0 ] && echo clean || echo FAILED)"
    tail -n 12 "$log"
}

# Each target is one process (or -j of them); -p runs that many targets side by side.
running=0
for target in "${targets[@]}"; do
    rm -f "$logs/$target.status"
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_one "$target" &
    running=$((running + 1))
done
wait || true

status=0
failed=()
for target in "${targets[@]}"; do
    if [ "$(cat "$logs/$target.status" 2>/dev/null)" != "0" ]; then
        status=1
        failed+=("$target")
    fi
done

# A run's own output is long; what failed and why is repeated last so a truncated log still shows it.
if [ ${#failed[@]} -gt 0 ]; then
    echo
    echo "=== fuzz targets that failed: ${failed[*]} ==="
    for target in "${failed[@]}"; do
        echo "--- $target (whole log: $logs/$target.log; inputs: $build/findings/$target/)"
        ls "$build/findings/$target" | grep -v '^fuzz-[0-9]*\.log$' | sed 's/^/    input: /' || true
        grep -n -m 1 -A 40 -E '==[0-9]+==ERROR|ERROR: libFuzzer|runtime error|deadly signal|ALARM|out-of-memory' \
            "$logs/$target.log" || tail -n 40 "$logs/$target.log"
    done
fi
exit $status
