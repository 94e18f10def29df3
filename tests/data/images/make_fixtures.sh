#!/bin/sh
# Makes the pictures that the image plug-in's tests decode, and beside each one
# expected/NAME.bmp: the same picture as ImageMagick shows it (transparency laid on black,
# Exif orientation applied), as a 24-bit BMP. Needs ImageMagick's convert and python3.
# The files are committed; run this only to make them again.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p expected

# Sources: a plasma (every pixel different) and four flat quadrants for the JPEGs, whose
# 8x8 blocks then survive compression almost unchanged.
convert -seed 7 -size 40x30 plasma:fractal "$work/plasma.png"
convert -size 24x16 xc:'#e01010' xc:'#10c010' +append \
        \( -size 24x16 xc:'#1010e0' xc:'#f0f0f0' +append \) -append "$work/quadrants.png"

# PNG: 16 bits per sample; 4-bit grey; a palette with partly transparent entries;
# Adam7-interlaced RGBA.
convert "$work/plasma.png" -depth 16 PNG48:rgb16.png
convert -seed 3 -size 40x30 plasma:fractal -colorspace Gray -depth 4 grey4.png
python3 - "$work" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
w, h = 20, 12
palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (200, 100, 50), (255, 255, 255)]
alphas = [255, 128, 0, 64]          # the last entry has no alpha: opaque
rows = b''.join(b'\0' + bytes((x // 4 + y // 4) % 5 for x in range(w)) for y in range(h))
png = b'\x89PNG\r\n\x1a\n'
png += chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 3, 0, 0, 0))
png += chunk(b'PLTE', b''.join(bytes(c) for c in palette))
png += chunk(b'tRNS', bytes(alphas))
png += chunk(b'IDAT', zlib.compress(rows, 9))
png += chunk(b'IEND', b'')
open('palette-alpha.png', 'wb').write(png)
PY
convert "$work/plasma.png" \( -size 30x40 gradient:white-black -rotate 90 \) -alpha off \
        -compose CopyOpacity -composite -interlace PNG PNG32:interlaced-alpha.png
# Opaque pictures, which are read straight into the output rows: Adam7-interlaced RGB, a
# palette without transparency; and RGB with a transparency key, which is not opaque.
convert rgb16.png -depth 8 -interlace PNG PNG24:interlaced.png
python3 - <<'PY'
import struct, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
def png(w, h, depth, ctype, rows, extra=b''):
    out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, ctype, 0, 0, 0))
    out += extra + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')
    return out
w, h = 20, 12
# RGB with a transparency key: (30, 200, 90) is transparent wherever it appears.
def rgb(x, y):
    return (30, 200, 90) if (x + 2 * y) % 7 == 0 else (x * 12, y * 20, 255 - x * 6)
rows = b''.join(b'\0' + b''.join(bytes(rgb(x, y)) for x in range(w)) for y in range(h))
open('rgb-key.png', 'wb').write(png(w, h, 8, 2, rows, chunk(b'tRNS', struct.pack('>HHH', 30, 200, 90))))
# An opaque palette of five colours.
palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (200, 100, 50), (255, 255, 255)]
rows = b''.join(b'\0' + bytes((x // 4 + y // 4) % 5 for x in range(w)) for y in range(h))
open('palette.png', 'wb').write(png(w, h, 8, 3, rows, chunk(b'PLTE', b''.join(bytes(c) for c in palette))))
PY

# JPEG: baseline, progressive, grey, CMYK (Adobe, inverted inks), and the baseline with an
# Exif block saying that it must be turned a quarter clockwise to be seen upright.
convert "$work/quadrants.png" -quality 92 baseline.jpg
convert "$work/quadrants.png" -quality 92 -interlace Plane progressive.jpg
convert "$work/plasma.png" -colorspace Gray -quality 90 grey.jpg
convert "$work/quadrants.png" -colorspace CMYK -quality 92 cmyk.jpg
python3 - <<'PY'
import struct
tiff = b'II*\0' + struct.pack('<I', 8) + struct.pack('<H', 1)
tiff += struct.pack('<HHIHH', 0x0112, 3, 1, 6, 0) + struct.pack('<I', 0)
payload = b'Exif\0\0' + tiff
jpeg = open('baseline.jpg', 'rb').read()
app1 = b'\xff\xe1' + struct.pack('>H', len(payload) + 2) + payload
open('exif-rotated.jpg', 'wb').write(jpeg[:2] + app1 + jpeg[2:])
PY

# JPEG: 16x16 grey, progressive in 100 and in 101 scans (the most the plug-in reads, and one
# more): the DC first, then each AC coefficient in a scan of its own, the first N - 64 of them
# in two (the upper bits, then the last bit). Written with libjpeg, which takes a script of
# scans (needs cc and libjpeg-dev).
cat > "$work/scans.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <jpeglib.h>

static void scan(jpeg_scan_info* s, int ss, int ah, int al) {
  s->comps_in_scan = 1;
  s->component_index[0] = 0;
  s->Ss = ss;
  s->Se = ss;
  s->Ah = ah;
  s->Al = al;
}

int main(int argc, char** argv) {
  struct jpeg_compress_struct c;
  struct jpeg_error_mgr e;
  jpeg_scan_info scans[128];
  JSAMPLE row[16];
  JSAMPROW rows[1] = {row};
  int n = atoi(argv[1]), twice = n - 64, count = 0, k, x, y;
  FILE* out = fopen(argv[2], "wb");
  if (n < 64 || n > 127 || out == NULL) return 1;
  scan(&scans[count++], 0, 0, 0);
  for (k = 1; k <= 63; ++k) scan(&scans[count++], k, 0, k <= twice ? 1 : 0);
  for (k = 1; k <= twice; ++k) scan(&scans[count++], k, 1, 0);
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  c.image_width = 16;
  c.image_height = 16;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  c.scan_info = scans;
  c.num_scans = count;
  jpeg_start_compress(&c, TRUE);
  for (y = 0; y < 16; ++y) {
    for (x = 0; x < 16; ++x) row[x] = (JSAMPLE)((x * 37 + y * 11 + x * y) & 255);
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return fclose(out) != 0;
}
C
cc "$work/scans.c" -ljpeg -o "$work/scans"
"$work/scans" 100 progressive-100-scans.jpg
"$work/scans" 101 progressive-101-scans.jpg

# GIF: two interlaced frames; the first, 24x16 at (4,2) on a 32x24 screen, has a
# transparent hole.
convert -size 24x16 xc:'#d02020' -alpha set -region 8x6+8+5 -alpha transparent +region \
        -set page 32x24+4+2 "$work/frame1.png"
convert -size 32x24 xc:'#2020d0' -set page 32x24+0+0 "$work/frame2.png"
convert -delay 10 -dispose none "$work/frame1.png" "$work/frame2.png" -interlace GIF animated.gif

# WebP: lossless with alpha; lossy; an animation of two lossless frames.
convert interlaced-alpha.png -define webp:lossless=true -define webp:exact=true alpha.webp
convert "$work/plasma.png" -quality 80 lossy.webp
convert interlaced-alpha.png -quality 80 lossy-alpha.webp   # VP8X, ALPH, VP8
convert -delay 10 -dispose none "$work/frame1.png" "$work/frame2.png" \
        -define webp:lossless=true animated.webp

# Rows whose 24-bit form needs padding to 4 bytes (37 pixels: 111 bytes and 1 of padding),
# one for each reader that writes its rows into a block that is not cleared first.
convert "$work/plasma.png" -crop 37x30+0+0 +repage PNG24:odd-width.png
convert "$work/plasma.png" -crop 37x30+0+0 +repage -quality 90 odd-width.jpg
convert "$work/plasma.png" -crop 37x30+0+0 +repage -quality 90 odd-width.webp

for f in rgb16.png grey4.png palette-alpha.png interlaced-alpha.png interlaced.png palette.png \
         rgb-key.png baseline.jpg grey.jpg \
         cmyk.jpg exif-rotated.jpg animated.gif alpha.webp lossy.webp animated.webp; do
  convert "$f[0]" -auto-orient -colorspace sRGB -background black -flatten -alpha off \
          -type TrueColor BMP3:"expected/${f%.*}-${f##*.}.bmp"
done
