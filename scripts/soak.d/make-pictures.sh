#!/usr/bin/env bash
# Makes the soak run's picture folder. Usage: make-pictures.sh REPO SCRATCH OUT [CORPUS]
# Every kind the viewer shows: small samples, large JPEGs (baseline, progressive, grey),
# large GIF and PCX, animations up to huge ones, the malformed files of tools/make-hostile.py
# and, when a corpus folder is given, its pictures.
# The first picture in name order ("aaa-...") is a sound JPEG: the one on the command line.
set -euo pipefail
repo=$1 tmp=$2 out=$3 corpus=${4:-}
IM=/usr/bin/convert
export MAGICK_THREAD_LIMIT=1

python3 "$repo/scripts/make-samples.py" "$tmp/samples" >/dev/null
for f in "$tmp/samples"/*; do cp "$f" "$out/sample-$(basename "$f")"; done
cp "$tmp/samples/field.jpg" "$out/aaa-first.jpg"

# Large inputs: the benchmark set (6000x4000 JPEGs, 4000x3000 GIF and PCX, a 200-frame
# animation), kept in SCRATCH between attempts.
if [ ! -f "$tmp/bench/SHA256SUMS" ]; then
    echo "soak: benchmark inputs (a few minutes)..."
    sh "$repo/bench/make-inputs.sh" "$tmp/bench" 2>"$tmp/bench.log"
fi
for f in "$tmp/bench"/*.gif "$tmp/bench"/*.pcx "$tmp/bench"/*.jpg; do
    cp "$f" "$out/bench-$(basename "$f")"
done

echo "soak: pictures of our own..."
$IM -size 800x600 gradient:'#103050-#e0a040' -attenuate 0.3 +noise Gaussian "$tmp/mid.ppm"
cjpeg -quality 85 -progressive -outfile "$out/own-progressive-800x600.jpg" "$tmp/mid.ppm"
cjpeg -quality 85 -outfile "$out/own-baseline-800x600.jpg" "$tmp/mid.ppm"
$IM "$tmp/mid.ppm" -type Palette "PCX:$out/own-pcx-8bit-800x600.pcx"
$IM "$tmp/mid.ppm" -type TrueColor "PCX:$out/own-pcx-24bit-800x600.pcx"
ppmtopcx -24bit "$tmp/mid.ppm" >"$out/own-pcx-24bit-planes-800x600.pcx" 2>/dev/null
$IM "$tmp/mid.ppm" -type TrueColor "BMP3:$out/own-24bit-800x600.bmp"
$IM "$tmp/mid.ppm" -colors 256 -type Palette "BMP3:$out/own-8bit-800x600.bmp"
$IM "$tmp/mid.ppm" -resize 48x48! "$out/own-48.ico"

# Animations: a small one, and huge ones whose every frame is a full-size picture
# (their frame caches must stay bounded).
anim() { # W H FRAMES OUTFILE
    local w=$1 h=$2 n=$3 dir="$tmp/anim-$1x$2x$3"
    mkdir -p "$dir"
    $IM -size "${w}x${h}" gradient:'#2040a0-#f0e0a0' -colors 32 +dither "$dir/base.gif"
    for i in $(seq -w 1 "$n"); do
        local x=$((10#$i * (w - w / 5) / n))
        $IM "$dir/base.gif" -fill '#c02020' -draw "rectangle $x,$((h / 3)) $((x + w / 5)),$((h * 2 / 3))" \
            +dither -colors 32 "$dir/f$i.gif"
    done
    $IM -delay 5 -loop 0 "$dir"/f*.gif "$4"
}
anim 160 120 12 "$out/own-anim-small-160x120x12.gif"
anim 1600 1200 60 "$out/own-anim-huge-1600x1200x60.gif"
anim 3000 2000 16 "$out/own-anim-huge-3000x2000x16.gif"

echo "soak: hostile files..."
python3 "$repo/tools/make-hostile.py" "$tmp/hostile" 2>/dev/null
# Regular files only: a FIFO among them would block the copy.
for f in "$tmp/hostile"/*; do [ -f "$f" ] && cp "$f" "$out/hostile-$(basename "$f")"; done

if [ -n "$corpus" ]; then
    echo "soak: corpus files from $corpus..."
    (cd "$corpus" &&
        find . -type f \( -iname '*.gif' -o -iname '*.bmp' -o -iname '*.ico' -o -iname '*.jpg' \
            -o -iname '*.jpeg' -o -iname '*.pcx' -o -iname '*.wmf' -o -iname '*.emf' \) -print) |
        while read -r f; do
            name=$(echo "${f#./}" | tr '/ ' '__')
            cp "$corpus/$f" "$out/corpus-$name"
        done
else
    echo "soak: no corpus folder (--corpus DIR or ORBELIN_CORPUS_DIR); going on without"
fi
