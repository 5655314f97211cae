#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its drawing, packaging/icons/tavrofx.svg, into
# packaging/icons/<size>/tavrofx.png (committed, so a build needs no renderer). Run it again after
# changing the drawing. Needs rsvg-convert (librsvg2-bin) and optipng or pngquant if installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
icons="$root/packaging/icons"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert not found: apt-get install librsvg2-bin" >&2; exit 1; }
for size in 16 22 24 32 48 64 128 256 512; do
    mkdir -p "$icons/$size"
    rsvg-convert -w "$size" -h "$size" "$icons/tavrofx.svg" -o "$icons/$size/tavrofx.png"
    if command -v pngquant >/dev/null; then
        pngquant --force --skip-if-larger --strip --quality 80-100 --output "$icons/$size/tavrofx.png" "$icons/$size/tavrofx.png" || true
    fi
    if command -v optipng >/dev/null; then optipng -quiet -o5 -strip all "$icons/$size/tavrofx.png"; fi
    echo "$size: $(stat -c %s "$icons/$size/tavrofx.png") bytes"
done
