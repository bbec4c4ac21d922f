#!/usr/bin/env bash
# Makes the packages and proves them: the .deb (programs in /usr/bin, the manual in
# /usr/share/doc/tamblo) is installed with dpkg into a clean Debian 12 made by debootstrap, and the
# example song goes down the whole road with the installed programs, writing the same files as the
# programs of the build; the Windows .zip must hold every program as an .exe, README.md and docs/.
#   scripts/package.sh   (after the Linux build in build/release and scripts/windows.sh's in build/windows)
set -eu
cd "$(dirname "$0")/.."
root=$PWD

echo "== Packages"
rm -f build/release/tamblo_*.deb build/windows/tamblo-*.zip
(cd build/release && cpack >/dev/null)
(cd build/windows && cpack >/dev/null)
deb=$(ls build/release/tamblo_*.deb)
zip=$(ls build/windows/tamblo-*.zip)
echo "$deb: $(du -k "$deb" | cut -f1) KB; $zip: $(du -k "$zip" | cut -f1) KB"

failures=0
fail() {
  echo "!! $*"
  failures=$((failures + 1))
}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tamblo-package.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# The same programs in both packages, and the manual beside them.
dpkg-deb -c "$deb" >"$tmp/deb.list"
programs=$(awk '$6 ~ /^\.\/usr\/bin\/./ {sub(".*/", "", $6); print $6}' "$tmp/deb.list" | sort)
[ "$(echo "$programs" | wc -l)" -ge 30 ] || fail "the .deb holds too few programs: $programs"
zipped=$(unzip -Z1 "$zip")
top=$(basename "$zip" .zip)
for p in $programs; do
  echo "$zipped" | grep -qx "$top/$p.exe" || fail "the .zip lacks $p.exe"
done
for doc in README.md $(cd docs && find . -type f | sed 's#^\./#docs/#'); do
  echo "$zipped" | grep -qx "$top/$doc" || fail "the .zip lacks $doc"
  grep -q " \./usr/share/doc/tamblo/$doc$" "$tmp/deb.list" || fail "the .deb lacks /usr/share/doc/tamblo/$doc"
done

echo
echo "== The .deb on a clean Debian 12"
start=$SECONDS
system=$tmp/system
# The clean system comes from the archive this machine's apt already uses.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1 || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
debootstrap --variant=minbase bookworm "$system" ${mirror:+"$mirror"} >"$tmp/debootstrap.log" 2>&1 ||
  { tail -20 "$tmp/debootstrap.log"; exit 1; }
cp /etc/resolv.conf "$system/etc/resolv.conf"
# The libraries the package depends on come from Debian first; then dpkg itself installs the package.
depends=$(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/,/ /g')
chroot "$system" apt-get update -q >"$tmp/apt.log" 2>&1 || { tail -20 "$tmp/apt.log"; exit 1; }
DEBIAN_FRONTEND=noninteractive chroot "$system" apt-get install -y -q --no-install-recommends $depends \
  >>"$tmp/apt.log" 2>&1 || { tail -20 "$tmp/apt.log"; exit 1; }
cp "$deb" "$system/tmp/"
chroot "$system" dpkg -i "/tmp/$(basename "$deb")" || fail "dpkg could not install $(basename "$deb")"
echo "installed in $((SECONDS - start)) s"

# The road runs inside the clean system with its installed programs, and on this machine with the
# build's programs; both must write the same files and print the same text.
mkdir -p "$system/tmp/tamblo/scripts"
cp scripts/road.sh "$system/tmp/tamblo/scripts/"
cp -r examples "$system/tmp/tamblo/"
chroot "$system" /tmp/tamblo/scripts/road.sh /usr/bin /tmp/road >"$tmp/installed.out" 2>&1 ||
  { cat "$tmp/installed.out"; fail "the road stopped with the installed programs"; }
scripts/road.sh build/release/bin "$tmp/road" >"$tmp/built.out" 2>&1 || fail "the road stopped with the build's programs"
sed -i "s#/tmp/road#WORK#g" "$tmp/installed.out"
sed -i "s#$tmp/road#WORK#g" "$tmp/built.out"
diff "$tmp/built.out" "$tmp/installed.out" || fail "the installed programs printed other text"
diff -r "$tmp/road" "$system/tmp/road" || fail "the installed programs wrote other files"
echo "road with the installed programs: $(grep -c '^\$ ' "$tmp/installed.out") programs run, $(find "$system/tmp/road" -type f | wc -l) files compared"

echo
if [ "$failures" -ne 0 ]; then
  echo "Packages: $failures checks failed"
  exit 1
fi
echo "Packages: every check passed"
