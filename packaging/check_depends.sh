#!/usr/bin/env bash
# Refuses a Debian package that would not start where apt installs it: every library a program
# in the package links (its NEEDED entries) must come from a package its Depends names. Without
# dpkg-shlibdeps, CPack writes only the dependencies listed by hand, and apt then installs a
# TavroFx that stops at its first missing library.
#
# Usage: check_depends.sh PACKAGE.deb
# Exits 0 when every library is covered, 1 with the list of what is not, 2 when the package
# cannot be read.
set -uo pipefail

deb="${1:?usage: check_depends.sh PACKAGE.deb}"
name="$(basename "$deb")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for tool in dpkg-deb dpkg objdump; do
    command -v "$tool" >/dev/null || { echo "check_depends: $tool is not installed: $name cannot be checked" >&2; exit 2; }
done
dpkg-deb -x "$deb" "$work/root" 2>"$work/err" || { echo "check_depends: cannot unpack $name: $(cat "$work/err")" >&2; exit 2; }
depends="$(dpkg-deb -f "$deb" Depends 2>/dev/null)"

# The package names Depends allows, every alternative counted: "a (>= 1) | b:any, c" gives a, b, c.
allowed="$(tr ',|' '\n\n' <<< "$depends" | sed 's/([^)]*)//g; s/\[[^]]*\]//g; s/:[a-z0-9-]*//; s/[[:space:]]//g' | grep -v '^$' | sort -u)"

# The installed packages holding a library of that name in a library folder (not the 32-bit
# folders of a 64-bit system's compatibility packages).
owners_of() {
    dpkg -S "*/$1" 2>/dev/null | grep -v '^diversion' | grep -E ": /(usr/)?lib" | grep -Ev ": /(usr/)?lib(32|x32)/" \
        | sed 's/[:,].*//' | sort -u
}

missing=()
checked=0
while IFS= read -r -d '' program; do
    needed="$(objdump -p "$program" 2>/dev/null | awk '$1 == "NEEDED" { print $2 }')" || continue
    [ -n "$needed" ] || continue
    checked=$((checked + 1))
    for soname in $needed; do
        owners="$(owners_of "$soname")"
        if [ -z "$owners" ]; then
            missing+=("${program#"$work/root/"}: $soname (no installed package holds it)")
            continue
        fi
        covered=false
        for owner in $owners; do
            grep -qxF "$owner" <<< "$allowed" && covered=true
        done
        $covered || missing+=("${program#"$work/root/"}: $soname (package $(tr '\n' ' ' <<< "$owners" | sed 's/ $//; s/ / or /g'))")
    done
done < <(find "$work/root" -type f -perm -u+x -print0)

if [ "$checked" -eq 0 ]; then
    echo "check_depends: $name holds no program that links a library: nothing to check it against" >&2
    exit 2
fi

if [ "${#missing[@]}" -gt 0 ]; then
    {
        echo "check_depends: $name would not start once installed: its Depends lacks the packages of ${#missing[@]} librar$([ "${#missing[@]}" -eq 1 ] && echo y || echo ies) its programs link:"
        printf '  %s\n' "${missing[@]}"
        echo "Depends: ${depends:-(none)}"
    } >&2
    exit 1
fi
echo "check_depends: $name names the package of every library its $checked program(s) link"
