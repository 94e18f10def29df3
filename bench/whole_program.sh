#!/usr/bin/env bash
# Whole-process benchmark of quorlin-cli: wall time and peak memory of one conversion per
# process, the same job done by ImageMagick as a reference point, start-up with and without
# plug-in enumeration, and pictures per second over a batch of 100 with -j 1 and -j 2.
#
#   bench/whole_program.sh [options] [BUILD_DIR]      (BUILD_DIR defaults to build/)
#
#   --build           configure and build quorlin-cli and the image plug-in (Release) in
#                     BUILD_DIR first; otherwise nothing is built
#   --runs N          timed runs per small case (default 30; big pictures get a third, at
#                     least 5, the 100-picture batches a sixth, at least 3)
#   --warmup N        untimed runs before each case (default 3)
#   --instructions    also count the instructions of each conversion with callgrind (slow,
#                     but repeatable under load; needs valgrind)
#   --outputs DIR     keep the conversion outputs in DIR (for cmp before and after a change)
#   --compare DIR     also run every one-picture case with the quorlin-cli of the build DIR
#                     (the code before a change), right before the same case of BUILD_DIR, so
#                     that both meet the same load; its outputs go to before/ beside the
#                     others, and the two sets are compared byte for byte at the end
#
# Uses hyperfine and GNU time (/usr/bin/time) when installed, ImageMagick for the test
# pictures and the reference job; installs nothing and says what it has to leave out.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
runs=30
warmup=3
build_first=0
instructions=0
outputs=""
compare=""

usage() { sed -n '2,22p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build_first=1 ;;
    --runs) runs=${2:?--runs needs a number}; shift ;;
    --warmup) warmup=${2:?--warmup needs a number}; shift ;;
    --instructions) instructions=1 ;;
    --outputs) outputs=${2:?--outputs needs a folder}; shift ;;
    --compare) compare=${2:?--compare needs a build folder}; shift ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "whole_program.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) build=$1 ;;
  esac
  shift
done
case "$runs$warmup" in *[!0-9]*) echo "whole_program.sh: --runs and --warmup take numbers" >&2; exit 2 ;; esac
[ "$runs" -ge 2 ] || runs=2
big_runs=$(( runs / 3 > 5 ? runs / 3 : 5 ))
batch_runs=$(( runs / 6 > 3 ? runs / 6 : 3 ))
build=$(mkdir -p "$build" && cd "$build" && pwd)

if [ "$build_first" = 1 ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORLIN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target quorlin-cli quorlin_image
fi
cli="$build/quorlin-cli"
if [ ! -x "$cli" ]; then
  echo "whole_program.sh: no $cli (build it first, or pass --build)" >&2
  exit 1
fi
plugin_note="plugin/quorlin_image.spi"
before_cli=""
if [ -n "$compare" ]; then
  compare=$(cd "$compare" && pwd)
  before_cli="$compare/quorlin-cli"
  if [ ! -x "$before_cli" ]; then
    echo "whole_program.sh: no $before_cli to compare with" >&2
    exit 1
  fi
fi
[ -e "$build/plugin/quorlin_image.spi" ] || plugin_note="NO plug-in in $build/plugin: PNG cases will fail"

# ---- tools ----
notes=()
have_hyperfine=0
if command -v hyperfine >/dev/null 2>&1; then
  have_hyperfine=1
else
  notes+=("hyperfine is not installed: times come from a plain loop in bash, which adds the shell's fork and exec")
fi
gnu_time=""
if [ -x /usr/bin/time ] && /usr/bin/time -f %M -o /dev/null true >/dev/null 2>&1; then
  gnu_time=/usr/bin/time
else
  notes+=("GNU time (/usr/bin/time) is not installed: no peak memory")
fi
# The real ImageMagick binary, not a wrapper script: a wrapper's own start would flatter us.
magick=""
for candidate in $(type -ap magick convert 2>/dev/null); do
  if "$candidate" -version 2>/dev/null | grep -q ImageMagick; then
    [ -n "$magick" ] || magick=$candidate
    if [ "$(head -c 4 "$candidate" 2>/dev/null | od -An -c | tr -d ' ')" = '177ELF' ]; then
      magick=$candidate
      break
    fi
  fi
done
if [ -z "$magick" ]; then
  notes+=("ImageMagick is not installed: no 4000x3000 and tiny pictures, no reference job")
fi
have_valgrind=0
if [ "$instructions" = 1 ]; then
  if command -v valgrind >/dev/null 2>&1; then
    have_valgrind=1
  else
    notes+=("valgrind is not installed: no instruction counts")
  fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quorlin-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=${outputs:-$work/out}
mkdir -p "$out"

# ---- measuring helpers: each sets MEAN SD MIN (milliseconds), RSS (MB) or IR ----
MEAN=n/a SD=n/a MIN=n/a RSS=n/a FAULTS=n/a IR=n/a

# time_runs RUNS COMMAND...
time_runs() {
  local n=$1; shift
  MEAN=n/a SD=n/a MIN=n/a
  if [ "$have_hyperfine" = 1 ]; then
    local line
    line=$(printf '%q ' "$@")
    if ! hyperfine -N --style none --warmup "$warmup" --runs "$n" \
        --export-csv "$work/h.csv" -- "$line" >/dev/null 2>"$work/h.err"; then
      echo "  (failed: $line)" >&2
      sed 's/^/  /' "$work/h.err" >&2
      return 0
    fi
    # command,mean,stddev,median,user,system,min,max in seconds; the command may hold commas.
    read -r MEAN SD MIN < <(awk -F, 'NR == 2 { printf "%.2f %.2f %.2f\n", $(NF-6) * 1000, $(NF-5) * 1000, $(NF-1) * 1000 }' "$work/h.csv")
  else
    local i t0 t1
    for ((i = 0; i < warmup; i++)); do "$@" >/dev/null 2>&1 || true; done
    : >"$work/loop.txt"
    for ((i = 0; i < n; i++)); do
      # Microseconds from bash's own clock (no process of its own), else from date.
      if [ -n "${EPOCHREALTIME:-}" ]; then
        t0=${EPOCHREALTIME//[.,]/}; "$@" >/dev/null 2>&1 || true; t1=${EPOCHREALTIME//[.,]/}
        echo $(( (10#$t1 - 10#$t0) * 1000 )) >>"$work/loop.txt"
      else
        t0=$(date +%s%N); "$@" >/dev/null 2>&1 || true; t1=$(date +%s%N)
        echo $(( t1 - t0 )) >>"$work/loop.txt"
      fi
    done
    read -r MEAN SD MIN < <(awk '{ s += $1; q += $1 * $1; if (NR == 1 || $1 < m) m = $1 }
      END { a = s / NR; v = q / NR - a * a; if (v < 0) v = 0;
            printf "%.2f %.2f %.2f\n", a / 1e6, sqrt(v * NR / (NR > 1 ? NR - 1 : 1)) / 1e6, m / 1e6 }' "$work/loop.txt")
  fi
}

# rss COMMAND...: the largest peak resident size of three runs, in MB, and the most page
# faults (minor: memory faulted in; major: read from disk) of one of them
rss() {
  RSS=n/a FAULTS=n/a
  [ -n "$gnu_time" ] || return 0
  local i kb faults max=0 most=0
  for i in 1 2 3; do
    "$gnu_time" -f '%M %R %F' -o "$work/rss.txt" "$@" >/dev/null 2>&1 || true
    read -r kb faults major < <(tail -n 1 "$work/rss.txt")
    case "$kb$faults$major" in ''|*[!0-9]*) return 0 ;; esac
    faults=$((faults + major))
    [ "$kb" -gt "$max" ] && max=$kb
    [ "$faults" -gt "$most" ] && most=$faults
  done
  RSS=$(awk -v k="$max" 'BEGIN { printf "%.1f", k / 1024 }')
  FAULTS=$most
}

# instr COMMAND...: instructions of one run under callgrind (millions)
instr() {
  IR=n/a
  [ "$have_valgrind" = 1 ] || return 0
  local n
  n=$(valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" 2>&1 >/dev/null |
      awk '/Collected :/ { print $NF }' | tail -n 1) || true
  [ -n "$n" ] && IR=$(awk -v n="$n" 'BEGIN { printf "%.1f", n / 1e6 }')
  return 0
}

row_header() {
  if [ "$have_valgrind" = 1 ]; then
    printf '%-40s %-9s %9s %8s %9s %11s %7s %9s\n' "$1" "$2" "mean ms" "sd ms" "min ms" "max RSS MB" "faults" "Minstr"
  else
    printf '%-40s %-9s %9s %8s %9s %11s %7s\n' "$1" "$2" "mean ms" "sd ms" "min ms" "max RSS MB" "faults"
  fi
}
row() {
  if [ "$have_valgrind" = 1 ]; then
    printf '%-40s %-9s %9s %8s %9s %11s %7s %9s\n' "$1" "$2" "$MEAN" "$SD" "$MIN" "$RSS" "$FAULTS" "$IR"
  else
    printf '%-40s %-9s %9s %8s %9s %11s %7s\n' "$1" "$2" "$MEAN" "$SD" "$MIN" "$RSS" "$FAULTS"
  fi
}

# ---- pictures ----
pics="$work/pictures"
mkdir -p "$pics"
cp "$root/samples/coffee-256x212.bmp" "$root/samples/astronaut.png" "$pics/"
if [ -n "$magick" ]; then
  "$magick" "$pics/astronaut.png" -resize '4000x3000!' "$pics/big-4000x3000.png"
  # A photo as a phone stores it: 4:2:0 chroma, quality 92.
  "$magick" "$pics/big-4000x3000.png" -sampling-factor 2x2 -quality 92 "$pics/photo-4000x3000.jpg"
  "$magick" "$pics/astronaut.png" -resize '16x16!' "$pics/tiny.png"
  "$magick" "$pics/tiny.png" -type TrueColor "BMP3:$pics/tiny.bmp"
  "$magick" "$pics/coffee-256x212.bmp" "$pics/coffee-256x212.png"
  # The reference job's palette: 16 colours taken from the picture, as QUORLIN does.
  "$magick" "$pics/coffee-256x212.bmp" +dither -colors 16 -unique-colors "$pics/palette.png"
fi

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
load_start=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo n/a)
echo "== quorlin-cli whole-program benchmark =="
echo "machine:  ${cpu:-unknown CPU}, $(nproc) cores, load average at start $load_start"
echo "program:  $("$cli" --version) in $build, $plugin_note"
[ -z "$before_cli" ] || echo "compared: $("$before_cli" --version) in $compare, each case run with it first (\"before\")"
echo "tools:    hyperfine $([ "$have_hyperfine" = 1 ] && hyperfine --version | awk '{ print $2 }' || echo missing)," \
     "GNU time $([ -n "$gnu_time" ] && echo yes || echo missing)," \
     "ImageMagick $([ -n "$magick" ] && "$magick" -version | awk -v p="$magick" 'NR == 1 { print $3 " (" p ")" }' || echo missing)"
echo "runs:     $runs per case after $warmup warm-up runs ($big_runs for the 4000x3000 picture, $batch_runs per batch)"
echo "outputs:  $out ($(df -PT "$out" 2>/dev/null | awk 'NR == 2 { print $2 }') file system; writing to tmpfs, e.g. --outputs /dev/shm/q, saves the file system's share)"
for n in "${notes[@]+"${notes[@]}"}"; do echo "note:     $n"; done
echo

# ---- one picture per process ----
echo "-- quorlin-cli convert, one picture per process (-q, output overwritten each run) --"
row_header "picture" "mode"
declare -A mean_of min_of rss_of
cases=("coffee-256x212.bmp|BMP 256x212, default setting||$runs")
[ -n "$magick" ] && cases+=("coffee-256x212.png|PNG 256x212, default setting||$runs")
cases+=("astronaut.png|PNG 512x512, antialias|--set resize=on --set resampleMode=antialiasing|$runs")
[ -n "$magick" ] &&
  cases+=("photo-4000x3000.jpg|JPEG 4000x3000, antialias|--set resize=on --set resampleMode=antialiasing|$big_runs"
          "big-4000x3000.png|PNG 4000x3000, antialias|--set resize=on --set resampleMode=antialiasing|$big_runs")
sides=(after)
[ -z "$before_cli" ] || sides=(before after)
for c in "${cases[@]}"; do
  IFS='|' read -r file label extra n <<<"$c"
  for mode in SCREEN5 SCREEN8 SCREEN12; do
    for side in "${sides[@]}"; do
      program=$cli dir="$out/$mode" tag=""
      if [ "$side" = before ]; then program=$before_cli dir="$out/before/$mode" tag=" (before)"; fi
      # shellcheck disable=SC2086  # $extra holds separate options
      set -- "$program" convert -q -o "$dir" $extra --set "screenMode=$mode" "$pics/$file"
      time_runs "$n" "$@"
      rss "$@"
      instr "$@"
      row "$label$tag" "$mode"
      mean_of["$side $file $mode"]=$MEAN min_of["$side $file $mode"]=$MIN rss_of["$side $file $mode"]=$RSS
    done
  done
done
for key in "${!mean_of[@]}"; do
  case "$key" in after\ *) mean_of["${key#after }"]=${mean_of[$key]} min_of["${key#after }"]=${min_of[$key]} rss_of["${key#after }"]=${rss_of[$key]} ;; esac
done
echo

# ---- the reference ----
ratio_mean=n/a ratio_min=n/a
if [ -n "$magick" ]; then
  echo "-- ImageMagick, the same job: fit to 256x212, Floyd-Steinberg onto a 16-colour palette, write a BMP --"
  row_header "picture" ""
  set -- "$magick" "$pics/coffee-256x212.bmp" -resize '256x212!' -dither FloydSteinberg \
    -remap "$pics/palette.png" "$out/imagemagick-coffee.bmp"
  time_runs "$runs" "$@"; rss "$@"; instr "$@"
  row "BMP 256x212" ""
  im_mean=$MEAN im_min=$MIN
  set -- "$magick" "$pics/big-4000x3000.png" -resize '256x212!' -dither FloydSteinberg \
    -remap "$pics/palette.png" "$out/imagemagick-big.bmp"
  time_runs "$big_runs" "$@"; rss "$@"; IR=n/a
  row "PNG 4000x3000" ""
  im_big_mean=$MEAN
  ratio_mean=$(awk -v a="$im_mean" -v b="${mean_of["coffee-256x212.bmp SCREEN5"]}" 'BEGIN { if (b + 0 > 0 && a + 0 > 0) printf "%.1f", a / b; else print "n/a" }')
  ratio_min=$(awk -v a="$im_min" -v b="${min_of["coffee-256x212.bmp SCREEN5"]}" 'BEGIN { if (b + 0 > 0 && a + 0 > 0) printf "%.1f", a / b; else print "n/a" }')
  ratio_big=$(awk -v a="$im_big_mean" -v b="${mean_of["big-4000x3000.png SCREEN5"]}" 'BEGIN { if (b + 0 > 0 && a + 0 > 0) printf "%.1f", a / b; else print "n/a" }')
  echo "ratio ImageMagick / quorlin-cli (BMP 256x212 to SCREEN5): ${ratio_mean}x on the means, ${ratio_min}x on the minimums"
  echo "ratio ImageMagick / quorlin-cli (PNG 4000x3000 to SCREEN5): ${ratio_big}x on the means"
  echo
fi

# ---- start-up ----
echo "-- start-up (plug-ins are enumerated on the first picture that is not a BMP) --"
row_header "command" ""
set -- "$cli" --version; time_runs "$runs" "$@"; rss "$@"; instr "$@"; row "quorlin-cli --version" ""
version_mean=$MEAN version_min=$MIN
set -- "$cli" summary; time_runs "$runs" "$@"; rss "$@"; instr "$@"; row "quorlin-cli summary" ""
enum_mean=n/a enum_min=n/a startup_mean=n/a startup_min=n/a
if [ -n "$magick" ]; then
  set -- "$cli" convert -q -o "$out/tiny" "$pics/tiny.bmp"; time_runs "$runs" "$@"; rss "$@"; instr "$@"
  row "convert 16x16 BMP (no plug-in)" "SCREEN5"
  tiny_bmp_mean=$MEAN tiny_bmp_min=$MIN
  set -- "$cli" convert -q -o "$out/tiny" "$pics/tiny.png"; time_runs "$runs" "$@"; rss "$@"; instr "$@"
  row "convert 16x16 PNG (enumeration)" "SCREEN5"
  # What a plug-in picture adds (enumeration, loading the plug-in, a 16x16 decode), on top
  # of the start-up that --version shows: the screen is converted the same for both.
  read -r enum_mean enum_min startup_mean startup_min < <(awk -v pm="$MEAN" -v pn="$MIN" \
    -v bm="$tiny_bmp_mean" -v bn="$tiny_bmp_min" -v vm="$version_mean" -v vn="$version_min" \
    'BEGIN { printf "%.2f %.2f %.2f %.2f\n", pm - bm, pn - bn, vm + pm - bm, vn + pn - bn }')
  echo "plug-in enumeration and loading (16x16 PNG - 16x16 BMP): $enum_mean ms mean, $enum_min ms min"
  echo "start-up with enumeration (--version + the above):       $startup_mean ms mean, $startup_min ms min"
fi
echo

# ---- pictures per second ----
echo "-- pictures per second, 100 pictures in one process --"
mkdir -p "$pics/batch-bmp" "$pics/batch-mix"
for i in $(seq -w 1 100); do
  cp "$pics/coffee-256x212.bmp" "$pics/batch-bmp/p$i.bmp"
  if [ -n "$magick" ] && [ $((10#$i % 2)) = 0 ]; then
    cp "$pics/coffee-256x212.png" "$pics/batch-mix/p$i.png"
  else
    cp "$pics/coffee-256x212.bmp" "$pics/batch-mix/p$i.bmp"
  fi
done
printf '%-34s %9s %8s %9s %11s %12s\n' "batch" "mean ms" "sd ms" "min ms" "max RSS MB" "pictures/s"
for batch in bmp mix; do
  label="100 x BMP 256x212"
  [ "$batch" = mix ] && label="50 x BMP + 50 x PNG 256x212"
  [ "$batch" = mix ] && [ -z "$magick" ] && label="100 x BMP (no PNGs: no ImageMagick)"
  declare -A batch_mean=()
  for j in 1 2; do
    set -- "$cli" convert -q -j "$j" -o "$out/batch-$batch-j$j"
    for f in "$pics/batch-$batch"/*; do set -- "$@" "$f"; done
    time_runs "$batch_runs" "$@"; rss "$@"
    batch_mean[$j]=$MEAN
    pps=$(awk -v m="$MEAN" 'BEGIN { if (m + 0 > 0) printf "%.0f", 100 / (m / 1000); else print "n/a" }')
    printf '%-34s %9s %8s %9s %11s %12s\n' "$label, -j $j" "$MEAN" "$SD" "$MIN" "$RSS" "$pps"
  done
  speedup=$(awk -v a="${batch_mean[1]}" -v b="${batch_mean[2]}" 'BEGIN { if (b + 0 > 0) printf "%.2f", a / b; else print "n/a" }')
  echo "speed-up of -j 2 over -j 1 ($label): ${speedup}x"
done
echo

# ---- goals ----
verdict() {  # verdict VALUE LIMIT: "met" when VALUE <= LIMIT
  awk -v v="$1" -v l="$2" 'BEGIN { if (v == "n/a" || v == "") print "not measured"; else if (v + 0 <= l + 0) print "met"; else print "MISSED" }'
}
verdict_ge() {
  awk -v v="$1" -v l="$2" 'BEGIN { if (v == "n/a" || v == "") print "not measured"; else if (v + 0 >= l + 0) print "met"; else print "MISSED" }'
}
b="coffee-256x212.bmp SCREEN5"
p="coffee-256x212.png SCREEN5"
g="big-4000x3000.png SCREEN5"
j="photo-4000x3000.jpg SCREEN5"
# The PNG route's cost over the BMP route for the same 256x212 picture.
png_over_mean=$(awk -v a="${mean_of[$p]:-n/a}" -v b="${mean_of[$b]:-n/a}" 'BEGIN { if (a == "n/a" || b == "n/a") print "n/a"; else printf "%.2f", a - b }')
png_over_min=$(awk -v a="${min_of[$p]:-n/a}" -v b="${min_of[$b]:-n/a}" 'BEGIN { if (a == "n/a" || b == "n/a") print "n/a"; else printf "%.2f", a - b }')
echo "-- goals (judged on the mean; the minimum is what the machine gives when the load lets it) --"
printf '%-58s %-12s %s\n' "BMP 256x212 -> SCREEN5, default setting: <= 4 ms" \
  "$(verdict "${mean_of[$b]:-n/a}" 4)" "mean ${mean_of[$b]:-n/a} ms, min ${min_of[$b]:-n/a} ms"
printf '%-58s %-12s %s\n' "  ... at least 25x faster than ImageMagick" \
  "$(verdict_ge "$ratio_mean" 25)" "$([ "$ratio_mean" = n/a ] || echo "${ratio_mean}x on the means, ${ratio_min}x on the minimums")"
printf '%-58s %-12s %s\n' "JPEG 4000x3000 -> SCREEN5, antialias: <= 150 ms" \
  "$(verdict "${mean_of[$j]:-n/a}" 150)" "$([ -z "${mean_of[$j]:-}" ] || echo "mean ${mean_of[$j]} ms, min ${min_of[$j]} ms, max RSS ${rss_of[$j]} MB")"
[ -z "$before_cli" ] || [ -z "${rss_of["before $j"]:-}" ] ||
  printf '%-58s %-12s %s\n' "  ... peak memory no higher than before" \
    "$(verdict "${rss_of[$j]}" "${rss_of["before $j"]}")" "max RSS ${rss_of[$j]} MB, before ${rss_of["before $j"]} MB"
printf '%-58s %-12s %s\n' "PNG 4000x3000 -> SCREEN5, antialias: <= 250 ms" \
  "$(verdict "${mean_of[$g]:-n/a}" 250)" "$([ -z "${mean_of[$g]:-}" ] || echo "mean ${mean_of[$g]} ms, min ${min_of[$g]} ms")"
printf '%-58s %-12s %s\n' "  ... peak memory <= 2.5 x 48 MB + 20 MB = 140 MB" \
  "$(verdict "${rss_of[$g]:-n/a}" 140)" "$([ -z "${rss_of[$g]:-}" ] || echo "max RSS ${rss_of[$g]} MB")"
printf '%-58s %-12s %s\n' "PNG 256x212 -> SCREEN5: <= 1.5 ms over the same BMP" \
  "$(verdict "$png_over_mean" 1.5)" "$([ "$png_over_mean" = n/a ] || echo "$png_over_mean ms on the means, $png_over_min ms on the minimums")"
printf '%-58s %-12s %s\n' "start-up, plug-in enumeration included: <= 5 ms" \
  "$(verdict "$startup_mean" 5)" "$([ "$startup_mean" = n/a ] || echo "mean $startup_mean ms, min $startup_min ms")"
if [ -n "$before_cli" ]; then
  if diff -r -q -x imagemagick-\* -x before -x tiny -x batch-\* "$out/before" "$out" >/dev/null 2>&1; then
    echo "outputs before and after: the same, byte for byte"
  else
    echo "outputs before and after: DIFFERENT (diff -r $out/before $out)"
  fi
fi
echo
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo n/a)"
[ -n "$outputs" ] && echo "outputs kept in $outputs"
exit 0
