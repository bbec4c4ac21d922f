#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine.
# As root it runs apt-get; otherwise it prints the exact apt-get line and fails.
set -eu
packages="cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev liblzma-dev libsdl2-dev libgme-dev libpng-dev gzip clang libclang-rt-14-dev"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q $missing
else
  echo "Missing packages. Install them with:"
  echo "  sudo apt-get install -y$missing"
  exit 1
fi
