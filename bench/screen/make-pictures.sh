#!/bin/sh
# The screen benchmark's pictures, in DIR (made once; never committed). Each row has its own
# folder holding two pictures of one format and size: a-first.* in shades of magenta, the one
# shown at start, and b-next.* in shades of cyan, the one a key press brings; no viewer draws
# its own window in either colour, so the probe sees exactly the picture.
#   small/      400 x 300 BMP (start-up alone)
#   jpeg/       6000 x 4000 baseline JPEG        jpeg-progressive/  the same, progressive
#   gif/        4000 x 3000 GIF, 256 colours     bmp/               4000 x 3000 24-bit BMP
#   pcx8/ pcx24/  4000 x 3000 PCX, 8-bit palette and 24-bit RLE
#   png/ webp/ tiff/ avif/ heic/  6000 x 4000 photographs in those formats
#   jpeg-p3/ png16-p3/ heic-p3/  6000 x 4000 in Display P3, the profile embedded as phones
#               and cameras write it
#   patch-p3/   1000 x 750 JPEG of one P3 colour; expected holds that colour in sRGB
# Fixed seeds and one ImageMagick thread, so every run writes the same bytes.
# Needs Debian's imagemagick, libjpeg-turbo-progs, webp, libtiff-tools, libavif-bin and
# libheif-examples; g++ and liblcms2-dev build the profile.
set -eu
out=$1
IM=/usr/bin/convert
for tool in $IM cjpeg cwebp avifenc heif-enc; do
    command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install imagemagick" \
        "libjpeg-turbo-progs webp libavif-bin libheif-examples" >&2; exit 1; }
done
export MAGICK_THREAD_LIMIT=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A photograph-like grey (plasma, hard shapes, fine noise) mapped into the magenta family; the
# next picture swaps red and green, which puts it in the cyan family.
photo() { # W H SEED OUT.ppm
    $IM -seed "$3" -size "$1x$2" plasma:grey40-grey80 -colorspace Gray -blur 0x1.2 \
        -fill grey95 -draw "roundrectangle $(($1 / 8)),$(($2 / 6)) $(($1 / 3)),$(($2 / 2)) 40,40" \
        -fill grey10 -draw "ellipse $(($1 * 3 / 4)),$(($2 * 2 / 3)) $(($1 / 9)),$(($2 / 7)) 0,360" \
        -seed "$3" -attenuate 0.5 +noise Gaussian -colorspace sRGB \
        +level-colors '#a02090,#ff50f0' -depth 8 "$4"
}
p3=$tmp/display-p3.icc
profile() {
    [ -f "$p3" ] && return 0
    # shellcheck disable=SC2046
    g++ -O1 -o "$tmp/display-p3" "$(dirname "$0")/display_p3.cpp" $(pkg-config --cflags --libs lcms2)
    "$tmp/display-p3" "$p3"
}
swap() { $IM "$1" -separate -swap 0,1 -combine -depth 8 "$2"; }

make_row() { # FOLDER W H SEED
    [ -f "$out/$1.done" ] && return 0
    echo "screen pictures: $1" >&2
    rm -rf "${out:?}/$1"
    mkdir -p "$out/$1"
    photo "$2" "$3" "$4" "$tmp/a.ppm"
    swap "$tmp/a.ppm" "$tmp/b.ppm"
    for p in a b; do
        name=$([ $p = a ] && echo a-first || echo b-next)
        case $1 in
        small | bmp) $IM "$tmp/$p.ppm" -type TrueColor "BMP3:$out/$1/$name.bmp" ;;
        jpeg) cjpeg -quality 90 -outfile "$out/$1/$name.jpg" "$tmp/$p.ppm" ;;
        jpeg-progressive) cjpeg -quality 90 -progressive -outfile "$out/$1/$name.jpg" "$tmp/$p.ppm" ;;
        gif) $IM "$tmp/$p.ppm" +dither -colors 256 "$out/$1/$name.gif" ;;
        pcx8) $IM "$tmp/$p.ppm" +dither -colors 256 -type Palette "PCX:$out/$1/$name.pcx" ;;
        pcx24) $IM "$tmp/$p.ppm" -type TrueColor "PCX:$out/$1/$name.pcx" ;;
        png) $IM "$tmp/$p.ppm" -define png:compression-level=6 "PNG24:$out/$1/$name.png" ;;
        webp) cwebp -quiet -q 90 "$tmp/$p.ppm" -o "$out/$1/$name.webp" ;;
        tiff) $IM "$tmp/$p.ppm" -compress LZW "TIFF:$out/$1/$name.tiff" ;;
        avif)
            $IM "$tmp/$p.ppm" "PNG24:$tmp/$p.png"
            avifenc -j 1 --min 20 --max 30 "$tmp/$p.png" "$out/$1/$name.avif" >/dev/null ;;
        heic)
            $IM "$tmp/$p.ppm" "PNG24:$tmp/$p.png"
            heif-enc -q 80 "$tmp/$p.png" -o "$out/$1/$name.heic" >/dev/null ;;
        jpeg-p3)
            profile
            cjpeg -quality 90 -icc "$p3" -outfile "$out/$1/$name.jpg" "$tmp/$p.ppm" ;;
        png16-p3)
            profile
            $IM "$tmp/$p.ppm" -depth 16 -profile "$p3" -define png:compression-level=6 \
                "PNG48:$out/$1/$name.png" ;;
        patch-p3)
            profile
            if [ $p = a ]; then colour="rgb(200,60,180)"; else colour="rgb(40,190,200)"; fi
            $IM -size "$2x$3" "xc:$colour" -depth 8 "$tmp/$p.ppm"
            cjpeg -quality 100 -sample 1x1 -icc "$p3" -outfile "$out/$1/$name.jpg" "$tmp/$p.ppm"
            "$tmp/display-p3" "$p3" 200 60 180 >"$out/$1/expected" ;;
        heic-p3)
            profile
            $IM "$tmp/$p.ppm" -profile "$p3" "PNG24:$tmp/$p.png"
            heif-enc -q 80 "$tmp/$p.png" -o "$out/$1/$name.heic" >/dev/null ;;
        esac
    done
    touch "$out/$1.done"
}

mkdir -p "$out"
make_row small 400 300 301
make_row jpeg 6000 4000 302
make_row jpeg-progressive 6000 4000 302
make_row gif 4000 3000 303
make_row bmp 4000 3000 303
make_row pcx8 4000 3000 303
make_row pcx24 4000 3000 303
for format in png webp tiff avif heic jpeg-p3 png16-p3 heic-p3; do
    make_row $format 6000 4000 302
done
make_row patch-p3 1000 750 304
