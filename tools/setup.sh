#!/usr/bin/env bash
# Installs what building, running and testing TavroFx needs on Debian or Ubuntu.
# Sourced by run.sh and test.sh; only calls apt-get when something is missing.
set -euo pipefail

tavro_packages_common=(
    cmake ninja-build g++ pkg-config ccache
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libmpg123-dev libpng-dev libjpeg-dev zlib1g-dev
    libasound2-dev libjack-jackd2-dev libfftw3-dev libfreetype-dev libcurl4-openssl-dev libpoppler-cpp-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libfontconfig-dev
    fonts-urw-base35 fonts-dejavu-core
    python3-markdown
)
# cpack's Debian package: `file` and dpkg-shlibdeps (dpkg-dev) find the libraries it depends on.
tavro_packages_package=(file dpkg-dev)
tavro_packages_test=(
    libgtest-dev libbenchmark-dev libebur128-dev xvfb xauth xdotool x11-utils jackd2
    # The idle smoke counts what the window draws through the X server's DAMAGE extension.
    libxdamage-dev
    # A smoke run that hangs says where each of its processes waits, from their stacks.
    gdb
    clang-14 libclang-rt-14-dev
    desktop-file-utils appstream
    "${tavro_packages_package[@]}"
    # A small font with Chinese and Japanese characters, for the test of text in other scripts.
    fonts-droid-fallback
    # The package's first choice for them, a collection of faces in one file (.ttc), which the
    # framework's font list leaves out: its test draws every script with it and nothing else.
    fonts-wqy-microhei
    # A share that stops answering (tools/stall_share.py), for the tests of children started
    # during a held write and of a start with the data folder on it, and the stalled-share trials.
    python3-fusepy
)

tavro_missing_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    echo "${missing[@]:-}"
}

tavro_install() {
    local wanted=("${tavro_packages_common[@]}")
    [ "${1:-}" = "test" ] && wanted+=("${tavro_packages_test[@]}")
    [ "${1:-}" = "package" ] && wanted+=("${tavro_packages_package[@]}")

    # Either Liberation package provides the families the interface's fonts map to.
    if ! dpkg-query -W -f='${Status}' fonts-liberation2 2>/dev/null | grep -q "install ok installed" &&
       ! dpkg-query -W -f='${Status}' fonts-liberation 2>/dev/null | grep -q "install ok installed"; then
        wanted+=(fonts-liberation2)
    fi

    local missing
    missing=$(tavro_missing_packages "${wanted[@]}")
    [ -z "$missing" ] && return 0

    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: $missing"
    $sudo apt-get update -qq
    # jackd2 asks about real-time priority; answer it without a prompt.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections 2>/dev/null || true
    # Through env: sudo drops the caller's environment, and debconf would ask in the terminal.
    # shellcheck disable=SC2086
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
}

tavro_ccache_env() {
    # Clones in other folders hash like this one, so CI reuses the developer's cache.
    export CCACHE_BASEDIR="$1"
    export CCACHE_NOHASHDIR=1
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
    # The precompiled headers are built during the same run that uses them and carry their own
    # macros and time stamps: without these the cache would never take a file that uses one.
    export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
}
