#!/usr/bin/env bash
# Builds every program, then runs a short worked example on a channel file that it makes:
# a tone that swells and fades, clamped, smoothed and quantised in place, then folded into an
# SN PSG file, compressed into an SBF bank and written back out as a VGM file from the bank.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)"
bin=$PWD/build/release/bin

work=$(mktemp -d)
cd "$work"
song=example_ton00.60hz
for i in $(seq 0 59); do
  v=$(( i < 30 ? i * 8 : (59 - i) * 8 ))
  printf '0x%08X,0x%02X\n' 254 "$v"
done > "$song"

echo "== Worked example in $work =="
"$bin/levelcap" 200 "$song"
"$bin/evenlevel" -hermite "$song"
"$bin/levelquant" "$song" 8
"$bin/target76489" "$song" - - - example.psg
"$bin/bankpack" example.psg example.sbf
"$bin/logrender" -sn -relative example.sbf example.vgm
echo "== Files left behind =="
ls -1 "$work"
echo "== First rows of the result =="
head -n 8 "$song"
