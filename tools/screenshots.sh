#!/usr/bin/env bash
# Makes the user guide's pictures (docs/images/*.png): starts the built app under Xvfb (with the
# openbox window manager when installed, and a JACK dummy server when jackd is, so the device
# opens), loads a generated audio file, a picture and a text, opens each panel in turn with xdotool
# and saves the window. Run it again whenever the look changes.
#
#   tools/screenshots.sh [APP]      APP: default build/release/TavroFx_artefacts/Release/TavroFx,
#                                   else build/test/TavroFx_artefacts/Release/TavroFx
#
# Needs xvfb, xdotool and ImageMagick's import and convert; pngquant (if installed) makes the files
# smaller. The coordinates are the window's at its start size of 1200 x 800, as in
# tests/smoke/road_smoke.sh.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${TAVRO_SHOTS_DIR:-$root/docs/images}"

app="${1:-}"
if [ -z "$app" ]; then
    for candidate in "$root/build/release/TavroFx_artefacts/Release/TavroFx" "$root/build/test/TavroFx_artefacts/Release/TavroFx"; do
        [ -x "$candidate" ] && { app="$candidate"; break; }
    done
fi
[ -x "$app" ] || { echo "no built app (run ./run.sh or ./test.sh first, or name it)" >&2; exit 1; }
for tool in xvfb-run xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "$tool not found (apt-get install xvfb xdotool imagemagick)" >&2; exit 1; }
done

# The rest runs on a display of its own.
if [ -z "${TAVRO_SHOTS_INNER:-}" ]; then
    TAVRO_SHOTS_INNER=1 exec xvfb-run -a -s "-screen 0 1280x900x24 -noreset" "$0" "$app"
fi

workdir=$(mktemp -d)
export HOME="$workdir"
export JACK_DEFAULT_SERVER="tavrofx-shots-$$"
export JACK_NO_AUDIO_RESERVATION=1
cleanup() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
    [ -n "${jack_pid:-}" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
    rm -rf "$workdir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A minute of music-like sound (a chord progression over a beat), a picture and a text.
python3 - "$workdir" <<'PY' || fail "could not write the sample files"
import math, struct, sys, wave, zlib
folder = sys.argv[1]
rate, seconds, bpm = 44100, 40, 120
chords = [(220.0, 277.2, 329.6), (196.0, 246.9, 293.7), (174.6, 220.0, 261.6), (196.0, 246.9, 311.1)]
out = wave.open(folder + "/song.wav", "wb")
out.setnchannels(2); out.setsampwidth(2); out.setframerate(rate)
beat = int(rate * 60 / bpm)
frames = bytearray()
for i in range(rate * seconds):
    t = i / rate
    chord = chords[(i // (beat * 4)) % len(chords)]
    pad = sum(math.sin(2 * math.pi * f * t) for f in chord) / 3
    into = (i % beat) / rate
    kick = math.sin(2 * math.pi * (50 + 90 * math.exp(-into * 30)) * into) * math.exp(-into * 9)
    hat = (((i * 1103515245 + 12345) >> 8) % 2000 / 1000.0 - 1.0) * math.exp(-((i + beat // 2) % beat) / rate * 60) * 0.25
    left = 0.35 * pad * (0.7 + 0.3 * math.sin(t * 0.5)) + 0.5 * kick + hat
    right = 0.35 * pad * (0.7 + 0.3 * math.cos(t * 0.5)) + 0.5 * kick - hat
    frames += struct.pack("<hh", int(max(-1, min(1, left)) * 32000), int(max(-1, min(1, right)) * 32000))
out.writeframes(bytes(frames)); out.close()
with open(folder + "/words.txt", "w") as f:
    f.write("The quiet river carries a bright song through the dark forest, and thunder answers "
            "from the mountains while the morning light grows warm and gentle.\n")
w, h = 160, 120
rows = b"".join(b"\0" + bytes(v for x in range(w) for v in (int(255 * x / w), int(255 * y / h), int(128 + 127 * math.sin((x + y) / 9.0))))
                for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
with open(folder + "/picture.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY

if command -v openbox >/dev/null; then
    openbox --config-file /dev/null >/dev/null 2>&1 &
    wm_pid=$!
    sleep 0.5
fi
if command -v jackd >/dev/null; then
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$workdir/jack.log" 2>&1 &
    jack_pid=$!
    sleep 1
fi

"$app" >"$workdir/app.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 200); do
    kill -0 "$app_pid" 2>/dev/null || { cat "$workdir/app.log"; fail "the app exited during start"; }
    window=$(xdotool search --pid "$app_pid" --name '^TavroFx$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no TavroFx window"
sleep 2
# The pictures show the window at its start size, where every label is whole.
size=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
[ "$size" = "1200x800" ] || fail "the window is $size, not its start size of 1200x800"

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
park_mouse() { xdotool mousemove --window "$window" 1195 795; }
# The framework's own file dialog (no zenity or kdialog here), filled in as the smoke tests do,
# with time for drawing on a busy machine.
# shellcheck source=../tests/smoke/smoke_common.sh
source "$root/tests/smoke/smoke_common.sh"
choose_file_settle=2
choose_file_after=2
panel_x() { echo $((82 + $1 * 129)); }
toggle_panel() { click "$(panel_x "$1")" 323; sleep 1.2; }
distortion_menu() { click "$(panel_x 0)" 323; sleep 0.6; xdotool mousemove --window "$window" 55 "$1" click 1; sleep 1.2; }

mkdir -p "$out"
# shot NAME [GEOMETRY]: the window's contents (1200 x 800), or the part GEOMETRY (WxH+X+Y) of it,
# at the size the app draws it (a reduced picture blurs the small words) and reduced to a palette.
shot() {
    park_mouse; sleep 0.8
    import -window "$window" "$workdir/$1.png" || fail "could not save $1"
    local crop=()
    [ -n "${2:-}" ] && crop=(-crop "$2" +repage)
    convert "$workdir/$1.png" "${crop[@]}" -strip "$out/$1.png"
    if command -v pngquant >/dev/null; then
        pngquant --force --skip-if-larger --strip --quality 40-80 --output "$out/$1.png" "$out/$1.png" || true
    else
        convert "$out/$1.png" -colors 64 "$out/$1.png"
    fi
    echo "$out/$1.png: $(stat -c %s "$out/$1.png") bytes"
}
# panel_shot NAME HEIGHT: the row of panel buttons and the panel under it.
panel_shot() { shot "$1" "1200x$(($2 + 50))+0+300"; }

click 65 42; choose_file "Select a WAV file" "$workdir/song.wav"
click 339 35            # LOOP, so that the file plays throughout
click 163 43; sleep 3   # PLAY: the meters and views move
shot main-window-top 1200x345+0+0

toggle_panel 7; sleep 1; shot main-window; panel_shot panel-smart-eq 491; toggle_panel 7
distortion_menu 347; panel_shot panel-distortion 161; distortion_menu 411
toggle_panel 1; panel_shot panel-stereo-utility 161; toggle_panel 1
toggle_panel 2; panel_shot panel-delayverb 161; toggle_panel 2
toggle_panel 3; panel_shot panel-atomizer 161; toggle_panel 3
toggle_panel 4; click 47 359; choose_file "Select an image file" "$workdir/picture.png"; panel_shot panel-image 231; toggle_panel 4
toggle_panel 5; click 165 378; sleep 1; panel_shot panel-timepro 161; toggle_panel 5
toggle_panel 6; click 48 357; choose_file "Select a document file" "$workdir/words.txt"; click 180 357; sleep 2
panel_shot panel-reader 161; toggle_panel 6
toggle_panel 8; sleep 1; panel_shot panel-finalizer 491; toggle_panel 8
# The recording panel opens over the window's right-hand part.
click 501 43; sleep 1.5; shot panel-capture 920x510+280+35; xdotool key --window "$window" Escape; sleep 0.5
