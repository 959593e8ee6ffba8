#!/usr/bin/env bash
# Whole processes side by side: mugwright-cli against vips and ImageMagick's convert at the same
# settings, on one 6000 x 4000 photo made here from the shipped astronaut (upscaled, with a
# little sensor noise, saved as JPEG 90), in one run. Prints wall-time ratios (median of RUNS)
# and peak memories (maximum resident set, /usr/bin/time -v).
#   bench/cli_vs_peers.sh [CPUS]   CPUS: a taskset list such as 0,1; default every core
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CLI=${MW_CLI:-$ROOT/build/bin/mugwright-cli}
RUNS=${RUNS:-5}
PNG_RUNS=${PNG_RUNS:-1}
WORK=$ROOT/build/bench-cli
mkdir -p "$WORK"
# ImageMagick 6's binary itself, not a wrapper earlier on the PATH.
MAGICK=$(command -v convert-im6.q16 || command -v convert)
PIN=()
[ -n "${1:-}" ] && PIN=(taskset -c "$1")

if [ ! -f "$WORK/big.jpg" ]; then
  "$MAGICK" "$ROOT/tests/fixtures/astronaut.png" -resize '6000x4000!' -seed 1 -attenuate 0.2 +noise Gaussian \
    -quality 90 "$WORK/big.jpg"
  "$CLI" convert "$WORK/big.jpg" "$WORK/big.bmp"
  # vips's own raw format, with an alpha band as our PNG and BMP files have.
  vips bandjoin_const "$WORK/big.jpg" "$WORK/big.v" 255
fi
PICTURE_MIB=$(awk 'BEGIN { printf "%.1f", 6000 * 4000 * 4 / 1048576 }')

# run NAME CMD...: median wall seconds of RUNS runs and the largest peak memory (MiB).
declare -A WALL MEM
run() {
  local name=$1; shift
  local times=() mem=0 t m
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -v -o "$WORK/time.txt" "${PIN[@]}" "$@" >/dev/null 2>"$WORK/err.txt" ||
      { cat "$WORK/err.txt" >&2; return 1; }
    t=$(awk -F': ' '/Elapsed/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$WORK/time.txt")
    m=$(awk -F': ' '/Maximum resident/ { print $2 }' "$WORK/time.txt")
    times+=("$t")
    [ "$m" -gt "$mem" ] && mem=$m
  done
  WALL[$name]=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  MEM[$name]=$(awk -v k="$mem" 'BEGIN { printf "%.1f", k / 1024 }')
}
ratio() { awk -v a="${WALL[$1]}" -v b="${WALL[$2]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

W=$WORK
all_runs=$RUNS
RUNS=$PNG_RUNS
run png_ours "$CLI" convert $W/big.bmp $W/o.png
run png_vips vips pngsave $W/big.v $W/v.png --compression 9 --filter all
run png_magick "$MAGICK" $W/big.bmp $W/m.png
RUNS=$all_runs
run info_jpg "$CLI" info $W/big.jpg
run info_bmp "$CLI" info $W/big.bmp
run info_png "$CLI" info $W/o.png
run vipsheader_jpg vipsheader $W/big.jpg
run jpg_ours "$CLI" convert $W/big.jpg $W/o.jpg
run jpg_vips vips copy $W/big.jpg "$W/v.jpg[Q=90]"
for e in invert bw sepia; do run "fx_${e}_ours" "$CLI" effect $e $W/big.jpg $W/o.jpg; done
run fx_invert_vips vips invert $W/big.jpg "$W/v.jpg[Q=90]"
run fx_bw_vips vips colourspace $W/big.jpg "$W/v.jpg[Q=90]" b-w
run fx_sepia_vips vips recomb $W/big.jpg "$W/v.jpg[Q=90]" "$ROOT/bench/sepia.mat"
run bmp_ours "$CLI" convert $W/big.bmp $W/o.bmp
run bmp_cp cp $W/big.bmp $W/c.bmp
# Our writer syncs the file before renaming it over the old one: cp with the same sync.
run bmp_cpsync sh -c "cp $W/big.bmp $W/c.bmp && sync $W/c.bmp"
run fx_invert_bmp_ours "$CLI" effect invert $W/big.bmp $W/o.bmp
run fx_invert_v_vips vips invert $W/big.v $W/v2.v

size() { stat -c %s "$1"; }
echo "cores: ${1:-all} ($(nproc) online), runs: $RUNS (PNG: $PNG_RUNS), picture: 6000 x 4000 = $PICTURE_MIB MiB"
printf '%-34s %10s %10s\n' "case" "ratio" "peak MiB"
row() { printf '%-34s %10s %10s\n' "$1" "$2" "$3"; }
row "PNG save / vips level 9 all filters" "$(ratio png_ours png_vips)" "${MEM[png_ours]} / ${MEM[png_vips]}"
row "PNG save / ImageMagick defaults" "$(ratio png_ours png_magick)" "${MEM[png_magick]}"
row "PNG size / vips level 9" "$(awk -v a="$(size $W/o.png)" -v b="$(size $W/v.png)" 'BEGIN { printf "%.3f", a / b }')" ""
row "PNG size / ImageMagick defaults" "$(awk -v a="$(size $W/o.png)" -v b="$(size $W/m.png)" 'BEGIN { printf "%.3f", a / b }')" ""
for f in jpg bmp png; do row "info $f / vipsheader jpg" "$(ratio info_$f vipsheader_jpg)" "${MEM[info_$f]} / ${MEM[vipsheader_jpg]}"; done
row "convert jpg->jpg / vips copy" "$(ratio jpg_ours jpg_vips)" "${MEM[jpg_ours]} / ${MEM[jpg_vips]}"
for e in invert bw sepia; do row "effect $e jpg / vips" "$(ratio fx_${e}_ours fx_${e}_vips)" "${MEM[fx_${e}_ours]} / ${MEM[fx_${e}_vips]}"; done
row "convert bmp->bmp / cp" "$(ratio bmp_ours bmp_cp)" "${MEM[bmp_ours]}"
row "convert bmp->bmp / cp and sync" "$(ratio bmp_ours bmp_cpsync)" ""
row "effect invert bmp / vips invert .v" "$(ratio fx_invert_bmp_ours fx_invert_v_vips)" "${MEM[fx_invert_bmp_ours]} / ${MEM[fx_invert_v_vips]}"
echo "peak memory / picture bytes: convert jpg $(awk -v m="${MEM[jpg_ours]}" -v p="$PICTURE_MIB" 'BEGIN { printf "%.2f", m / p }')," \
  "convert bmp $(awk -v m="${MEM[bmp_ours]}" -v p="$PICTURE_MIB" 'BEGIN { printf "%.2f", m / p }')," \
  "convert bmp->png $(awk -v m="${MEM[png_ours]}" -v p="$PICTURE_MIB" 'BEGIN { printf "%.2f", m / p }')," \
  "effects $(for e in invert bw sepia; do awk -v m="${MEM[fx_${e}_ours]}" -v p="$PICTURE_MIB" 'BEGIN { printf "%.2f ", m / p }'; done)"
