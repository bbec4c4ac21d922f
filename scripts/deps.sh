#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine.
# As root it runs apt-get; otherwise it prints the exact apt-get lines and fails.
set -eu
packages="cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev liblzma-dev libsdl2-dev libgme-dev libpng-dev libstb-dev gzip clang libclang-rt-14-dev"
# The Windows build and its checks: the cross compilers with their zlib, and Wine to run the programs;
# debootstrap for the clean system the .deb is installed into. Their recommended packages (fonts,
# media libraries and the 32-bit half of Wine) are not needed.
windows_packages="g++-mingw-w64-x86-64-posix mingw-w64 libz-mingw-w64-dev wine64 debootstrap"

missing_of() {
  local p missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  echo "$missing"
}
missing=$(missing_of $packages)
missing_windows=$(missing_of $windows_packages)
[ -z "$missing$missing_windows" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  [ -n "$missing" ] && apt-get install -y -q $missing
  [ -n "$missing_windows" ] && apt-get install -y -q --no-install-recommends $missing_windows
  exit 0
else
  echo "Missing packages. Install them with:"
  [ -n "$missing" ] && echo "  sudo apt-get install -y$missing"
  [ -n "$missing_windows" ] && echo "  sudo apt-get install -y --no-install-recommends$missing_windows"
  exit 1
fi
