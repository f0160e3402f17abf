#!/bin/sh
# Makes the benchmarks' large inputs in DIR (bench/inputs by default; never committed):
#   gif-photo-4000x3000.gif, gif-interlaced-4000x3000.gif, gif-art-4000x3000.gif,
#   gif-anim-500x400x200.gif, pcx-8bit-4000x3000-{rle,raw}.pcx, pcx-8bit-art-4000x3000-rle.pcx,
#   pcx-24bit-4000x3000-{rle,raw}.pcx, jpeg-{baseline,progressive,grey}-6000x4000.jpg
# Fixed seeds and one ImageMagick thread, so every run writes the same bytes with the same tool
# versions; DIR/SHA256SUMS tells whether two machines compare the same files.
# Needs Debian's imagemagick, netpbm, libjpeg-turbo-progs and python3.
# Usage: bench/make-inputs.sh [DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/inputs}
# The Debian program by its path: another "convert" may come first on PATH.
IM=/usr/bin/convert
for tool in $IM cjpeg ppmtopcx python3; do
    command -v "$tool" >/dev/null ||
        { echo "missing $tool: apt-get install imagemagick netpbm libjpeg-turbo-progs python3" >&2; exit 1; }
done
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export MAGICK_THREAD_LIMIT=1 # threads may change the noise and quantiser bytes

# A photograph-like source: smooth plasma, a few hard shapes, fine noise (the hard case for
# LZW and RLE, about the entropy of a camera picture as JPEG).
photo() { # W H SEED OUT
    $IM -seed "$3" -size "$1x$2" plasma:'#405070-#e0c090' -blur 0x1.2 \
        -fill '#f4ead8' -draw "roundrectangle $(($1 / 8)),$(($2 / 6)) $(($1 / 3)),$(($2 / 2)) 40,40" \
        -fill '#182030' -draw "ellipse $(($1 * 3 / 4)),$(($2 * 2 / 3)) $(($1 / 9)),$(($2 / 7)) 0,360" \
        -stroke '#ffffff' -strokewidth 7 -draw "line 0,$(($2 / 3)) $(($1 - 1)),$(($2 - 1))" \
        -seed "$3" -attenuate 0.6 +noise Gaussian -depth 8 "$4"
}
echo "sources..." >&2
photo 4000 3000 101 "$tmp/photo4000.ppm"
photo 6000 4000 102 "$tmp/photo6000.ppm"
# Flat-colour art: few colours, no dithering, long runs (the easy case).
$IM -seed 103 -size 800x600 plasma:fractal -blur 0x3 -filter point -resize 4000x3000! \
    +dither -colors 20 "$tmp/art4000.png"

echo "GIF..." >&2
$IM "$tmp/photo4000.ppm" -dither FloydSteinberg -colors 256 "$tmp/photo256.png"
$IM "$tmp/photo256.png" -interlace none "$out/gif-photo-4000x3000.gif"
$IM "$tmp/photo256.png" -interlace GIF "$out/gif-interlaced-4000x3000.gif"
$IM "$tmp/art4000.png" "$out/gif-art-4000x3000.gif"

# 200 frames of 500x400 on one palette: a still backdrop with a moving panel and a bouncing
# disc; -layers Optimize leaves sub-rectangles with transparent pixels, the frames a player
# has to compose.
$IM -seed 104 -size 500x400 plasma:'#203040-#90a0b0' -depth 8 "$tmp/backdrop.ppm"
$IM -seed 105 -size 700x500 plasma:fractal -depth 8 "$tmp/panel.ppm"
$IM "$tmp/backdrop.ppm" "$tmp/panel.ppm" +append +dither -colors 255 -unique-colors "$tmp/palette.gif"
mkdir "$tmp/frames"
i=0
while [ $i -lt 200 ]; do
    x=$((30 + (i * 7) % 440)) y=$((40 + (i * 11) % 320))
    $IM "$tmp/backdrop.ppm" \( "$tmp/panel.ppm" -crop "180x140+$((i * 2))+$((i * 3 / 2))" +repage \) \
        -geometry +290+30 -composite -fill '#f0c000' -stroke '#000000' \
        -draw "circle $x,$y $((x + 22)),$y" "$tmp/frames/f$(printf %03d $i).ppm"
    i=$((i + 1))
done
$IM -delay 4 -loop 0 "$tmp/frames/f*.ppm" +dither -remap "$tmp/palette.gif" -layers Optimize \
    "$out/gif-anim-500x400x200.gif"

echo "PCX..." >&2
$IM "$tmp/photo256.png" -type Palette "PCX:$out/pcx-8bit-4000x3000-rle.pcx"
$IM "$tmp/art4000.png" -type Palette "PCX:$out/pcx-8bit-art-4000x3000-rle.pcx"
ppmtopcx -24bit "$tmp/photo4000.ppm" >"$out/pcx-24bit-4000x3000-rle.pcx" 2>/dev/null
# The uncompressed ones: the same pictures with their runs written out (encoding 0).
python3 - "$out" <<'EOF'
import sys
out = sys.argv[1]
for name in ("pcx-8bit-4000x3000", "pcx-24bit-4000x3000"):
    data = open("%s/%s-rle.pcx" % (out, name), "rb").read()
    head = bytearray(data[:128])
    bpl, planes = head[66] | head[67] << 8, head[65]
    rows = (head[10] | head[11] << 8) - (head[6] | head[7] << 8) + 1
    need = bpl * planes * rows
    raw = bytearray()
    p = 128
    while len(raw) < need:
        b = data[p]
        p += 1
        if b >= 0xC0:
            raw += bytes([data[p]]) * (b & 0x3F)
            p += 1
        else:
            raw.append(b)
    del raw[need:]
    head[2] = 0
    tail = data[-769:] if planes == 1 else b""
    open("%s/%s-raw.pcx" % (out, name), "wb").write(bytes(head) + bytes(raw) + tail)
EOF

echo "JPEG..." >&2
cjpeg -quality 90 -optimize -outfile "$out/jpeg-baseline-6000x4000.jpg" "$tmp/photo6000.ppm"
cjpeg -quality 90 -progressive -outfile "$out/jpeg-progressive-6000x4000.jpg" "$tmp/photo6000.ppm"
cjpeg -quality 90 -grayscale -outfile "$out/jpeg-grey-6000x4000.jpg" "$tmp/photo6000.ppm"

(cd "$out" && sha256sum -- *.gif *.pcx *.jpg >SHA256SUMS)
echo "bench inputs in $out" >&2
