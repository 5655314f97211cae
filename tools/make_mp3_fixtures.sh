#!/usr/bin/env bash
# Remakes the MP3 encodes in tests/data/mp3 that the jump tests compare with a decode from the
# start. Needs Debian's lame and ffmpeg (apt-get install lame ffmpeg). The source is a few seconds
# of tones, a tremolo and noise bursts: transients make the encoder borrow through the reservoir.
# Encoders' versions change their bytes; the tests need only that each file keeps its kind.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/tests/data/mp3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

source_wav () # seconds rate channels file
{
    local expr='0.25*sin(2*PI*440*t)*(1+sin(2*PI*3*t))/2+0.3*(random(0)-0.5)*lt(mod(t\,0.37)\,0.06)+0.1*sin(2*PI*(200+300*t)*t)'
    local layout="$expr"
    [[ "$3" == 2 ]] && layout="$expr|0.25*sin(2*PI*660*t)+0.3*(random(1)-0.5)*lt(mod(t+0.1\,0.29)\,0.05)"
    ffmpeg -v error -y -f lavfi -i "aevalsrc=${layout}:s=$2:d=$1" -c:a pcm_s16le "$4"
}

source_wav 4 44100 2 "$work/s44.wav"
source_wav 6 22050 2 "$work/s22.wav"
source_wav 10 8000 1 "$work/s8.wav"
source_wav 2.5 44100 2 "$work/a.wav"
source_wav 2 48000 2 "$work/b48.wav"

lame --quiet -b 128 "$work/s44.wav" "$out/cbr128.mp3"
lame --quiet -V 2 "$work/s44.wav" "$out/vbr_v2.mp3"
lame --quiet -V 6 "$work/s44.wav" "$out/vbr_v6.mp3"
lame --quiet -b 48 "$work/s22.wav" "$out/mpeg2_22k_cbr.mp3"
lame --quiet -V 5 "$work/s22.wav" "$out/mpeg2_22k_vbr.mp3"
lame --quiet -m m -V 6 "$work/s8.wav" "$out/mpeg25_8k_mono.mp3"
lame --quiet -p -V 4 "$work/s44.wav" "$out/crc.mp3"

# Two files one after the other: the second one's tag frame lies inside the stream.
lame --quiet -V 5 "$work/a.wav" "$work/a.mp3"
lame --quiet -b 128 "$work/a.wav" "$work/b.mp3"
cat "$work/a.mp3" "$work/b.mp3" > "$out/concatenated.mp3"

# An ID3v2 tag whose size leaves out the zero padding after it, then an encode with its tag frame.
lame --quiet -V 5 "$work/a.wav" "$work/c.mp3"
{
    printf 'ID3\x03\x00\x00\x00\x00\x00\x1a'                     # 26 bytes of frames
    printf 'TIT2\x00\x00\x00\x10\x00\x00\x00padded tag test'     # 10 + 16 bytes
    head -c 1500 /dev/zero
    cat "$work/c.mp3"
} > "$out/id3_zero_padding.mp3"

# Another muxer's tags and tag frame, 48 kHz; and Layer II in an .mp3 file.
ffmpeg -v error -y -i "$work/b48.wav" -c:a libmp3lame -q:a 3 -metadata title=fixture "$out/ffmpeg_48k.mp3"
ffmpeg -v error -y -i "$work/s44.wav" -t 3 -c:a mp2 -b:a 128k -f mp2 "$out/layer2.mp3"
ls -l "$out"

# The gapless set: each encode with the first 1,152 and the last 576 frames of a gapless decode by
# another decoder (lame's own where it reads the file, else mpg123's), as 16-bit WAV, and the
# decode's length in gapless/lengths.txt. Needs mpg123 too (apt-get install mpg123).
gapless="$out/gapless"
mkdir -p "$gapless"
tones='0.3*sin(2*PI*440*t)+0.2*sin(2*PI*1234*t)*sin(2*PI*3*t)|0.3*sin(2*PI*660*t)+0.1*sin(2*PI*3000*t)'
ffmpeg -v error -y -f lavfi -i "aevalsrc=0.5*sin(2*PI*400*t)|0.5*sin(2*PI*400*t+1):s=48000:d=2" -c:a pcm_s16le "$work/loop.wav"
ffmpeg -v error -y -f lavfi -i "aevalsrc=${tones}:s=44100:d=1" -c:a pcm_s16le "$work/t44.wav"
ffmpeg -v error -y -f lavfi -i "aevalsrc=${tones}:s=22050:d=1" -c:a pcm_s16le "$work/t22.wav"
ffmpeg -v error -y -f lavfi -i "aevalsrc=0.3*sin(2*PI*440*t)+0.2*sin(2*PI*1234*t)*sin(2*PI*3*t):s=8000:d=1" -c:a pcm_s16le "$work/t8.wav"

# A 96,000-frame loop of whole 400 Hz cycles, CBR and VBR.
lame --quiet -b 192 "$work/loop.wav" "$gapless/loop_cbr192.mp3"
lame --quiet -V 2 "$work/loop.wav" "$gapless/loop_vbr_v2.mp3"
lame --quiet -b 128 "$work/t44.wav" "$gapless/cbr.mp3"
lame --quiet -V 4 "$work/t44.wav" "$gapless/vbr.mp3"
lame --quiet --abr 96 "$work/t44.wav" "$gapless/abr_32k.mp3"
lame --quiet -V 5 "$work/t22.wav" "$gapless/mpeg2.mp3"
lame --quiet -m m -V 6 "$work/t8.wav" "$gapless/mpeg25_mono.mp3"
lame --quiet -p -b 128 "$work/t44.wav" "$gapless/crc.mp3"
lame --quiet -t -b 128 "$work/t44.wav" "$gapless/no_tag.mp3"
ffmpeg -v error -y -i "$work/t44.wav" -c:a libmp3lame -q:a 4 "$gapless/ffmpeg.mp3"
# 10 KB of bytes that are no frames (0xff among them) before the CBR encode.
python3 -c 'import random,sys; r=random.Random(93); sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(10240)))' > "$work/junk"
cat "$work/junk" "$gapless/cbr.mp3" > "$gapless/junk_first.mp3"

: > "$gapless/lengths.txt"
for f in "$gapless"/*.mp3; do
    name=$(basename "$f" .mp3)
    if [[ "$name" != no_tag && "$name" != junk_first ]] && lame --quiet --decode "$f" "$work/ref.wav" 2>/dev/null; then
        by=lame
    else
        mpg123 -q -w "$work/ref.wav" "$f"; by=mpg123
    fi
    frames=$(ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 "$work/ref.wav")
    ffmpeg -v error -y -i "$work/ref.wav" -filter_complex \
        "[0:a]asplit[a][b];[a]atrim=end_sample=1152[h];[b]atrim=start_sample=$((frames - 576)),asetpts=PTS-STARTPTS[t];[h][t]concat=n=2:v=0:a=1" \
        -c:a pcm_s16le -map_metadata -1 -fflags +bitexact "$gapless/$name.ref.wav"
    echo "$name $frames $by" >> "$gapless/lengths.txt"
done
cat "$gapless/lengths.txt"
