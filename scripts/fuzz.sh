#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-behaviour sanitizers) in
# build/fuzz and runs each for a given time over its corpus.
#
#   scripts/fuzz.sh [-j parallel] [seconds] [target...]   run every target (or those named), 60 s each
#   scripts/fuzz.sh seeds                                  remake the seed corpora from the tools
#
# Seeds live in tests/fuzz/corpus/<target>/ and are only read; what a run adds goes to
# build/fuzz/corpus/<target>/. A finding is saved as build/fuzz/findings/<target>-crash-... and
# makes the script fail; add it to the target's seeds as a regression case once it is fixed.
# Each run's log is build/fuzz/logs/<target>.log; the last lines give runs, time and coverage.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=build/fuzz
corpus=tests/fuzz/corpus

build_targets() {
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBLO_FUZZ=ON \
    -DTAMBLO_TESTS=OFF -DTAMBLO_BENCH=OFF >/dev/null
  local jobs
  jobs=$(nproc)
  [ "$jobs" -gt 8 ] && jobs=8
  cmake --build "$build" -j "$jobs" >/dev/null
}

# Longest input worth trying per target. Banks stay short: a damaged stream can yield millions of
# bytes, and the players' buffer reads zeros past the file up to its full 65,536 bytes anyway.
max_len() {
  case "$1" in
    vgm_scan_fuzz | gzip_fuzz) echo 65536 ;;
    *) echo 8192 ;;
  esac
}

run_one() {
  local target=$1 seconds=$2
  mkdir -p "$build/corpus/$target" "$build/findings" "$build/logs" "$corpus/$target"
  local log="$build/logs/$target.log" code=0
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=20 \
    -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$build/corpus/$target" "$corpus/$target" >"$log" 2>&1 || code=$?
  local runs cov time
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  time=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\2/p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  if [ "$code" -ne 0 ]; then
    echo "$target: FINDING (exit $code), see $log"
    return 1
  fi
  echo "$target: ${runs:-?} runs in ${time:-?} s, ${cov:-no coverage line}"
}

make_seeds() {
  local bin=build/release/bin
  [ -x "$bin/logrender" ] || { echo "Build the tools first (build/release)."; exit 1; }
  build_targets
  seed_work=$(mktemp -d)
  work=$seed_work
  trap 'rm -rf "$seed_work"' EXIT
  for t in channel_rows_fuzz psg_lines_fuzz vgm_scan_fuzz vgm_import_fuzz gzip_fuzz sbf_fuzz sbf_unpack_fuzz player_fuzz sound_list_fuzz bankpack_fuzz; do
    mkdir -p "$corpus/$t"
  done
  (
    cd "$work"
    printf '0x00000100,0x0F\n0x00010120,0xFF\n0x00000007,0x00\n0x00020040,0x1FF\n' >tune_ton00.60hz
    printf '256,15\n -12, +7\n1023,255\n0x10,0x20\n\n' >tune_ton01.60hz
    printf '0x00010010,0x80\n0x00020020,0x40\n0x00040040,0x00\n0x00000040,0x20\n' >tune_noi00.60hz
    cp tune_ton00.60hz a; cp tune_ton01.60hz b; cp tune_noi00.60hz n
    "$root/$bin/levelcap" 200 b >/dev/null
    "$root/$bin/target76489" a b a n sn.psg >/dev/null
    "$root/$bin/target8910" a b a n ay.psg >/dev/null
    "$root/$bin/logrender" tune_ton00.60hz tune_noi00.60hz sn.vgm >/dev/null
    "$root/$bin/logrender" -ay ay.psg ay.vgm >/dev/null
    "$root/$bin/retime" -q tune_ton00.60hz 30 >/dev/null
    gzip -n -c sn.vgm >sn.vgz
    "$root/$bin/cuebuild" a b a three_tones.bin >/dev/null
    "$root/$bin/cuebuild" a one_tone.bin >/dev/null
  )
  cp "$work/tune_ton00.60hz.speed.old" "$corpus/channel_rows_fuzz/hex"
  cp "$work/b.levelcap.old" "$corpus/channel_rows_fuzz/decimal"
  cp "$work/b" "$corpus/channel_rows_fuzz/rewritten"
  cp "$work/tune_ton00.30hz" "$corpus/channel_rows_fuzz/retimed"
  cp "$work/sn.psg" "$corpus/psg_lines_fuzz/sn.psg"
  cp "$work/ay.psg" "$corpus/psg_lines_fuzz/ay.psg"
  cp "$work/sn.psg" "$work/ay.psg" "$corpus/bankpack_fuzz/"
  printf '256,15,512,0,7,3,4,15\n0x00100,0xF,0x003FF,0x0,0x00001,0x7,0x10003,0xC\n' >"$corpus/psg_lines_fuzz/mixed.psg"
  cp "$work/n" "$corpus/psg_lines_fuzz/channel"
  for f in sn.vgm ay.vgm sn.vgz; do cp "$work/$f" "$corpus/vgm_scan_fuzz/$f"; done
  for f in sn.vgm ay.vgm; do cp "$work/$f" "$corpus/vgm_import_fuzz/$f"; done
  cp "$work/sn.vgz" "$corpus/gzip_fuzz/sn.vgz"
  cp "$work/three_tones.bin" "$work/one_tone.bin" "$corpus/sound_list_fuzz/"
  "$build/fuzz/sbf_seeds" "$corpus/sbf_fuzz" "$corpus/sbf_unpack_fuzz"
  cp "$corpus"/sbf_fuzz/*.sbf "$corpus/player_fuzz/"
  echo "Seeds written under $corpus/"
}

if [ "${1:-}" = seeds ]; then
  make_seeds
  exit 0
fi

parallel=1
if [ "${1:-}" = -j ]; then
  parallel=$2
  shift 2
fi
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in tests/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi

build_targets
failed=0
running=0
for t in "${targets[@]}"; do
  run_one "$t" "$seconds" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=$((failed + 1))
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=$((failed + 1))
  running=$((running - 1))
done
echo "fuzz: $((${#targets[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
