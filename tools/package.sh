#!/usr/bin/env bash
# Makes the Debian package of TavroFx in build/release/package: installs what is missing (as
# run.sh does, plus `file` and dpkg-dev, whose dpkg-shlibdeps writes the libraries into Depends),
# builds the Release tree run.sh builds, and runs cpack. cpack refuses a package whose Depends
# lacks a library TavroFx links (packaging/check_depends.sh), so what is left here installs and
# starts.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/setup.sh"

tavro_install package
tavro_ccache_env "$root"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTAVRO_BUILD_TESTS=OFF -DTAVRO_BUILD_BENCH=OFF
cmake --build "$build"

rm -f "$build"/package/tavrofx_*.deb
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build/package"

package=$(ls "$build"/package/tavrofx_*.deb)
echo
echo "Made $package"
echo "Install it with: sudo apt install ./${package#"$root"/}"
