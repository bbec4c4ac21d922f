#!/usr/bin/env bash
# The Windows build and its proof: cross-compiles every program as a static .exe, then runs them
# under Wine. The example song goes down the whole road (scripts/road.sh) with the .exe programs
# and with the Linux ones; every file written must be the same bytes and the programs' output the
# same text. Then a few failures must end alike on both: a missing input, a refused rename, a
# compressor that hangs past bankfit's -timeout; and names with spaces and accents must work.
#   scripts/windows.sh [<Linux bin folder>]   (default build/release/bin, built first by scripts/test.sh)
set -eu
cd "$(dirname "$0")/.."
root=$PWD
linux_bin=$(cd "${1:-build/release/bin}" && pwd)
win_bin=$root/build/windows/bin

echo "== Windows build"
# The toolchain is given when the build folder is made; a later run only builds what changed.
toolchain=()
[ -f build/windows/CMakeCache.txt ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows-x86_64.cmake")
cmake -S . -B build/windows "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DTAMBLO_WERROR=ON -DTAMBLO_TESTS=OFF \
  -DTAMBLO_BENCH=OFF >/dev/null
cmake --build build/windows -j "$(nproc)"

failures=0
fail() {
  echo "!! $*"
  failures=$((failures + 1))
}

# Nothing to ship beside the programs: they may import the system's own DLLs alone.
system_dlls=" kernel32.dll msvcrt.dll shell32.dll user32.dll dsound.dll winmm.dll "
for exe in "$win_bin"/*.exe; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print tolower($3)}'); do
    case "$system_dlls" in
      *" $dll "*) ;;
      *) fail "$(basename "$exe") needs $dll" ;;
    esac
  done
done

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64)
wineserver=$(dirname "$wine")/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

# A Wine of its own in a fresh folder, without its messages, its sound drivers (so that the sound
# device fails alike on every machine) or the offers to install what Windows programs may want.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tamblo-windows.XXXXXX")
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv="
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
"$wine" wineboot -i >/dev/null 2>&1 || true

# Each program as a command that runs its .exe under Wine, so that the road runs either kind.
mkdir "$tmp/wbin"
for exe in "$win_bin"/*.exe; do
  name=$(basename "$exe" .exe)
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$wine" "$exe" >"$tmp/wbin/$name"
  chmod +x "$tmp/wbin/$name"
done

# The same files, byte for byte: same_files <what> <Linux folder> <Windows folder>
same_files() {
  if ! diff <(cd "$2" && find . -type f | LC_ALL=C sort) <(cd "$3" && find . -type f | LC_ALL=C sort); then
    fail "$1: the two builds left different files"
    return
  fi
  local f
  while IFS= read -r f; do
    cmp -s "$2/$f" "$3/$f" || fail "$1: $f differs"
  done < <(cd "$2" && find . -type f | LC_ALL=C sort)
}

# The work folders' names hold a space and an accent, which the programs see as their current folder.
linux_work="$tmp/linux road é"
win_work="$tmp/windows road é"

echo
echo "== The road with the Linux programs and with the .exe programs under Wine"
start=$SECONDS
scripts/road.sh "$linux_bin" "$linux_work" >"$tmp/linux.out" 2>&1 || fail "the road stopped with the Linux programs"
scripts/road.sh "$tmp/wbin" "$win_work" >"$tmp/windows.out" 2>&1 || fail "the road stopped with the .exe programs"
sed -i "s#$linux_work#WORK#g" "$tmp/linux.out"
sed -i "s#$win_work#WORK#g" "$tmp/windows.out"
if ! diff "$tmp/linux.out" "$tmp/windows.out"; then
  fail "the road printed different text"
fi
same_files "the road" "$linux_work" "$win_work"
echo "road: $(grep -c '^\$ ' "$tmp/windows.out") programs run, $(find "$win_work" -type f | wc -l) files compared, $((SECONDS - start)) s"

# same_run <what> <folder under each work folder> <program> <arguments...>: runs the program with
# both builds in their own folders and compares its exit code and output.
same_run() {
  local what=$1 sub=$2 tool=$3
  shift 3
  local lrc=0 wrc=0
  (cd "$linux_work/$sub" && "$linux_bin/$tool" "$@") >"$tmp/l.out" 2>&1 || lrc=$?
  (cd "$win_work/$sub" && "$tmp/wbin/$tool" "$@") >"$tmp/w.out" 2>&1 || wrc=$?
  if [ "$lrc" -ne "$wrc" ] || ! cmp -s "$tmp/l.out" "$tmp/w.out"; then
    fail "$what: exit code $lrc on Linux, $wrc under Wine"
    diff "$tmp/l.out" "$tmp/w.out" || true
  else
    echo "$what: exit code $wrc and the same output on both"
  fi
  last_out=$tmp/w.out
}

echo
echo "== Failures end alike"
same_run "a missing channel file" . deadscan missing_ton00.60hz
same_run "a missing PSG file" . logrender missing.psg missing.vgm
same_run "a missing bank" . previewti -wav missing.wav missing.sbf
# The road backed the drums up already: the rename refuses to replace that backup.
same_run "a refused rename (the backup exists)" . hisssnap frere_noi00.60hz
grep -q "code 17" "$last_out" || fail "the refused rename did not report code 17"
same_files "the folders after the failures" "$linux_work" "$win_work"

# A compressor that prints a line, starts a child of its own that would leave a mark in 3 seconds,
# and hangs: bankfit stops it and its child at the time limit.
mkdir -p "$linux_work/hang" "$win_work/hang" "$tmp/hang-bin"
cat >"$tmp/hang-bin/hang" <<'EOF'
#!/bin/sh
echo "working"
(sleep 3 && touch survived) &
sleep 100
EOF
chmod +x "$tmp/hang-bin/hang"
cat >"$tmp/hang.c" <<'EOF'
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>
int main(int argc, char **argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc > 1 && strcmp(argv[1], "child") == 0) {
        Sleep(3000);
        fclose(fopen("survived", "w"));
        return 0;
    }
    printf("working\n");
    fflush(stdout);
    char line[] = "hang child";
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi;
    CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi);
    Sleep(INFINITE);
    return 0;
}
EOF
x86_64-w64-mingw32-gcc-posix -O2 -static "$tmp/hang.c" -o "$win_work/hang/hang.exe"
cp "$linux_work"/frere*.sn.psg "$linux_work/hang/"
cp "$win_work"/frere*.sn.psg "$win_work/hang/"
PATH="$tmp/hang-bin:$PATH" same_run "a compressor that hangs past -timeout" hang \
  bankfit -timeout 1 -packer hang -maxsize 3072 frere.sn.psg frere-1.sn.psg
grep -q "^\*\* Stopped after 1 seconds: hang" "$last_out" || fail "bankfit did not stop the hanging compressor"
sleep 4
for w in "$linux_work" "$win_work"; do
  [ ! -e "$w/hang/survived" ] || fail "the hanging compressor's child outlived the run in $w"
done

same_run "a compressor that does not exist" hang bankfit -packer nothere -maxsize 3072 frere.sn.psg frere-1.sn.psg
grep -q "^Failed to create process using path nothere .*, return code 2$" "$last_out" ||
  fail "bankfit did not report the missing compressor"

echo
echo "== Three compressor runs at once"
for w in "$linux_work" "$win_work"; do
  mkdir -p "$w/fit"
  cp "$w"/frere*.sn.psg "$w/fit/"
done
PATH="$linux_bin:$PATH" same_run "bankfit -j 3" fit bankfit -j 3 -packer bankpack -args "-sn" -maxsize 3072 frere.sn.psg frere-1.sn.psg \
  frere-2.sn.psg
# The first worker's trial output holds whichever run it took last, which depends on timing.
rm -f "$linux_work/fit/dummyxyzx.xxx" "$win_work/fit/dummyxyzx.xxx"
same_files "the folders after bankfit -j 3" "$linux_work/fit" "$win_work/fit"

echo
echo "== Names with spaces and accents"
for w in "$linux_work" "$win_work"; do
  mkdir -p "$w/names"
  for c in ton00 ton01 ton02 noi00; do
    cp "$w/full/frere_$c.60hz" "$w/names/Frère Jacques_$c.60hz"
  done
done
same_run "a song set named with a space and an accent" names loudnorm "Frère Jacques_ton00.60hz"
same_run "a PSG file named so" names target76489 "Frère Jacques_ton00.60hz" "Frère Jacques_ton01.60hz" \
  "Frère Jacques_ton02.60hz" "Frère Jacques_noi00.60hz" "Frère Jacques.psg"
# Written again: the output that stands is replaced through a fresh name beside it.
same_run "the same PSG file written again over the one that stands" names target76489 "Frère Jacques_ton00.60hz" \
  "Frère Jacques_ton01.60hz" "Frère Jacques_ton02.60hz" "Frère Jacques_noi00.60hz" "Frère Jacques.psg"
same_run "a bank named so" names bankpack -sn "Frère Jacques.psg" "Frère Jacques.sbf"
same_run "a WAV file named as that bank itself, refused" names previewti -wav "Frère Jacques.sbf" "Frère Jacques.sbf"
same_files "the named files" "$linux_work/names" "$win_work/names"

echo
echo "== The sound device under Wine without a sound card"
rc=0
(cd "$win_work" && "$tmp/wbin/previewti" frere.sn.sbf) >"$tmp/sound.out" 2>&1 || rc=$?
cat "$tmp/sound.out"
if [ "$rc" -ne 1 ] || ! grep -Eq '^Failed DirectSoundCreate, code 0x[0-9A-F]{8}$' "$tmp/sound.out"; then
  fail "previewti without a sound card: exit code $rc"
fi

echo
if [ "$failures" -ne 0 ]; then
  echo "Windows: $failures checks failed"
  exit 1
fi
echo "Windows: every check passed"
