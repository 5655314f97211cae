#!/usr/bin/env bash
# The stages of a CI run, one function each, shared by test.sh, .ci/run and tools/ci_timing.sh so
# that what is timed is exactly what CI runs. Sourced after tools/setup.sh; build trees go under
# $TAVRO_BUILD_ROOT (default: build/ in the tree).

tavro_build_root() {
    echo "${TAVRO_BUILD_ROOT:-$root/build}"
}

tavro_headless() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        # -noreset: by default the server resets whenever its last client leaves, and with test
        # processes coming and going in parallel a process connecting during that reset has its
        # socket closed under it and dies of SIGPIPE.
        xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" "$@"
    fi
}

# Release: the app, every test executable and the benchmarks.
ci_release_build() {
    local build; build="$(tavro_build_root)/test"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$build"
}

# JACK keeps a machine-wide registry of its servers in /dev/shm, and a server that was killed rather
# than asked to end leaves its entry there: after a few of those no server of any name starts
# ("Too many servers already active"), and the tests that start one fail. With no JACK server running
# at all, every entry is stale.
tavro_clear_stale_jack() {
    local comm
    for comm in /proc/[0-9]*/comm; do
        case "$(cat "$comm" 2>/dev/null)" in jackd|jackdbus) return 0 ;; esac
    done
    rm -f /dev/shm/jack-shm-registry /dev/shm/jack_sem.* /dev/shm/jack_db-* /dev/shm/jack-[0-9]* /dev/shm/jack_*_[0-9]*_[0-9]* 2>/dev/null || true
}

ci_release_tests() {
    tavro_clear_stale_jack
    tavro_headless ctest --test-dir "$(tavro_build_root)/test" --output-on-failure -j "$(nproc)" "$@"
}

# AddressSanitizer + UndefinedBehaviorSanitizer (gcc, like the product): the library and the unit tests.
ci_asan_build() {
    local build; build="$(tavro_build_root)/asan"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_SANITIZER=address \
        -DTAVRO_BUILD_BENCH=OFF
    cmake --build "$build" --target TavroFxTests
}

# The fuzz targets need clang's libFuzzer: the same sanitizers in a clang tree, which also carries
# libFuzzer's coverage (tools/fuzz.sh builds and runs them there).
tavro_fuzz_configure() {
    CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$(tavro_build_root)/fuzz" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_SANITIZER=address -DTAVRO_BUILD_BENCH=OFF "$@"
}

ci_asan_tests() {
    tavro_clear_stale_jack
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        tavro_headless ctest --test-dir "$(tavro_build_root)/asan" --output-on-failure -j "$(nproc)" -L unit
}

tavro_has_stress_tests() {
    ls "$root"/tests/*/*_stress.cpp "$root"/tests/*/*/*_stress.cpp >/dev/null 2>&1
}

# ThreadSanitizer (clang-14): the library and the stress tests only.
ci_tsan_build() {
    tavro_has_stress_tests || return 0
    local build; build="$(tavro_build_root)/tsan"
    CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTAVRO_SANITIZER=thread -DTAVRO_BUILD_BENCH=OFF
    cmake --build "$build" --target TavroFxStress
}

ci_tsan_tests() {
    tavro_has_stress_tests || return 0
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
        tavro_headless ctest --test-dir "$(tavro_build_root)/tsan" --output-on-failure -j "$(nproc)" -L stress
}

# Every libFuzzer target for about a minute on its seeds (tools/fuzz.sh builds them first), as many
# side by side as there are processors.
ci_fuzz() {
    "$root/tools/fuzz.sh" -t 60 -p "$(nproc)"
}
