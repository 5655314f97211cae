#!/usr/bin/env bash
# The Debian package names the packages of the libraries TavroFx links, and no package is left
# that would not: the check after cpack refuses a package whose Depends lacks one (shown on a
# package made by hand from the built program), and cpack without dpkg-shlibdeps' dependencies
# fails and leaves no package. With dpkg-shlibdeps and `file` installed, cpack makes a package
# whose Depends names libFLAC's, ALSA's and FFTW's packages and passes the check.
#
# Usage: package_depends.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build="$1"
source_dir="$2"
check="$source_dir/packaging/check_depends.sh"
app="$build/TavroFx_artefacts/Release/TavroFx"
[ -x "$app" ] || app="$(find "$build/TavroFx_artefacts" -type f -name TavroFx -perm -u+x | head -1)"

workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

[ -x "$app" ] || fail "no built TavroFx under $build"
needed="$(objdump -p "$app" | awk '$1 == "NEEDED" { print $2 }')"
grep -q '^libFLAC\.so' <<< "$needed" || fail "TavroFx does not link libFLAC: $needed"

# A package of the built program whose Depends names only the C library, as CPack writes it
# without dpkg-shlibdeps: the check refuses it and names what is missing.
tree="$workdir/by-hand"
mkdir -p "$tree/DEBIAN" "$tree/usr/bin"
cp "$app" "$tree/usr/bin/TavroFx"
cat > "$tree/DEBIAN/control" <<EOF
Package: tavrofx
Version: 0.0-1
Architecture: $(dpkg --print-architecture)
Maintainer: Test <test@localhost>
Depends: libc6 (>= 2.34), libx11-6, fonts-liberation2 | fonts-liberation
Description: the app with too few dependencies
EOF
dpkg-deb -Znone --build "$tree" "$workdir/by-hand.deb" >/dev/null || fail "could not make the package by hand"
"$check" "$workdir/by-hand.deb" >"$workdir/by-hand.out" 2>&1
status=$?
cat "$workdir/by-hand.out"
[ "$status" -eq 1 ] || fail "the check passed (status $status) a package whose Depends lacks libFLAC"
for library in libFLAC.so libasound.so; do
    grep -q "usr/bin/TavroFx: $library" "$workdir/by-hand.out" || fail "the check's message does not name $library"
done
grep -q "usr/bin/TavroFx: libc.so.6" "$workdir/by-hand.out" && fail "the check counts libc.so.6 as missing though Depends names libc6"
echo "the check refuses a package whose Depends lacks the libraries"

if ! command -v dpkg-shlibdeps >/dev/null || ! command -v file >/dev/null; then
    echo "dpkg-shlibdeps or file is not installed (packages dpkg-dev, file): cpack not tried"
    exit 0
fi

# cpack as tools/package.sh runs it: the package passes the check and its Depends names the
# libraries' packages.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$workdir/made" >"$workdir/cpack.log" 2>&1 \
    || { cat "$workdir/cpack.log"; fail "cpack failed"; }
package="$(ls "$workdir"/made/tavrofx_*.deb 2>/dev/null)"
[ -s "$package" ] || { cat "$workdir/cpack.log"; fail "cpack made no package"; }
depends="$(dpkg-deb -f "$package" Depends)"
echo "Depends: $depends"
named="$(tr ',|' '\n\n' <<< "$depends" | sed 's/([^)]*)//g; s/[[:space:]]//g')"
for owner in libflac12 libasound2 libfftw3-single3 libfreetype6 libfontconfig1 libstdc++6; do
    grep -qxF "$owner" <<< "$named" || fail "Depends lacks $owner"
done
grep -q "names the package of every library" "$workdir/cpack.log" || fail "cpack did not run the check: $(cat "$workdir/cpack.log")"

# The same cpack with the libraries left out of Depends, as without dpkg-shlibdeps, into a folder
# that holds a package an earlier run made: it fails, says why, leaves no package of its own and
# names the earlier one as not this build's.
mkdir -p "$workdir/unchecked"
earlier="$workdir/unchecked/tavrofx_0.9-1_$(dpkg --print-architecture).deb"
cp "$workdir/by-hand.deb" "$earlier"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$workdir/unchecked" -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF \
    >"$workdir/unchecked.log" 2>&1
status=$?
[ "$status" -ne 0 ] || { cat "$workdir/unchecked.log"; fail "cpack succeeded with the libraries left out of Depends"; }
grep -q "libFLAC.so" "$workdir/unchecked.log" || { cat "$workdir/unchecked.log"; fail "cpack's failure does not name libFLAC"; }
grep -q "The package was removed" "$workdir/unchecked.log" || { cat "$workdir/unchecked.log"; fail "cpack's failure does not say the package was removed"; }
leftover="$(find "$workdir/unchecked" -maxdepth 1 -name '*.deb' ! -path "$earlier")"
[ -z "$leftover" ] || fail "cpack left $leftover"
[ -f "$earlier" ] || fail "cpack removed the earlier package too"
grep -qF "from an earlier run, not this build" "$workdir/unchecked.log" \
    && grep -qF "$earlier" "$workdir/unchecked.log" \
    || { cat "$workdir/unchecked.log"; fail "cpack's failure does not name the earlier package that remains"; }
echo "cpack without the libraries in Depends fails, leaves no package and names the earlier one"
