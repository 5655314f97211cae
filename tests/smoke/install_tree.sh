#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop and a user get from there:
# the app and its PDF text program (found by the installed app itself, with nothing of the build
# tree or the environment pointing at it), the app free of the PDF library, its --help and
# --version, the user guide with its pictures as text and as a page, the man page and the desktop
# entry naming it, the icon at every size, the AppStream metadata (validated offline when
# desktop-file-utils and appstream are installed), and a start of the installed app, with its
# window's icon at every size, when there is a display.
# Also installs through DESTDIR, as a package build does, and removes an install as the README
# says, checking that nothing of the app is left.
#
# Usage: install_tree.sh BUILD_DIR SOURCE_DIR APP_ID
set -uo pipefail
build="$1"
source_dir="$2"
app_id="$3"

workdir=$(mktemp -d)
prefix="$workdir/prefix"
export HOME="$workdir/home"
mkdir -p "$HOME"
source "$(dirname "$0")/smoke_common.sh"
trap smoke_cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$workdir/install.log" 2>&1 \
    || { cat "$workdir/install.log"; fail "cmake --install failed"; }

app="$prefix/bin/TavroFx"
program="$prefix/libexec/tavrofx/tavro-pdf-text"
desktop="$prefix/share/applications/$app_id.desktop"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
for file in "$app" "$program"; do
    [ -x "$file" ] || fail "${file#"$prefix"/} is not installed as a program"
done
for file in "$desktop" "$metainfo" "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" \
            "$prefix/share/doc/tavrofx/copyright" "$prefix/share/doc/tavrofx/changelog.Debian.gz" \
            "$prefix/share/man/man1/TavroFx.1.gz"; do
    [ -s "$file" ] || fail "${file#"$prefix"/} is missing or empty"
done
for size in 16 22 24 32 48 64 128 256 512; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [ -s "$png" ] || fail "no ${size}x${size} icon"
    # The PNG header's width and height (big-endian, bytes 16 to 23).
    read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{ print $3 * 256 + $4, $7 * 256 + $8 }')
    [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
done
# The user guide with every picture it shows, its links resolving inside the installed folder.
guide="$prefix/share/doc/tavrofx/user-guide.md"
[ -s "$guide" ] || fail "share/doc/tavrofx/user-guide.md is missing or empty"
links=$(grep -o '](\([^)#: ]*\)' "$guide" | sed 's/^](//' | sort -u)
[ -n "$(grep -o '](images/[^)]*\.png)' "$guide")" ] || fail "the installed guide shows no picture"
for link in $links; do
    [ -s "$prefix/share/doc/tavrofx/$link" ] || fail "the installed guide's link $link leads nowhere in share/doc/tavrofx"
done
# The same guide as a page for a browser: every picture the text shows, each installed beside it,
# and every link within the page leading to a heading of it.
page="$prefix/share/doc/tavrofx/user-guide.html"
[ -s "$page" ] || fail "share/doc/tavrofx/user-guide.html is missing or empty (is python3-markdown installed?)"
grep -q '<table>' "$page" || fail "the guide's page has no table: it was not made with its tables"
for picture in $(grep -o '](images/[^)]*\.png)' "$guide" | sed 's/^](//; s/)$//' | sort -u); do
    grep -qF "src=\"$picture\"" "$page" || fail "the guide's page does not show $picture"
done
for picture in $(grep -o 'src="[^"]*"' "$page" | sed 's/^src="//; s/"$//' | sort -u); do
    [ -s "$prefix/share/doc/tavrofx/$picture" ] || fail "the guide's page shows $picture, which is not installed"
done
for target in $(grep -o 'href="#[^"]*"' "$page" | sed 's/^href="#//; s/"$//' | sort -u); do
    grep -qF "id=\"$target\"" "$page" || fail "the guide's page links to #$target, which is no heading of it"
done
echo "installed tree complete under $prefix"

# The app reads PDFs through its program only: the PDF library is no part of its process.
# Listings are read whole before they are searched: under pipefail, a grep -q that stops at its
# match while ldd still writes fails the pipe (SIGPIPE), and on a busy machine it sometimes does.
app_libraries="$(ldd "$app")"
program_libraries="$(ldd "$program")"
if grep -qi poppler <<< "$app_libraries"; then
    fail "the installed app links the PDF library: $(grep -i poppler <<< "$app_libraries" | tr -s ' \t' ' ')"
fi
grep -qi poppler <<< "$program_libraries" || fail "the PDF program does not link the PDF library"
echo "the PDF library is linked by the PDF program alone"

# --help and --version answer without a display and exit 0; an unknown option exits 2. --help is
# asked as a menu entry or a terminal starts the app, by its name through PATH from another folder,
# where the name it was started by says nothing of where it is installed.
help=$(cd / && env -u DISPLAY PATH="$(dirname "$app"):$PATH" TavroFx --help 2>"$workdir/help.err")
status=$?
[ "$status" -eq 0 ] || { cat "$workdir/help.err"; fail "--help exited with status $status"; }
# Read from a here-string, not a pipe: grep -q leaves at its first match, and under pipefail the
# echo still writing the lines after it would fail the check with a broken pipe.
grep -q '^Usage: TavroFx' <<<"$help" || fail "--help printed no usage: $help"
grep -qF "User guide: $(realpath "$page")" <<<"$help" || grep -qF "User guide: $page" <<<"$help" \
    || fail "--help does not name the installed guide's page: $help"
version=$(env -u DISPLAY "$app" --version)
status=$?
[ "$status" -eq 0 ] && [ "$version" = "TavroFx $(sed -n 's/^project (TavroFx VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")" ] \
    || fail "--version printed \"$version\" with status $status"
env -u DISPLAY "$app" --no-such-option >/dev/null 2>&1
status=$?
[ "$status" -eq 2 ] || fail "an unknown option exited with status $status, not 2"
echo "--help and --version answer without a display (\"$version\")"

# The man page names where the guide is.
man_text="$(zcat "$prefix/share/man/man1/TavroFx.1.gz" | sed 's/\\-/-/g')"
grep -q 'share/doc/tavrofx/user-guide.html' <<< "$man_text" \
    || fail "the man page does not name share/doc/tavrofx/user-guide.html"
# What only helps to find a fault stands in a section of its own, not among the user's options.
everyday=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH DIAGNOSIS/p' <<< "$man_text")
grep -Eq 'pdf-text-program|TAVRO_ROAD_PROBE|TAVRO_PDF_TEXT' <<< "$everyday" \
    && fail "the man page lists a diagnosis option before its DIAGNOSIS section"
[ "$(sed -n '/^\.SH DIAGNOSIS/,/^\.SH EXIT/p' <<< "$man_text" | grep -Ec 'pdf-text-program|TAVRO_ROAD_PROBE|TAVRO_PDF_TEXT')" -ge 3 ] \
    || fail "the man page's DIAGNOSIS section lacks --pdf-text-program, TAVRO_PDF_TEXT or TAVRO_ROAD_PROBE"

# Nothing installed may lead back to the build tree.
if readelf -d "$app" "$program" | grep -Eq 'R(UN)?PATH'; then
    fail "an installed program carries a library search path"
fi

# The installed app finds the installed program, without a display and without TAVRO_PDF_TEXT.
found=$(env -u TAVRO_PDF_TEXT -u DISPLAY "$app" --pdf-text-program 2>"$workdir/lookup.err")
status=$?
[ "$status" -eq 0 ] || { cat "$workdir/lookup.err"; fail "the installed app did not find its PDF program (status $status: $found)"; }
[ "$(realpath "$found")" = "$(realpath "$program")" ] || fail "the installed app found \"$found\", not \"$program\""
echo "the installed app finds $found"

# Without the program the same question says so (status 1): the answer above is not a default.
mv "$program" "$program.away"
env -u TAVRO_PDF_TEXT -u DISPLAY "$app" --pdf-text-program >/dev/null 2>&1 && fail "found a PDF program that was moved away"
mv "$program.away" "$program"

# The installed program reads a real PDF's text (its argument is its parent's process id).
"$program" $$ <"$source_dir/tests/data/documents/reader-fixture.pdf" >"$workdir/pdf.txt" 2>"$workdir/pdf.err"
status=$?
[ "$status" -eq 0 ] || { cat "$workdir/pdf.err"; fail "the installed PDF program exited with status $status"; }
grep -q "quick brown fox" "$workdir/pdf.txt" || fail "the installed PDF program's text lacks the fixture's words"
echo "the installed PDF program reads the fixture PDF"

# The desktop entry starts the installed command and names the installed icon.
exec_line=$(sed -n '/^\[Desktop Entry\]/,/^\[Desktop Action/ s/^Exec=//p' "$desktop")
[ -x "$prefix/bin/${exec_line%% *}" ] || fail "the desktop entry's Exec ($exec_line) is not in bin/"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = "$app_id" ] || fail "the desktop entry's icon is not $app_id"
grep -q "^Categories=AudioVideo;Audio;" "$desktop" || fail "the desktop entry is not in AudioVideo;Audio;"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
    || fail "the metadata does not launch $app_id.desktop"
# The entry's "User Guide" action opens the installed page, by the prefix it was installed under.
[ "$(sed -n '/^\[Desktop Action user-guide\]/,$ s/^Exec=xdg-open //p' "$desktop")" = "$page" ] \
    || fail "the desktop entry's User Guide action does not open $page: $(grep '^Exec=' "$desktop" | tr '\n' ' ')"
if grep -q 'example\.\(org\|com\|net\)' "$metainfo"; then
    fail "the metadata names a placeholder address: $(grep 'example\.' "$metainfo")"
fi

if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$desktop" 2>&1)
    [ -z "$out" ] || { echo "$out"; fail "desktop-file-validate"; }
    echo "desktop-file-validate: clean"
else
    echo "desktop-file-validate not installed: entry not validated"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --pedantic "$metainfo" >"$workdir/appstream.log" 2>&1 \
        || { cat "$workdir/appstream.log"; fail "appstreamcli validate"; }
    echo "appstreamcli validate: $(tail -1 "$workdir/appstream.log")"
else
    echo "appstreamcli not installed: metadata not validated"
fi

# A package build installs through DESTDIR: the same tree, under the staging folder.
DESTDIR="$workdir/stage" cmake --install "$build" --prefix /usr >"$workdir/stage.log" 2>&1 \
    || { cat "$workdir/stage.log"; fail "cmake --install with DESTDIR failed"; }
for file in bin/TavroFx libexec/tavrofx/tavro-pdf-text "share/applications/$app_id.desktop"; do
    [ -e "$workdir/stage/usr/$file" ] || fail "DESTDIR install lacks usr/$file"
done
echo "DESTDIR install complete"

# With a display, the installed app opens its window and quits in order on SIGTERM.
if [ -n "${DISPLAY:-}" ]; then
    env -u TAVRO_PDF_TEXT "$app" >"$workdir/app.log" 2>&1 &
    app_pid=$!
    find_app_window "the installed app"
    # What a task bar and Alt+Tab show: the app's icon at every size from 16 to 256 pixels, for
    # the desktop to pick from. xprop names each picture in the property as "Icon (N x N):"; its
    # default length limit would stop it before the largest.
    icons=$(xprop -len 4000000 -id "$window" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
    [ "$icons" = "Icon (16 x 16) Icon (22 x 22) Icon (24 x 24) Icon (32 x 32) Icon (48 x 48) Icon (64 x 64) Icon (128 x 128) Icon (256 x 256) " ] \
        || fail "the window's _NET_WM_ICON does not hold the icon at 16 to 256 pixels: ${icons:-none}"
    echo "the window carries its icon at: $icons"
    # Window lists and task bars read the name as UTF-8 from _NET_WM_NAME, not the older WM_NAME.
    wm_name=$(xprop -id "$window" _NET_WM_NAME 2>/dev/null)
    [ "$wm_name" = '_NET_WM_NAME(UTF8_STRING) = "TavroFx"' ] \
        || fail "the window's _NET_WM_NAME is not \"TavroFx\" in UTF-8: ${wm_name:-none}"
    echo "the window is named for window lists: $wm_name"
    quit_app_on_sigterm "the installed app"
    echo "the installed app opened its window and quit on SIGTERM"
fi

# The way back: the removal the README gives takes away every file the install wrote and the
# app's own folders, and leaves the shared folders and another program's file in them.
cmake --install "$build" --prefix "$prefix" >"$workdir/reinstall.log" 2>&1 \
    || { cat "$workdir/reinstall.log"; fail "cmake --install (again, before the removal) failed"; }
touch "$prefix/share/applications/another-app.desktop"
cmake -P "$build/tavrofx-uninstall.cmake" >"$workdir/uninstall.log" 2>&1 \
    || { cat "$workdir/uninstall.log"; fail "the removal failed"; }
while read -r file; do
    [ ! -e "$file" ] || fail "the removal left ${file#"$prefix"/}"
done < "$build/install_manifest.txt"
for folder in share/doc/tavrofx libexec/tavrofx; do
    [ ! -e "$prefix/$folder" ] || fail "the removal left the app's folder $folder"
done
[ -e "$prefix/share/applications/another-app.desktop" ] || fail "the removal took another program's file"
echo "the removal left $(find "$prefix" -type f | wc -l) file(s): another program's"
