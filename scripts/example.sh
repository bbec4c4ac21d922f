#!/usr/bin/env bash
# The main job: installs what is missing, builds every program, then takes the example song down
# the whole road (scripts/road.sh) in a fresh folder of its own.
# With TAMBLO_BIN set to a folder of installed programs (<prefix>/bin), it uses those and builds nothing.
set -eu
cd "$(dirname "$0")/.."
if [ -n "${TAMBLO_BIN:-}" ]; then
  bin=$TAMBLO_BIN
else
  scripts/deps.sh
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/release -j "$(nproc)"
  bin=$PWD/build/release/bin
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tamblo-example.XXXXXX")
echo "== The road of a song, in $work, with the programs in $bin"
exec scripts/road.sh "$bin" "$work"
